// A name lookup that hangs: the application's thread is not held past the request's limit, nor
// past the moment its caller gives the request up. The system's resolver is stood in for by one
// that hangs on names under hangs.invalid (this executable's getaddrinfo comes before the C
// library's); every other name goes to the C library.

#include "net/http_transport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The hanging lookups wait here, for 5 s at most, until the test lets them go.
std::mutex hangMutex;
std::condition_variable hangEnds;
bool hangsReleased = false;

bool hangs(const char *node)
{
    const std::size_t length = node ? std::strlen(node) : 0;
    const char suffix[] = ".hangs.invalid";
    return length >= sizeof suffix - 1 &&
           std::strcmp(node + length - (sizeof suffix - 1), suffix) == 0;
}

void releaseHangingLookups()
{
    const std::lock_guard lock(hangMutex);
    hangsReleased = true;
    hangEnds.notify_all();
}

} // namespace

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    if (hangs(node)) {
        std::unique_lock lock(hangMutex);
        hangEnds.wait_for(lock, 5s, [] { return hangsReleased; });
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace {

// The longest time the thread went without turning its event loop while the call ran, and
// how long the call took.
struct Held
{
    qint64 longestGap = 0;
    qint64 took = 0;
};

TEST(HttpTransportLookups, AHangingLookupHoldsTheThreadNeitherPastTheLimitNorPastTheCaller)
{
    for (const bool endedByCaller : {false, true}) {
        hangsReleased = false;
        // No proxy: the lookup is the request's own.
        for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            qunsetenv(name);
        }
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://backend.hangs.invalid/rest/v1/rows"));
        request.timeout = endedByCaller ? std::optional(20s) : std::optional(500ms);
        std::unique_ptr<HttpCall> call = transport->start(request);

        Held held;
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&] {
            held.longestGap = std::max(held.longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        ticking.start(10);
        QEventLoop loop;
        QObject::connect(call.get(), &HttpCall::finished, &loop, [&] {
            held.took = clock.elapsed();
            loop.quit();
        });
        if (endedByCaller) {
            QTimer::singleShot(500ms, &loop, [&] {
                call.reset();
                held.took = clock.elapsed();
                loop.quit();
            });
        }
        QTimer::singleShot(4s, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 after = clock.elapsed();
        QEventLoop settle;
        QTimer::singleShot(100ms, &settle, &QEventLoop::quit);
        settle.exec();
        held.longestGap = std::max(held.longestGap, clock.elapsed() - lastTick);

        EXPECT_GT(held.took, 0) << endedByCaller;
        EXPECT_LT(held.took, 1500) << endedByCaller;
        EXPECT_LT(after, 1500) << endedByCaller;
        EXPECT_LT(held.longestGap, 300) << endedByCaller;
        if (call) {
            EXPECT_TRUE(call->isFinished());
            EXPECT_FALSE(call->status());
            EXPECT_TRUE(call->timedOut()) << call->error().toStdString();
            EXPECT_FALSE(call->answerLost());
        }
        releaseHangingLookups();
    }
}

} // namespace
