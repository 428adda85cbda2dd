// One request as the backend client makes it (a GET of a users row, about 1 KB of JSON, with the
// key and a session's token), through the application's HTTP transport in an event loop, beside
// its floor in the same run: the same request through libcurl's easy interface, which waits in
// libcurl's own poll with nothing around it. Both go out on one kept connection to a local server
// of the benchmark's own, which answers from another thread; latency is the wall time of a
// request, CPU the time the calling thread spent on it. The first turn (connections made, caches
// warm) is not counted; then both are timed in turns and their middle figures compared. Never
// fails.

#include "../support/ratio_reporter.h"

#include "net/http_transport.h"

#include <QCoreApplication>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTurns = 15;
constexpr int kRequestsPerTurn = 200;

const std::string kPath = "/rest/v1/users?select=*&user_id=eq.6f1c2d9e-7a41-4b8e-9c55-2f0e8d4b7a13";
const std::string kKey(180, 'k');
const std::string kToken(420, 't');

// A users row as the backend sends it: about 1 KB of JSON.
std::string usersRow()
{
    std::string row =
        R"({"user_id":"6f1c2d9e-7a41-4b8e-9c55-2f0e8d4b7a13","email":"teacher@school.example",)"
        R"("user_name":"Bench Teacher","role":"teacher","student_id":"","exams_uploaded":12,)"
        R"("notes":")";
    row += std::string(900, 'n');
    row += R"("})";
    return row;
}

// The local server: answers the row on kept connections, from threads of its own.
class RowServer
{
public:
    RowServer()
    {
        const std::string row = usersRow();
        // Its head and body leave at once, without waiting for the acknowledgement of the head.
        m_server.set_tcp_nodelay(true);
        m_server.set_keep_alive_max_count(1'000'000);
        m_server.set_keep_alive_timeout(60);
        m_server.Get("/rest/v1/users", [row](const httplib::Request &, httplib::Response &answer) {
            // As the backend names it (cpp-httplib compresses only a bare "application/json").
            answer.set_content(row, "application/json; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0) {
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
        }
    }
    ~RowServer()
    {
        m_server.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
};

double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double wallMicroseconds()
{
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A turn's figures per request, in microseconds.
struct Figures
{
    double wall = 0;
    double cpu = 0;
};

template<typename Work> Figures timed(Work work, std::string *problem)
{
    const double wall = wallMicroseconds();
    const double cpu = threadCpuMicroseconds();
    if (std::string why = work(); !why.empty()) {
        *problem = why;
    }
    return {(wallMicroseconds() - wall) / kRequestsPerTurn,
            (threadCpuMicroseconds() - cpu) / kRequestsPerTurn};
}

// The floor: libcurl's easy interface, one handle (and so one kept connection) for every
// request, with the header lines and options that the transport sends.
class EasyClient
{
public:
    explicit EasyClient(const std::string &url)
        : m_easy(curl_easy_init())
    {
        for (const std::string &line : {"apikey: " + kKey, "Authorization: Bearer " + kToken,
                                        std::string("Accept: application/vnd.pgrst.object+json"),
                                        std::string("X-Client-Info: tundro"),
                                        std::string("Expect:"), std::string("Content-Type:")}) {
            m_headers = curl_slist_append(m_headers, line.c_str());
        }
        curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, "http_transport_bench");
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &EasyClient::onBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &m_body);
    }
    ~EasyClient()
    {
        curl_easy_cleanup(m_easy);
        curl_slist_free_all(m_headers);
    }
    EasyClient(const EasyClient &) = delete;
    EasyClient &operator=(const EasyClient &) = delete;

    // Empty when every request got the row, else why not.
    std::string requests(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_body.clear();
            long status = 0;
            const CURLcode code = curl_easy_perform(m_easy);
            curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
            if (code != CURLE_OK || status != 200 || m_body.size() < 1000) {
                return "libcurl: " + std::string(curl_easy_strerror(code)) + ", status " +
                       std::to_string(status);
            }
            benchmark::DoNotOptimize(m_body.data());
        }
        return {};
    }

private:
    static size_t onBody(char *data, size_t size, size_t count, void *body)
    {
        static_cast<std::string *>(body)->append(data, size * count);
        return size * count;
    }

    CURL *m_easy;
    curl_slist *m_headers = nullptr;
    std::string m_body;
};

// The work: the same requests through the transport, awaited one after another in the event
// loop as the backend client awaits them.
QCoro::Task<std::string> transportRequests(HttpTransport *transport, QUrl url, int count)
{
    for (int i = 0; i < count; ++i) {
        HttpRequest request;
        request.url = url;
        request.headers = {{"apikey", QByteArray::fromStdString(kKey)},
                           {"X-Client-Info", "tundro"},
                           {"Authorization", "Bearer " + QByteArray::fromStdString(kToken)},
                           {"Accept", "application/vnd.pgrst.object+json"}};
        request.timeout = std::chrono::seconds(10);
        QCoro::Task<HttpResponse> fetching = transport->fetch(std::move(request));
        const HttpResponse response = co_await fetching;
        if (response.status != 200 || response.body.size() < 1000) {
            co_return "the transport: " + response.error.toStdString() + ", status " +
                std::to_string(response.status.value_or(0));
        }
        benchmark::DoNotOptimize(response.body.constData());
    }
    co_return std::string();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("http_transport_bench"));
    benchmark::Initialize(&argc, argv); // takes the options scripts/bench passes
    const auto notMeasured = [](const std::string &why) {
        std::printf("http_transport: not measured: %s\n", why.c_str());
        benchmark::Shutdown();
        return 0;
    };
    RowServer server;
    if (server.port() <= 0) {
        return notMeasured("the local server could not listen");
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + kPath;
    const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    EasyClient easy(url);
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();

    std::vector<double> easyWall, easyCpu, transportWall, transportCpu;
    for (int turn = 0; turn <= kTurns; ++turn) {
        std::string problem;
        const Figures floor = timed([&] { return easy.requests(kRequestsPerTurn); }, &problem);
        const Figures work = timed(
            [&] {
                return QCoro::waitFor(transportRequests(transport.get(), qurl, kRequestsPerTurn));
            },
            &problem);
        if (!problem.empty()) {
            return notMeasured("a request failed (" + problem + ")");
        }
        if (turn > 0) {
            easyWall.push_back(floor.wall);
            easyCpu.push_back(floor.cpu);
            transportWall.push_back(work.wall);
            transportCpu.push_back(work.cpu);
        }
    }
    std::printf("http_transport: a GET of a users row (1 KB) on a kept connection, per request: "
                "the transport = %.1f us (CPU %.1f us); libcurl's easy interface = %.1f us "
                "(CPU %.1f us) (middle of %d turns of %d)\n",
                median(transportWall), median(transportCpu), median(easyWall), median(easyCpu),
                kTurns, kRequestsPerTurn);
    printRatioAgainstAim("http_transport: latency of a request, the transport / libcurl's easy "
                         "interface",
                         median(transportWall), median(easyWall), 1.5);
    printRatioAgainstAim("http_transport: CPU of a request, the transport / libcurl's easy "
                         "interface",
                         median(transportCpu), median(easyCpu), 1.5);
    benchmark::Shutdown();
    return 0;
}
