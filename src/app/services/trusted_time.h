#pragma once

#include "core/datetime.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// Why a time source (or the whole fetch) gave no time. what() holds the text as UTF-8.
class TrustedTimeError : public std::runtime_error
{
public:
    explicit TrustedTimeError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The current time from sources outside this computer: the backend's procedure "get_utc_time"
// and the Date header of two public web servers (build settings). Operations only, no state.
class TrustedTimeService final
{
public:
    // Starts the backend time source anew and yields its instant; throws when it has none.
    using BackendFetch = std::function<QCoro::Task<DateTime>()>;

    static constexpr int attemptCount = 3;
    static const std::vector<std::chrono::milliseconds> &defaultAttemptTimeouts(); // 5, 7, 9 s
    // The root URLs of the two web servers, from the build settings.
    static QList<QUrl> defaultWebServers();

    // Races the backend source and the web servers in up to three attempts (time-outs 5, 7 and
    // 9 s). An attempt ends with the first source that succeeds; it fails when every source has
    // failed or run out of time. Requests of a failed attempt are not withdrawn, and the losers
    // of a won attempt finish unobserved. Throws TrustedTimeError "Failed to fetch time from all
    // sources after 3 attempts: <last error>" when every attempt fails.
    static QCoro::Task<DateTime> getTrustedUtcTime(BackendFetch backendFetch);
    // The same with other web servers and time-outs (one attempt per time-out).
    static QCoro::Task<DateTime> getTrustedUtcTime(BackendFetch backendFetch,
                                                   QList<QUrl> webServers,
                                                   std::vector<std::chrono::milliseconds> timeouts);

    // The time in the Date header of a HEAD request to url, as a UTC value. Throws
    // TrustedTimeError "Failed to fetch from <url>: <cause>" when no response head arrives within
    // timeout, the request fails, the header is missing or it cannot be read. Redirects are not
    // followed: every response carries the server's Date.
    static QCoro::Task<DateTime> _fetchTimeFromUrl(QUrl url, std::chrono::milliseconds timeout);

    // Opens connections to webServers ahead of the fetches that will ask them.
    static void connectAhead(const QList<QUrl> &webServers);

    // An HTTP date in its fixed-length form ("Sun, 06 Nov 1994 08:49:37 GMT") or one of the two
    // obsolete forms ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"), as a UTC
    // value. Two-digit years 00-69 are read as 20xx, 70-99 as 19xx. Nothing when the text is
    // not such a date.
    static std::optional<DateTime> parseHttpDate(QByteArrayView text);
};
