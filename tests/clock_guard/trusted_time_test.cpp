/*
 * Tests TrustedTimeService from the bottom up: the parser of HTTP dates, then a fetch from one web
 * server, then the race of a backend and several servers over repeated attempts. The servers run
 * in this process and on this thread, so they answer just while the event loop runs. Delays and
 * time-outs are real time here, and the elapsed-time limits therefore leave room for a slow
 * machine. The sources give different dates, which lets the returned time show who won.
 */
#include "clock_test_support.h"
#include "date_server.h"

#include "services/trusted_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QByteArray serverDateText = "Tue, 15 Nov 2022 08:12:31 GMT";
// The same instant as the text above; the two must be changed together.
const DateTime serverDate = *DateTime::fromUtc(2022, 11, 15, 8, 12, 31);
const DateTime backendDate = *DateTime::fromUtc(2030, 1, 2, 3, 4, 5, 678, 901);

// --- HTTP dates --------------------------------------------------------------------------

struct HttpDateCase
{
    const char *name;
    const char *text;
    // None means that the text must be refused.
    std::optional<DateTime> expected;
};

class HttpDateTest : public ::testing::TestWithParam<HttpDateCase>
{};

TEST_P(HttpDateTest, Parses)
{
    const HttpDateCase &c = GetParam();
    const std::optional<DateTime> parsed = TrustedTimeService::parseHttpDate(c.text);
    // Stops before the values are compared when just one side has a date; two empty sides count as
    // agreement.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (parsed) {
        EXPECT_EQ(*parsed, *c.expected) << parsed->toIso8601().toStdString();
        EXPECT_TRUE(parsed->isUtc());
    }
}

// Two-digit years fall in either century: 94 reads as 1994 and 24 as 2024. Second 60 is accepted
// and brought back to 59, whereas an hour of 24 or a 30 February is refused and not rolled over.
INSTANTIATE_TEST_SUITE_P(
    Forms, HttpDateTest,
    ::testing::Values(HttpDateCase{"Preferred", "Sun, 06 Nov 1994 08:49:37 GMT",
                                   DateTime::fromUtc(1994, 11, 6, 8, 49, 37)},
                      HttpDateCase{"Rfc850", "Sunday, 06-Nov-94 08:49:37 GMT",
                                   DateTime::fromUtc(1994, 11, 6, 8, 49, 37)},
                      HttpDateCase{"Rfc850TwentyFirstCentury", "Friday, 01-Mar-24 23:59:59 GMT",
                                   DateTime::fromUtc(2024, 3, 1, 23, 59, 59)},
                      HttpDateCase{"Asctime", "Sun Nov  6 08:49:37 1994",
                                   DateTime::fromUtc(1994, 11, 6, 8, 49, 37)},
                      HttpDateCase{"AsctimeTwoDigitDay", "Thu Dec 31 23:59:59 2026",
                                   DateTime::fromUtc(2026, 12, 31, 23, 59, 59)},
                      HttpDateCase{"LeapSecondReadsAsLastSecond", "Sat, 31 Dec 2016 23:59:60 GMT",
                                   DateTime::fromUtc(2016, 12, 31, 23, 59, 59)},
                      HttpDateCase{"NotGmt", "Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
                      HttpDateCase{"UnknownMonth", "Sun, 06 Nox 1994 08:49:37 GMT", std::nullopt},
                      HttpDateCase{"NoSuchDay", "Mon, 30 Feb 2026 08:49:37 GMT", std::nullopt},
                      HttpDateCase{"HourOutOfRange", "Sun, 06 Nov 1994 24:49:37 GMT", std::nullopt},
                      HttpDateCase{"ShortClock", "Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
                      HttpDateCase{"SignedYear", "Sun, 06 Nov -994 08:49:37 GMT", std::nullopt},
                      HttpDateCase{"IsoText", "2026-12-14T10:00:00Z", std::nullopt},
                      HttpDateCase{"Empty", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// --- One web server -------------------------------------------------------------------------

struct UrlCase
{
    const char *name;
    // Filled in the table with the Date text (none: no such header), the delay in milliseconds,
    // whether the server answers at all, and the header's name.
    DateServer::Behaviour behaviour;
    std::optional<DateTime> expected;
    const char *cause; // what follows "Failed to fetch from <url>: ", with %1 for the URL
};

class FetchFromUrlTest : public ::testing::TestWithParam<UrlCase>
{};

TEST_P(FetchFromUrlTest, AnswersOrNamesTheCause)
{
    const UrlCase &c = GetParam();
    DateServer server(c.behaviour);
    ASSERT_TRUE(server.listening());
    const QString url = server.url().toString();

    // The 300 ms limit lies well below the 1500 ms of AnswerAfterTimeout, so that answer comes too
    // late.
    const FetchOutcome outcome =
        runFetch(TrustedTimeService::_fetchTimeFromUrl(server.url(), 300ms));

    // One request even when the fetch fails: repeating is left to the attempts of
    // getTrustedUtcTime.
    EXPECT_EQ(server.requests(), 1);
    // The date is in the headers, so no body needs to be asked for.
    EXPECT_EQ(server.lastMethod(), QByteArray("HEAD"));
    if (c.expected) {
        ASSERT_TRUE(outcome.time) << outcome.error.toStdString();
        EXPECT_EQ(*outcome.time, *c.expected);
    } else {
        EXPECT_FALSE(outcome.time);
        // The URL goes in twice, once in the prefix and once in the cause, as in "Failed to fetch
        // from U: No Date header from U".
        EXPECT_EQ(outcome.error, QStringLiteral("Failed to fetch from %1: ").arg(url) +
                                     QString::fromUtf8(c.cause).arg(url));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FetchFromUrlTest,
    ::testing::Values(
        UrlCase{"DateHeader", {serverDateText}, serverDate, ""},
        UrlCase{"HeaderNameInOtherCase", {serverDateText, 0, true, "dATE"}, serverDate, ""},
        UrlCase{"NoDateHeader", {std::nullopt}, std::nullopt, "No Date header from %1"},
        UrlCase{
            "SilentServer", {serverDateText, 0, false}, std::nullopt, "Request to %1 timed out"},
        UrlCase{
            "AnswerAfterTimeout", {serverDateText, 1500}, std::nullopt, "Request to %1 timed out"},
        UrlCase{"UnreadableDate",
                {QByteArray("yesterday")},
                std::nullopt,
                "Unreadable Date header \"yesterday\" from %1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FetchFromUrl, AnAnswerArrivingAsTheTimeOutRunsOutEndsTheFetchOnce)
{
    // The answer and the time-out wait side by side while the thread is busy, then both are
    // handled in one pass of the event loop. Either may win, but the fetch must end only once.
    // A round whose request did not even reach the server within the 60 ms (a loaded machine)
    // shows no race: it is run again, up to 20 times for three rounds that do.
    int raced = 0;
    for (int attempt = 0; attempt < 20 && raced < 3; ++attempt) {
        DateServer server({serverDateText});
        std::optional<FetchOutcome> outcome;
        // Captures nothing and takes its inputs as parameters, because a coroutine keeps copies of
        // its parameters in its own frame, while captures would stay in the lambda object.
        auto run = [](QUrl url, std::optional<FetchOutcome> *out) -> QCoro::Task<> {
            QCoro::Task<DateTime> fetch = TrustedTimeService::_fetchTimeFromUrl(url, 60ms);
            *out = co_await captureOutcome(std::move(fetch));
        };
        QCoro::Task<> task = run(server.url(), &outcome);
        QElapsedTimer waited;
        waited.start();
        // Waits for the request to arrive, for the fetch to end without one, or for 2 s to pass,
        // so a stuck round cannot hang the test.
        while (server.requests() == 0 && !outcome && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (server.requests() == 0) {
            spin(100); // let the timed-out fetch end before its server goes
            ASSERT_TRUE(outcome.has_value());
            continue;
        }
        ++raced;
        QCoreApplication::processEvents(); // the server writes its answer
        // Blocks the thread for longer than the 60 ms limit without handling events, so the timer
        // runs out while the answer is already waiting.
        std::this_thread::sleep_for(150ms);
        spin(100);
        ASSERT_TRUE(outcome.has_value());
        // Both results are allowed, but a failure must be the time-out and a success must carry
        // the server's date.
        if (!outcome->time) {
            EXPECT_TRUE(outcome->error.endsWith(QStringLiteral(" timed out")))
                << outcome->error.toStdString();
        } else {
            EXPECT_EQ(*outcome->time, serverDate);
        }
    }
    // Fails the test if 20 rounds did not bring three real races, so it cannot pass without having
    // tested one.
    EXPECT_EQ(raced, 3);
}

TEST(FetchFromUrl, RefusedConnectionIsReportedWithTheUrl)
{
    const QUrl url = DateServer::refusingUrl();
    const FetchOutcome outcome = runFetch(TrustedTimeService::_fetchTimeFromUrl(url, 2000ms));
    EXPECT_FALSE(outcome.time);
    // Just the prefix is compared, as the rest is the cause reported for the refused connection.
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Failed to fetch from ") + url.toString() +
                                         QStringLiteral(": ")))
        << outcome.error.toStdString();
}

// --- Racing the sources ---------------------------------------------------------------------

const std::vector<std::chrono::milliseconds> shortTimeouts{400ms, 400ms, 400ms};

TEST(TrustedTimeRace, WebServerWinsWhenTheBackendFailsAtOnce)
{
    // Answers after both other sources have had time to fail, yet within the 400 ms limit. The
    // attempt must therefore stay open while one source is still pending.
    DateServer slow({serverDateText, 150});
    DateServer noDate({std::nullopt});
    int backendCalls = 0;
    const auto backend = [&] {
        ++backendCalls;
        return delayedSource(0ms, std::nullopt, QStringLiteral("procedure missing"));
    };

    const FetchOutcome outcome = runFetch(
        TrustedTimeService::getTrustedUtcTime(backend, {noDate.url(), slow.url()}, shortTimeouts));

    ASSERT_TRUE(outcome.time) << outcome.error.toStdString();
    EXPECT_EQ(*outcome.time, serverDate);
    EXPECT_EQ(backendCalls, 1); // the first attempt decided it
}

TEST(TrustedTimeRace, FirstSuccessWinsAndTheOthersAreNotAwaited)
{
    // Carries a date of its own, so a win by this server would show in the result.
    DateServer slow({QByteArray("Mon, 01 Jan 2001 00:00:00 GMT"), 1500});
    DateServer silent({serverDateText, 0, false});
    const auto backend = [] {
        return delayedSource(20ms, backendDate);
    };

    QElapsedTimer clock;
    clock.start();
    const FetchOutcome outcome = runFetch(
        TrustedTimeService::getTrustedUtcTime(backend, {slow.url(), silent.url()}, {2000ms}));

    ASSERT_TRUE(outcome.time) << outcome.error.toStdString();
    EXPECT_EQ(*outcome.time, backendDate);
    EXPECT_TRUE(outcome.time->isUtc());
    // The bound lies below the slow server's 1500 ms and the 2000 ms time-out, so waiting for
    // either would break it.
    EXPECT_LT(clock.elapsed(), 1200); // neither the slow nor the silent server held it up
}

TEST(TrustedTimeRace, LaterAttemptSucceedsWithANewRequest)
{
    // Answers after 250 ms: too late for the first attempt (150 ms), in time for the second
    // (whose limit leaves room for a loaded machine: at 600 ms it ran out in a CI run).
    DateServer server({serverDateText, 250});
    int backendCalls = 0;
    const auto backend = [&] {
        ++backendCalls;
        return delayedSource(0ms, std::nullopt, QStringLiteral("refused"));
    };

    // The backend fails at once in each attempt, so the first one ends when the server's 150 ms
    // run out. The second then has 3000 ms for an answer that takes 250 ms, and the third is not
    // needed.
    const FetchOutcome outcome = runFetch(
        TrustedTimeService::getTrustedUtcTime(backend, {server.url()}, {150ms, 3000ms, 3000ms}));

    ASSERT_TRUE(outcome.time) << outcome.error.toStdString();
    EXPECT_EQ(*outcome.time, serverDate);
    EXPECT_EQ(backendCalls, 2); // the backend source is started anew for each attempt
    // The second attempt sends its own request instead of picking up the late answer to the first.
    EXPECT_EQ(server.requests(), 2);
}

TEST(TrustedTimeRace, AllSourcesFailingInEveryAttempt)
{
    DateServer noDate1({std::nullopt});
    DateServer noDate2({std::nullopt});
    int backendCalls = 0;
    const auto backend = [&] {
        ++backendCalls;
        // Fails later than the servers are likely to, so the last error may come from the backend,
        // though the check below does not depend on that.
        return delayedSource(50ms, std::nullopt, QStringLiteral("procedure missing"));
    };

    // Limits far above what the sources take: every attempt ends because all of them failed,
    // however busy the machine is.
    const std::vector<std::chrono::milliseconds> roomyTimeouts{5s, 5s, 5s};
    const FetchOutcome outcome = runFetch(TrustedTimeService::getTrustedUtcTime(
        backend, {noDate1.url(), noDate2.url()}, roomyTimeouts));

    EXPECT_FALSE(outcome.time);
    EXPECT_TRUE(outcome.error.startsWith(
        QStringLiteral("Failed to fetch time from all sources after 3 attempts: ")))
        << outcome.error.toStdString();
    // The text ends with the error of whichever source failed last in the last attempt.
    const QStringList lastErrors{QStringLiteral("procedure missing"),
                                 QStringLiteral("No Date header from ") + noDate1.url().toString(),
                                 QStringLiteral("No Date header from ") + noDate2.url().toString()};
    EXPECT_TRUE(std::any_of(lastErrors.begin(), lastErrors.end(), [&](const QString &end) {
        return outcome.error.endsWith(end);
    })) << outcome.error.toStdString();
    // Three attempts ask each of the three sources once, with no source dropped for having failed
    // before.
    EXPECT_EQ(backendCalls, 3);
    EXPECT_EQ(noDate1.requests(), 3);
    EXPECT_EQ(noDate2.requests(), 3);
}

TEST(TrustedTimeRace, SilentSourcesFailAtTheAttemptsTimeout)
{
    DateServer silent({serverDateText, 0, false});
    const auto backend = [] {
        // Far longer than all the attempts together, so the backend has to be cut off by the
        // time-out too.
        return delayedSource(10s, backendDate);
    };

    QElapsedTimer clock;
    clock.start();
    const FetchOutcome outcome = runFetch(
        TrustedTimeService::getTrustedUtcTime(backend, {silent.url()}, {100ms, 150ms, 200ms}));

    EXPECT_FALSE(outcome.time);
    // The sum of the three limits: 100 + 150 + 200 ms.
    EXPECT_GE(clock.elapsed(), 450); // each attempt waits its whole time-out, never less
    EXPECT_LT(clock.elapsed(), 3000);
    // Both sources run out at the same limit, so either one's text may be the last error recorded.
    const QStringList expectedEnds{QStringLiteral("Supabase timed out"),
                                   QStringLiteral("Request to ") + silent.url().toString() +
                                       QStringLiteral(" timed out")};
    EXPECT_TRUE(outcome.error.endsWith(expectedEnds[0]) || outcome.error.endsWith(expectedEnds[1]))
        << outcome.error.toStdString();
}

TEST(TrustedTimeRace, ABackendFetchThatThrowsBeforeAwaitingFailsOnlyItsSource)
{
    DateServer server({serverDateText});
    // With no co_await or co_return in it, this is an ordinary function and not a coroutine. The
    // exception leaves the call itself and there is no task to hold it, so the race has to catch
    // it while starting the source.
    const auto backend = []() -> QCoro::Task<DateTime> {
        throw std::runtime_error("no client");
    };
    const FetchOutcome outcome =
        runFetch(TrustedTimeService::getTrustedUtcTime(backend, {server.url()}, shortTimeouts));
    ASSERT_TRUE(outcome.time) << outcome.error.toStdString();
    EXPECT_EQ(*outcome.time, serverDate);
}

} // namespace
