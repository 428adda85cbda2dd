// Answers on a kept connection leave at once: the server sends a response's headers and body
// without waiting for the client to acknowledge the headers. Clients delay their
// acknowledgements (by about 40 ms), so a server that held the body back for one would answer
// every request after the first that late.

#include "backend_test_env.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class KeptConnectionTest : public LocalBackendTest
{};

TEST_F(KeptConnectionTest, AnswersAreNotHeldBackForTheClientsAcknowledgement)
{
    QNetworkAccessManager network; // one connection, kept between the requests
    QUrl url = m_env.url;
    url.setPath(QStringLiteral("/rest/v1/rpc/get_utc_time"));
    auto ask = [&]() -> double {
        QNetworkRequest request(url);
        request.setRawHeader("apikey", m_env.anonKey.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray("{}")));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) {
            loop.exec();
        }
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        return double(clock.nsecsElapsed()) / 1e6;
    };
    ask(); // opens the connection
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        times.push_back(ask());
    }
    std::sort(times.begin(), times.end());
    // The median, so that a busy machine's odd slow answer does not count.
    EXPECT_LT(times[times.size() / 2], 20.0) << "slowest " << times.back() << " ms";
}

} // namespace
