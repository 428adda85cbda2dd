// The confirmation screen against a backend that accepts connections and never answers: each
// sign-in of the polling ends at the client's time limit and the polling goes on, instead of
// waiting for that answer for good.

#include "../clock_guard/date_server.h"
#include "manual_timers.h"

#include "supabase_auth/check_inbox_page.h"

#include "backend/http_backend_client.h"
#include "ui/navigator.h"

#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(CheckInboxStalled, EachSignInEndsAtItsLimitAndThePollingGoesOn)
{
    DateServer silent({std::nullopt, 0, false});
    BackendClientOptions options;
    options.url = silent.url();
    options.anonKey = QStringLiteral("anon");
    options.authTimeout = 300ms;
    HttpBackendClient client(options);

    ManualTimers timers;
    Navigator navigator;
    navigator.resize(1200, 800);
    navigator.setRoot(new QWidget);
    navigator.show();
    CheckInboxPage::Services services;
    services.backend = &client;
    services.timers = timers.factory();
    services.loadProfile = []() -> QCoro::Task<bool> {
        co_return true;
    };
    QPointer<CheckInboxPage> page = new CheckInboxPage(
        QStringLiteral("new@school.test"), QStringLiteral("Pass-word-42"), std::move(services));
    navigator.push(page, QStringLiteral("/check-inbox"));
    ManualTimers::settle();

    for (int poll = 1; poll <= 3; ++poll) {
        timers.advance(8s);
        ASSERT_TRUE(spinUntil([&] { return silent.requests() == poll; }, 3000)) << poll;
        // Unanswered: the sign-in ends at its limit, in real time.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 600) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->isPolling()) << poll;
        EXPECT_FALSE(page->isTimedOut()) << poll;
    }
    EXPECT_EQ(silent.requests(), 3);
}

} // namespace
