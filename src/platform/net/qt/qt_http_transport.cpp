#include "qt_http_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

class QtHttpCall final : public HttpCall
{
    Q_OBJECT

public:
    QtHttpCall(QNetworkReply *reply, std::optional<std::chrono::milliseconds> timeout)
        : m_reply(reply)
    {
        connect(reply, &QNetworkReply::readyRead, this, &HttpCall::readyRead);
        connect(reply, &QNetworkReply::finished, this, &QtHttpCall::end);
        // A reply taken away with its manager ends the call too.
        connect(reply, &QObject::destroyed, this, &QtHttpCall::end);
        if (timeout) {
            // At the time-out the reply is aborted, which finishes it at once.
            m_timer.setTimerType(Qt::PreciseTimer);
            m_timer.setSingleShot(true);
            connect(&m_timer, &QTimer::timeout, this, [this] {
                m_timedOut = true;
                abort();
            });
            m_timer.start(*timeout);
        }
    }

    ~QtHttpCall() override
    {
        if (m_reply) {
            m_reply->disconnect(this);
            // Deleting a reply that has not finished ends its transfer.
            m_reply->deleteLater();
        }
    }

    std::optional<int> status() const override
    {
        const QVariant status =
            m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        if (!status.isValid()) {
            return std::nullopt;
        }
        return status.toInt();
    }

    HttpHeaders rawHeaders() const override
    {
        return m_reply ? m_reply->rawHeaderPairs() : HttpHeaders();
    }

    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }

    qint64 bytesAvailable() const override { return m_reply ? m_reply->bytesAvailable() : 0; }

    bool isFinished() const override { return m_finished; }

    QString error() const override
    {
        if (!m_reply) {
            return m_finished ? QStringLiteral("The request was ended") : QString();
        }
        return m_reply->error() == QNetworkReply::NoError ? QString() : m_reply->errorString();
    }

    bool timedOut() const override { return m_timedOut; }

    void abort() override
    {
        if (m_reply) {
            m_reply->abort();
        }
    }

private:
    void end()
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_timer.stop();
        Q_EMIT finished();
    }

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    bool m_finished = false;
    bool m_timedOut = false;
};

// The transport of the application: registered when the module is loaded.
[[maybe_unused]] const bool registered =
    registerHttpTransportFactory([] { return std::make_unique<QtHttpTransport>(); });

} // namespace

QtHttpTransport::QtHttpTransport(QNetworkAccessManager *network)
    : m_network(network)
{
    if (!m_network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_network = m_ownNetwork.get();
    }
}

QtHttpTransport::~QtHttpTransport() = default;

std::unique_ptr<HttpCall> QtHttpTransport::start(HttpRequest request)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.redirects == HttpRedirects::Manual
                                    ? QNetworkRequest::ManualRedirectPolicy
                                    : QNetworkRequest::NoLessSafeRedirectPolicy);
    // In order: a header named again replaces the earlier value.
    for (const auto &[name, value] : std::as_const(request.headers)) {
        networkRequest.setRawHeader(name, value);
    }
    QNetworkReply *reply = nullptr;
    if (request.method == "HEAD") {
        reply = m_network->head(networkRequest);
    } else if (request.method == "GET" && request.body.isEmpty()) {
        reply = m_network->get(networkRequest);
    } else {
        reply = m_network->sendCustomRequest(networkRequest, request.method, request.body);
    }
    return std::make_unique<QtHttpCall>(reply, request.timeout);
}

void QtHttpTransport::connectAhead(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        m_network->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else if (scheme == QLatin1String("http")) {
        m_network->connectToHost(url.host(), quint16(url.port(80)));
    }
}

#include "qt_http_transport.moc"
