#pragma once

#include "core/datetime.h"

#include <QList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

// Detects a wrong device clock before actions whose outcome depends on the time. Trusted time is
// fetched at sign-in (init) and kept running on a monotonic stopwatch, so a change of the device
// clock afterwards does not move it. Operations only; the state is process-wide and survives
// sign-out.
class TimeIntegrityGuard final
{
public:
    // The device clock may differ from the expected time by less than this.
    static constexpr std::chrono::microseconds maxSkew{30'000'000};

    // Fetches trusted time; on success keeps it and restarts the stopwatch. On failure the
    // TrustedTimeError passes to the caller and the state stays as it was. Several inits may run
    // at once; the last to complete wins.
    static QCoro::Task<> init();
    // Trusted time from the backend's "get_utc_time" and the two web servers.
    static QCoro::Task<DateTime> _fetchTrustedUtc();

    // Starts fetching trusted time now for the init() that is to follow: a sign-in's, started
    // with the sign-in so that the time sources answer while its own requests are out. The
    // fetch keeps its time as init() does. The next init() within prefetchLife takes its
    // outcome (waiting for it while it runs; its failure is that init's failure) instead of
    // fetching again; a later init() fetches anew.
    static void prefetch();
    static constexpr std::chrono::seconds prefetchLife{30};
    // Opens connections to the time sources (the backend and the web servers) while nobody
    // waits for them, so that a fetch does not wait for the handshakes. Asks for no time. Called
    // again while the user types: servers close a connection that stays idle (the local one after
    // two seconds), so once sourcesKeptOpen has passed since the last opening they are opened
    // again; a call before then does nothing.
    static void prepareSources();
    static constexpr std::chrono::milliseconds sourcesKeptOpen{1500};

    // True before the first successful fetch; afterwards true exactly when the device clock
    // (DateTime::nowUtc) is less than maxSkew away from the expected time, ahead or behind.
    // Makes no request.
    static bool isTimeValid();
    // When the clock is not valid, pushes TimeErrorPage onto the navigator that holds context
    // and returns at once; screens opened afterwards lie above the page. While a TimeErrorPage
    // is open anywhere on that navigator, no second one is pushed.
    static void checkAndRedirect(QWidget *context);

    // The trusted time plus the stopwatch's elapsed time; none before the first success.
    static std::optional<DateTime> expectedUtc();

    // For tests. The monotonic clock behind the stopwatch (microseconds from any origin); an
    // empty function restores the system's monotonic clock.
    static void setMonotonicClockForTesting(std::function<qint64()> usecs);
    // Other web servers and attempt time-outs for _fetchTrustedUtc; empty lists restore the
    // build settings and the standard time-outs.
    static void setSourcesForTesting(QList<QUrl> webServers,
                                     std::vector<std::chrono::milliseconds> timeouts = {});
    // Replaces the whole fetch behind init(); an empty function restores _fetchTrustedUtc.
    static void setFetchForTesting(std::function<QCoro::Task<DateTime>()> fetch);
    // Forgets the trusted time and every test setting.
    static void resetForTesting();
};
