// A large body over a slow link: 10 MB, as a student's submission with its pictures weighs,
// to a server at the far end of a 1 Mbit/s link. It arrives, within the limits a backend request
// has (30 s in all, 30 s of stall), as its bytes keep moving all the while.

#include "net/http_transport.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A server at the end of a link of bytesPerSecond: it reads at that pace, holding no more than
// a small buffer of what is on the way, and answers a whole request with 201.
class SlowLinkServer
{
public:
    explicit SlowLinkServer(qint64 bytesPerSecond)
        : m_bytesPerSecond(bytesPerSecond)
    {
        m_listening = ::socket(AF_INET, SOCK_STREAM, 0);
        const int buffer = 32 * 1024;
        ::setsockopt(m_listening, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_listening, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(::listen(m_listening, 4), 0);
        ::getsockname(m_listening, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~SlowLinkServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listening);
    }
    Q_DISABLE_COPY_MOVE(SlowLinkServer)

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/rest/v1/submissions").arg(m_port));
    }
    qint64 bodyReceived() const { return m_bodyReceived; }
    int requests() const { return m_requests; }

private:
    void serve()
    {
        const int socket = ::accept(m_listening, nullptr, nullptr);
        QByteArray buffer;
        const auto started = std::chrono::steady_clock::now();
        qint64 taken = 0;
        qint64 whole = -1;
        while (!m_stop) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - started);
            const qint64 due = m_bytesPerSecond * elapsed.count() / 1000000 - taken;
            if (due <= 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            pollfd probe{socket, POLLIN, 0};
            if (::poll(&probe, 1, 20) <= 0) {
                continue;
            }
            char chunk[16384];
            const ssize_t got = ::read(socket, chunk, size_t(std::min<qint64>(due, sizeof chunk)));
            if (got <= 0) {
                break;
            }
            taken += got;
            buffer.append(chunk, got);
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (whole < 0 && end >= 0) {
                const QByteArray head = buffer.left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                whole = end + 4 +
                        head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            }
            m_bodyReceived = std::max<qint64>(0, buffer.size() - end - 4);
            if (whole >= 0 && buffer.size() >= whole) {
                ++m_requests;
                const QByteArray created = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n[]";
                EXPECT_EQ(::write(socket, created.constData(), size_t(created.size())),
                          created.size());
                buffer.remove(0, whole);
                whole = -1;
            }
        }
        ::close(socket);
    }

    qint64 m_bytesPerSecond = 0;
    int m_listening = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_bodyReceived = 0;
    std::atomic<int> m_requests = 0;
    std::thread m_thread;
};

TEST(HttpTransportSlowLink, TenMegabytesArriveOverOneMegabitASecond)
{
    SlowLinkServer server(1000 * 1000 / 8);
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest submission;
    submission.method = "POST";
    submission.url = server.url();
    submission.headers = {{"Content-Type", "application/json"}};
    submission.body = QByteArray(10 * 1000 * 1000, 's');
    // As a backend request has them.
    submission.timeout = 30s;
    submission.stallTimeout = 30s;
    qint64 lastReported = 0;
    QElapsedTimer clock;
    clock.start();
    const HttpResponse response = QCoro::waitFor(transport->fetch(
        submission, [&lastReported](qint64 sent, qint64) { lastReported = sent; }));
    EXPECT_EQ(response.status, 201) << response.error.toStdString();
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(server.bodyReceived(), submission.body.size());
    EXPECT_EQ(lastReported, submission.body.size());
    // The link's pace, not a shortcut of the test's: 80 s for the body.
    EXPECT_GT(clock.elapsed(), 70000);
}

} // namespace
