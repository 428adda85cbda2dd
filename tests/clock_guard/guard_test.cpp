/*
 * Steers TimeIntegrityGuard through replaced clocks, fetches and sources, and checks what it says
 * about the device clock and when it opens the error page. The guard keeps its state between calls
 * without an object, so the fixture resets it around every test. A test first runs init() or
 * prefetch() to obtain a trusted time, then moves m_monotonic and m_device by hand and asks for
 * the verdict. Hours of age thus cost no real time; just the delays of the faked fetches elapse.
 * The last group leaves the real fetch in place and fakes the backend under it.
 */
#include "clock_test_support.h"
#include "date_server.h"

#include "large_screens/time_error_page.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "ui/navigator.h"

#include <QJsonValue>
#include <QPointer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const DateTime trusted = *DateTime::fromUtc(2026, 12, 14, 9, 0, 0);

// The guard over a stepped monotonic clock and a stepped device clock.
class GuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TimeIntegrityGuard::resetForTesting();
        // Both clock hooks read members through this, so they must not stay installed after the
        // fixture is gone.
        TimeIntegrityGuard::setMonotonicClockForTesting([this] { return m_monotonic; });
        DateTime::setClockForTesting([this] { return m_device; });
    }

    void TearDown() override
    {
        TimeIntegrityGuard::resetForTesting();
        DateTime::setClockForTesting({});
        // A test may have registered a client from its own stack. That object is already destroyed
        // when TearDown runs, so the pointer must be cleared before the next test.
        setAppBackendClient(nullptr);
    }

    // init() with a fetch that gives time after delay (or throws error); its error text or
    // empty.
    QString initWith(std::optional<DateTime> time, QString error = {},
                     std::chrono::milliseconds delay = 0ms)
    {
        // Captures by copy, because the hook stays installed after this helper and its parameters
        // are gone.
        TimeIntegrityGuard::setFetchForTesting([=] { return delayedSource(delay, time, error); });
        QString thrown;
        // The error is caught into the string, so a failing init() reaches the test as a return
        // value instead of an exception.
        QCoro::waitFor(captureVoid(TimeIntegrityGuard::init(), &thrown));
        return thrown;
    }

    // Microseconds, like m_device. It starts at 5,000 s and not at zero, so a guard that took the
    // reading itself for the elapsed time would be far off.
    qint64 m_monotonic = 5'000'000'000;
    qint64 m_device = trusted.usecsSinceEpoch();
};

struct SkewCase
{
    // Becomes part of the gtest name, so it has to be unique in its table and made of letters,
    // digits or underscores.
    const char *name;
    qint64 elapsedUsecs;      // stopwatch time since the fetch
    qint64 deviceOffsetUsecs; // device clock minus the expected time
    bool valid;
};

class GuardSkewTest : public GuardTest, public ::testing::WithParamInterface<SkewCase>
{};

TEST_P(GuardSkewTest, ValidOnlyWithinThirtySeconds)
{
    const SkewCase &c = GetParam();
    ASSERT_EQ(initWith(trusted), QString());
    // Moved after the init, so the whole step counts as time since the fetch. In
    // TwoHoursLaterBehind30s the expected time becomes 11:00:00 while the device shows 10:59:30,
    // which is just too far off.
    m_monotonic += c.elapsedUsecs;
    m_device = trusted.usecsSinceEpoch() + c.elapsedUsecs + c.deviceOffsetUsecs;

    ASSERT_TRUE(TimeIntegrityGuard::expectedUtc());
    EXPECT_EQ(TimeIntegrityGuard::expectedUtc()->usecsSinceEpoch(),
              trusted.usecsSinceEpoch() + c.elapsedUsecs);
    EXPECT_EQ(TimeIntegrityGuard::isTimeValid(), c.valid);
}

// The limit is exclusive on both sides: 29,999,999 us passes and 30,000,000 us fails. A comparison
// rounded to whole milliseconds or seconds would turn the first into 30 s and fail the case.
INSTANTIATE_TEST_SUITE_P(
    Limits, GuardSkewTest,
    ::testing::Values(SkewCase{"Exact", 0, 0, true}, SkewCase{"Ahead29999ms", 0, 29'999'000, true},
                      SkewCase{"Ahead29999999us", 0, 29'999'999, true},
                      SkewCase{"Behind29999999us", 0, -29'999'999, true},
                      SkewCase{"Ahead30s", 0, 30'000'000, false},
                      SkewCase{"Behind30s", 0, -30'000'000, false},
                      SkewCase{"AheadAnHour", 0, 3'600'000'000, false},
                      // The expected time follows the stopwatch, not the device clock.
                      SkewCase{"TwoHoursLaterInStep", 7'200'000'000, 0, true},
                      SkewCase{"TwoHoursLaterBehind30s", 7'200'000'000, -30'000'000, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GuardTest, DeviceClockChangedAfterTheFetchIsCaught)
{
    ASSERT_EQ(initWith(trusted), QString());
    // The expected time is now 09:01:00 on the 14th, while the device will say 09:01:00 on the
    // 13th. The stopwatch is what exposes the change, since setting the device clock does not
    // touch it.
    m_monotonic += 60'000'000;
    // The user sets the clock back a day a minute after sign-in.
    m_device = trusted.usecsSinceEpoch() + 60'000'000 - 86'400'000'000;
    EXPECT_FALSE(TimeIntegrityGuard::isTimeValid());
}

// With nothing to compare against, the guard lets the clock pass. This holds both before the first
// init and after one that failed.
TEST_F(GuardTest, WithoutTrustedTimeEveryClockCountsAsValid)
{
    // A day ahead would be refused if a trusted time existed, so a pass here can come just from
    // its absence.
    m_device = trusted.usecsSinceEpoch() + 86'400'000'000;
    EXPECT_TRUE(TimeIntegrityGuard::isTimeValid());

    EXPECT_EQ(initWith(std::nullopt, QStringLiteral("offline")), QStringLiteral("offline"));
    EXPECT_FALSE(TimeIntegrityGuard::expectedUtc());
    EXPECT_TRUE(TimeIntegrityGuard::isTimeValid());
}

TEST_F(GuardTest, FailedInitKeepsTheOldTrustedTimeRunning)
{
    ASSERT_EQ(initWith(trusted), QString());
    m_monotonic += 1'000'000;

    EXPECT_EQ(initWith(std::nullopt, QStringLiteral("offline")), QStringLiteral("offline"));

    ASSERT_TRUE(TimeIntegrityGuard::expectedUtc());
    // One second past the fetched time shows that the failed init neither cleared the value nor
    // restarted its stopwatch; a restart would give 09:00:00 again.
    EXPECT_EQ(*TimeIntegrityGuard::expectedUtc(), trusted.addSecs(1));
    // The device reads 10:00:01 against an expected 09:00:01, so the old trusted time must still
    // be able to refuse it.
    m_device = trusted.addSecs(1 + 3600).usecsSinceEpoch();
    EXPECT_FALSE(TimeIntegrityGuard::isTimeValid());
}

TEST_F(GuardTest, LaterSuccessReplacesTrustedTimeAndRestartsTheStopwatch)
{
    ASSERT_EQ(initWith(trusted), QString());
    m_monotonic += 500'000'000;
    const DateTime later = trusted.addSecs(3600);
    ASSERT_EQ(initWith(later), QString());
    // Had the stopwatch kept running from the first fetch, its 500 s would be added here and give
    // 10:08:20 instead of 10:00:00.
    EXPECT_EQ(*TimeIntegrityGuard::expectedUtc(), later);
}

TEST_F(GuardTest, OfTwoRunningInitsTheLastToCompleteWins)
{
    const DateTime slowTime = trusted.addSecs(100);
    const DateTime fastTime = trusted.addSecs(200);
    // The counter lives inside the lambda: the init started first gets the 150 ms source, the
    // second the 10 ms one.
    TimeIntegrityGuard::setFetchForTesting([&, calls = 0]() mutable {
        ++calls;
        return calls == 1 ? delayedSource(150ms, slowTime) : delayedSource(10ms, fastTime);
    });
    QString e1;
    QString e2;
    // QCoro tasks start running when created, so this init has already asked for its fetch before
    // the next line starts another.
    auto slow = captureVoid(TimeIntegrityGuard::init(), &e1);
    QCoro::waitFor(captureVoid(TimeIntegrityGuard::init(), &e2));
    EXPECT_EQ(*TimeIntegrityGuard::expectedUtc(), fastTime);
    // Must be awaited before the test returns, as the task still writes to e1. Its completion then
    // overwrites the newer init's time: order of completion decides, not order of start.
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(*TimeIntegrityGuard::expectedUtc(), slowTime);
}

// --- prefetch ----------------------------------------------------------------------------------

struct PrefetchCase
{
    const char *name;
    bool fails;            // the prefetch's fetch throws "offline"
    // Zero leaves the prefetch running when the init starts; 150 lets it finish first.
    int initAfterMs;       // when the init starts (the fetch takes 60 ms)
    qint64 agedUsecs;      // stopwatch time between the prefetch and the init
    int fetchesAfterInit;  // fetches made by the prefetch and the init together
    const char *initError; // what the init throws
};

class GuardPrefetchTest : public GuardTest, public ::testing::WithParamInterface<PrefetchCase>
{};

// A sign-in's prefetch serves the init that follows it: that init waits for a prefetch still
// running, takes its time or its failure and asks no source itself. A prefetch older than its
// life, and any later init, fetches anew.
TEST_P(GuardPrefetchTest, TheNextInitTakesTheOutcomeOnce)
{
    const PrefetchCase &c = GetParam();
    int fetches = 0;
    TimeIntegrityGuard::setFetchForTesting([&] {
        ++fetches;
        // The nth fetch gives trusted plus n seconds, so the expected time tells which fetch it
        // came from.
        const DateTime time = trusted.addSecs(fetches);
        return c.fails && fetches == 1
                   ? delayedSource(60ms, std::nullopt, QStringLiteral("offline"))
                   : delayedSource(60ms, time);
    });
    TimeIntegrityGuard::prefetch();
    EXPECT_EQ(fetches, 1) << "the prefetch asks at once";
    spin(c.initAfterMs);
    // Ages the prefetch after it had its chance to finish, without any real waiting.
    m_monotonic += c.agedUsecs;

    QString error;
    QCoro::waitFor(captureVoid(TimeIntegrityGuard::init(), &error));
    EXPECT_EQ(error, QString::fromLatin1(c.initError));
    EXPECT_EQ(fetches, c.fetchesAfterInit);
    if (c.fetchesAfterInit == 1 && !c.fails) {
        // The time counts from the prefetch, not from the init that takes it. In Finished, fetch 1
        // gives 09:00:01 and 20 s of age make it 09:00:21.
        EXPECT_EQ(*TimeIntegrityGuard::expectedUtc(), trusted.addSecs(1).addUSecs(c.agedUsecs));
    }

    // The prefetch is taken once.
    QString again;
    // Succeeds in the failing cases too, since just the first fetch throws. After OutlivedItsLife
    // this is the third fetch, so the time must be 09:00:03.
    QCoro::waitFor(captureVoid(TimeIntegrityGuard::init(), &again));
    EXPECT_EQ(again, QString());
    EXPECT_EQ(fetches, c.fetchesAfterInit + 1);
    EXPECT_EQ(*TimeIntegrityGuard::expectedUtc(), trusted.addSecs(c.fetchesAfterInit + 1));
}

// An age of 20 s is still served from the prefetch, while exactly 30 s already counts as outlived
// and costs a second fetch.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GuardPrefetchTest,
    ::testing::Values(PrefetchCase{"StillRunning", false, 0, 0, 1, ""},
                      PrefetchCase{"Finished", false, 150, 20'000'000, 1, ""},
                      PrefetchCase{"FailedWhileWaited", true, 0, 0, 1, "offline"},
                      PrefetchCase{"FailedBefore", true, 150, 0, 1, "offline"},
                      PrefetchCase{"OutlivedItsLife", false, 150, 30'000'000, 2, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// --- checkAndRedirect --------------------------------------------------------------------------

TEST_F(GuardTest, CheckAndRedirectOpensTheErrorPageOnlyForAWrongClock)
{
    Navigator navigator;
    navigator.setRoutes(appRoutes());
    navigator.resize(800, 600);
    auto *home = new QWidget;
    navigator.setRoot(home);

    TimeIntegrityGuard::checkAndRedirect(home); // no trusted time yet
    EXPECT_EQ(navigator.depth(), 1);

    ASSERT_EQ(initWith(trusted), QString());
    // One second inside the limit, so the stack must stay as it was.
    m_device = trusted.addSecs(29).usecsSinceEpoch();
    TimeIntegrityGuard::checkAndRedirect(home);
    EXPECT_EQ(navigator.depth(), 1);

    // A clock that is behind redirects just as one that is ahead; 45 s is past the 30 s limit.
    m_device = trusted.addSecs(-45).usecsSinceEpoch();
    TimeIntegrityGuard::checkAndRedirect(home);
    ASSERT_EQ(navigator.depth(), 2);
    auto *errorPage = qobject_cast<TimeErrorPage *>(navigator.currentWidget());
    ASSERT_NE(errorPage, nullptr);

    // The caller carries on: what it opens next lies above the error page, which comes back
    // into view when that screen closes.
    auto *next = new QWidget;
    navigator.push(next);
    EXPECT_EQ(navigator.currentWidget(), next);
    ASSERT_TRUE(navigator.pop());
    EXPECT_EQ(navigator.currentWidget(), errorPage);
    // A back request (Escape, the mouse's back button) does not close it.
    navigator.maybePop();
    EXPECT_EQ(navigator.currentWidget(), errorPage);
}

TEST_F(GuardTest, CheckAndRedirectOpensNoSecondPageWhileOneIsOpen)
{
    Navigator navigator;
    navigator.setRoutes(appRoutes());
    navigator.resize(800, 600);
    auto *home = new QWidget;
    navigator.setRoot(home);
    ASSERT_EQ(initWith(trusted), QString());
    m_device = trusted.addSecs(3600).usecsSinceEpoch();

    TimeIntegrityGuard::checkAndRedirect(home);
    ASSERT_EQ(navigator.depth(), 2);
    // Kept so that this very page can be removed later from under the screen pushed above it.
    QPointer<QWidget> first = navigator.currentWidget();
    // Checks from below the page and from a screen opened above it.
    TimeIntegrityGuard::checkAndRedirect(home);
    auto *above = new QWidget;
    navigator.push(above);
    TimeIntegrityGuard::checkAndRedirect(above);
    // Home, the one error page and the screen above: neither of the two extra checks added a page,
    // although the page was not on top for the second.
    EXPECT_EQ(navigator.depth(), 3);
    EXPECT_EQ(navigator.currentWidget(), above);

    // Once the page has closed, the next check opens a new one.
    ASSERT_TRUE(navigator.removeRoute(first));
    TimeIntegrityGuard::checkAndRedirect(home);
    ASSERT_EQ(navigator.depth(), 3);
    EXPECT_NE(qobject_cast<TimeErrorPage *>(navigator.currentWidget()), nullptr);
}

// --- The backend time source ---------------------------------------------------------------------

struct BackendTimeCase
{
    const char *name;
    std::optional<QJsonValue> answer; // none: the backend fails
    std::optional<DateTime> expected;
};

class BackendTimeSourceTest : public GuardTest,
                              public ::testing::WithParamInterface<BackendTimeCase>
{};

TEST_P(BackendTimeSourceTest, ReadsTheProcedureText)
{
    const BackendTimeCase &c = GetParam();
    FakeBackendClient backend;
    // Answers just the get_utc_time procedure. A fetch that asked for anything else would get an
    // error and fail the cases that expect a time.
    backend.setHandler([&](const Query &query) -> QueryResult {
        if (query.method() != Query::Method::Rpc ||
            query.table() != QStringLiteral("get_utc_time")) {
            return BackendError::query(404, QStringLiteral("PGRST202"), QStringLiteral("unknown"));
        }
        if (!c.answer) {
            return BackendError::socket(QStringLiteral("Connection refused"));
        }
        return QueryResponse{*c.answer, std::nullopt, std::nullopt};
    });
    setAppBackendClient(&backend);
    // One short attempt, and no web server that could answer instead.
    TimeIntegrityGuard::setSourcesForTesting({DateServer::refusingUrl()}, {500ms});

    // Calls the real fetch directly, so its outcome is seen before init() does anything with it.
    const FetchOutcome outcome = runFetch(TimeIntegrityGuard::_fetchTrustedUtc());

    ASSERT_EQ(backend.executed().size(), 1);
    if (c.expected) {
        ASSERT_TRUE(outcome.time) << outcome.error.toStdString();
        // Compares instants, because the expected value may be a local time while the result must
        // be in UTC.
        EXPECT_TRUE(outcome.time->isAtSameMomentAs(*c.expected));
        EXPECT_TRUE(outcome.time->isUtc());
    } else {
        EXPECT_FALSE(outcome.time);
        // Just the beginning is fixed: the backend and the refusing web server both fail, and
        // either may supply the final cause.
        EXPECT_TRUE(outcome.error.startsWith(
            QStringLiteral("Failed to fetch time from all sources after 1 attempts: ")))
            << outcome.error.toStdString();
    }
}

// An offset is converted, so 04:04:05+01:00 becomes 03:04:05 UTC. Text without a zone is read as
// local time; its expected value is built with fromLocal, so the case holds in whatever zone the
// machine runs.
INSTANTIATE_TEST_SUITE_P(
    Answers, BackendTimeSourceTest,
    ::testing::Values(
        BackendTimeCase{"Utc", QJsonValue(QStringLiteral("2030-01-02T03:04:05.678901Z")),
                        DateTime::fromUtc(2030, 1, 2, 3, 4, 5, 678, 901)},
        BackendTimeCase{"Offset", QJsonValue(QStringLiteral("2030-01-02T04:04:05+01:00")),
                        DateTime::fromUtc(2030, 1, 2, 3, 4, 5)},
        BackendTimeCase{"NoZoneIsLocalTime", QJsonValue(QStringLiteral("2030-01-02T03:04:05")),
                        DateTime::fromLocal(2030, 1, 2, 3, 4, 5)},
        BackendTimeCase{"NotAText", QJsonValue(1234567), std::nullopt},
        BackendTimeCase{"NotADate", QJsonValue(QStringLiteral("soon")), std::nullopt},
        BackendTimeCase{"BackendDown", std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
