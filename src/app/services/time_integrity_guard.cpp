#include "services/time_integrity_guard.h"

#include "class_services/suspicion.h"
#include "routes.h"
#include "services/trusted_time.h"
#include "supabase_service/backend_access.h"

#include "core/prefetched.h"
#include "ui/navigator.h"

#include <QJsonValue>
#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcTimeGuard, "tundro.timeguard")

namespace {

// A fetch started ahead of its init() (prefetch): why it failed, or nothing.
using Prefetch = Prefetched<std::optional<QString>>;

struct GuardState
{
    std::optional<DateTime> trustedUtc;
    // Monotonic reading when the stopwatch was last started; none while it does not run.
    std::optional<qint64> stopwatchStart;
    std::function<qint64()> monotonicClock;
    QList<QUrl> webServers;
    std::vector<std::chrono::milliseconds> timeouts;
    std::function<QCoro::Task<DateTime>()> fetch;
    std::shared_ptr<Prefetch> prefetched;
    // Monotonic reading when the connections to the time sources were last opened ahead.
    std::optional<qint64> sourcesPreparedAt;
};

GuardState &state()
{
    static GuardState s;
    return s;
}

qint64 monotonicUsecs()
{
    if (state().monotonicClock) {
        return state().monotonicClock();
    }
    // The clock that keeps counting while the computer sleeps: a stopwatch that stopped with the
    // closed lid would lag behind a right clock by the time slept and call it wrong (and let a
    // clock set back by that much pass).
    return std::chrono::duration_cast<std::chrono::microseconds>(monotonicNow()).count();
}

// The backend source: "get_utc_time" gives a date text; one without a zone is local time.
QCoro::Task<DateTime> fetchBackendTime()
{
    BackendClient *client = appBackendClient();
    if (!client) {
        throw TrustedTimeError(QStringLiteral("No backend client"));
    }
    const QueryResult result = co_await client->execute(Query::rpc(QStringLiteral("get_utc_time")));
    if (!result.ok()) {
        throw TrustedTimeError(QStringLiteral("get_utc_time failed: ") + result.error().toString());
    }
    const QJsonValue data = result.value().data;
    if (!data.isString()) {
        throw TrustedTimeError(QStringLiteral("get_utc_time gave no text"));
    }
    const std::optional<DateTime> time = DateTime::parse(data.toString());
    if (!time) {
        throw TrustedTimeError(QStringLiteral("get_utc_time gave no date: ") +
                               data.toString().left(64));
    }
    co_return time->toUtc();
}

// Fetches trusted time, and keeps it and restarts the stopwatch on success.
QCoro::Task<> fetchAndKeep()
{
    DateTime trusted;
    if (state().fetch) {
        trusted = co_await state().fetch();
    } else {
        trusted = co_await TimeIntegrityGuard::_fetchTrustedUtc();
    }
    state().trustedUtc = trusted;
    state().stopwatchStart = monotonicUsecs();
    qCInfo(lcTimeGuard).noquote() << QStringLiteral("Trusted time ") + trusted.toIso8601();
}

// fetchAndKeep(), its failure told as its text.
QCoro::Task<std::optional<QString>> fetchAndKeepTelling()
{
    try {
        co_await fetchAndKeep();
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

// The prefetch that an init() may take now, once.
std::shared_ptr<Prefetch> takePrefetch()
{
    std::shared_ptr<Prefetch> prefetch = std::exchange(state().prefetched, nullptr);
    if (prefetch && monotonicUsecs() - prefetch->startedAt() >=
                        std::chrono::microseconds(TimeIntegrityGuard::prefetchLife).count()) {
        return nullptr;
    }
    return prefetch;
}

} // namespace

QCoro::Task<> TimeIntegrityGuard::init()
{
    if (const std::shared_ptr<Prefetch> prefetch = takePrefetch()) {
        const std::optional<QString> error = co_await prefetch->outcome();
        if (error) {
            throw TrustedTimeError(*error);
        }
        co_return;
    }
    co_await fetchAndKeep();
}

void TimeIntegrityGuard::prefetch()
{
    // Runs on; the next init() or nobody takes its outcome.
    state().prefetched = Prefetch::start(fetchAndKeepTelling(), monotonicUsecs());
}

void TimeIntegrityGuard::prepareSources()
{
    GuardState &s = state();
    const qint64 now = monotonicUsecs();
    if (s.sourcesPreparedAt &&
        now - *s.sourcesPreparedAt < std::chrono::microseconds(sourcesKeptOpen).count()) {
        return;
    }
    s.sourcesPreparedAt = now;
    if (BackendClient *client = appBackendClient()) {
        client->prepareConnection();
    }
    const QList<QUrl> &servers = s.webServers;
    TrustedTimeService::connectAhead(servers.isEmpty() ? TrustedTimeService::defaultWebServers()
                                                       : servers);
    // Reading the backend's answer compiles the time pattern on first use: done now, not while
    // the sign-in waits for the time.
    Q_UNUSED(DateTime::parse(QStringLiteral("2000-01-01T00:00:00Z")));
}

QCoro::Task<DateTime> TimeIntegrityGuard::_fetchTrustedUtc()
{
    const GuardState &s = state();
    const QList<QUrl> servers =
        s.webServers.isEmpty() ? TrustedTimeService::defaultWebServers() : s.webServers;
    const std::vector<std::chrono::milliseconds> timeouts =
        s.timeouts.empty() ? TrustedTimeService::defaultAttemptTimeouts() : s.timeouts;
    const DateTime trusted =
        co_await TrustedTimeService::getTrustedUtcTime(&fetchBackendTime, servers, timeouts);
    co_return trusted;
}

std::optional<DateTime> TimeIntegrityGuard::expectedUtc()
{
    const GuardState &s = state();
    if (!s.trustedUtc || !s.stopwatchStart) {
        return std::nullopt;
    }
    return s.trustedUtc->addUSecs(monotonicUsecs() - *s.stopwatchStart);
}

bool TimeIntegrityGuard::isTimeValid()
{
    const std::optional<DateTime> expected = expectedUtc();
    if (!expected) {
        return true;
    }
    const qint64 difference = std::abs(expected->usecsTo(DateTime::nowUtc()));
    return difference < maxSkew.count();
}

void TimeIntegrityGuard::checkAndRedirect(QWidget *context)
{
    if (isTimeValid()) {
        return;
    }
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        qCWarning(lcTimeGuard) << "The device clock is wrong, but there is no screen to warn on";
        return;
    }
    // One page says it all: screens that check again while it is open add none.
    if (navigator->routeNames().contains(Routes::timeError)) {
        return;
    }
    qCWarning(lcTimeGuard).noquote()
        << QStringLiteral("The device clock is off by %1 s")
               .arg(double(expectedUtc()->usecsTo(DateTime::nowUtc())) / 1e6);
    navigator->pushNamed(Routes::timeError);
    // Only a successful re-check closes the page: back requests are refused.
    if (navigator->currentRouteName() == Routes::timeError) {
        navigator->setBackHandler(navigator->currentWidget(), [] {});
    }
}

void TimeIntegrityGuard::setMonotonicClockForTesting(std::function<qint64()> usecs)
{
    state().monotonicClock = std::move(usecs);
}

void TimeIntegrityGuard::setSourcesForTesting(QList<QUrl> webServers,
                                              std::vector<std::chrono::milliseconds> timeouts)
{
    state().webServers = std::move(webServers);
    state().timeouts = std::move(timeouts);
}

void TimeIntegrityGuard::setFetchForTesting(std::function<QCoro::Task<DateTime>()> fetch)
{
    state().fetch = std::move(fetch);
}

void TimeIntegrityGuard::resetForTesting()
{
    state() = GuardState{};
}
