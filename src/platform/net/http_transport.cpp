#include "http_transport.h"

#include "core/shared_library.h"
#include "core/timed_latch.h"

#include <QTimer>

namespace {

QByteArray findHeader(const HttpHeaders &headers, QByteArrayView name, bool *found = nullptr)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (found) {
                *found = true;
            }
            return value;
        }
    }
    if (found) {
        *found = false;
    }
    return {};
}

// A request that cannot go out: it ends on a later turn of the event loop with the reason,
// as a request whose connection failed would.
class UnavailableCall final : public HttpCall
{
    Q_OBJECT

public:
    explicit UnavailableCall(QString reason)
        : m_reason(std::move(reason))
    {
        QTimer::singleShot(0, this, &UnavailableCall::abort);
    }

    std::optional<int> status() const override { return std::nullopt; }
    HttpHeaders rawHeaders() const override { return {}; }
    QByteArray readAll() override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    bool isFinished() const override { return m_finished; }
    QString error() const override { return m_reason; }
    bool timedOut() const override { return false; }
    bool stalled() const override { return false; }
    bool answerLost() const override { return false; }
    void abort() override
    {
        if (!m_finished) {
            m_finished = true;
            Q_EMIT finished();
        }
    }

private:
    QString m_reason;
    bool m_finished = false;
};

class UnavailableTransport final : public HttpTransport
{
public:
    explicit UnavailableTransport(QString reason)
        : m_reason(std::move(reason))
    {}

    std::unique_ptr<HttpCall> start(HttpRequest) override
    {
        return std::make_unique<UnavailableCall>(m_reason);
    }

private:
    QString m_reason;
};

AppModule<HttpTransportFactory> &networkModule()
{
    static AppModule<HttpTransportFactory> module(
        QStringLiteral("network module"), networkModuleFileName, QStringLiteral("transport"));
    return module;
}

} // namespace

HttpCall::HttpCall(QObject *parent)
    : QObject(parent)
{}

HttpCall::~HttpCall() = default;

QByteArray HttpCall::rawHeader(QByteArrayView name) const
{
    return findHeader(rawHeaders(), name);
}

bool HttpCall::hasRawHeader(QByteArrayView name) const
{
    bool found = false;
    findHeader(rawHeaders(), name, &found);
    return found;
}

std::optional<qint64> HttpCall::contentLength() const
{
    // The length of an encoded body is not that of the decoded body the call hands over.
    const QByteArray encoding = findHeader(rawHeaders(), "Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    bool found = false;
    const QByteArray value = findHeader(rawHeaders(), "Content-Length", &found);
    bool ok = false;
    const qint64 length = value.trimmed().toLongLong(&ok);
    if (!found || !ok) {
        return std::nullopt;
    }
    return length;
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    return findHeader(headers, name);
}

bool HttpResponse::hasHeader(QByteArrayView name) const
{
    bool found = false;
    findHeader(headers, name, &found);
    return found;
}

HttpTransport::~HttpTransport() = default;

QCoro::Task<HttpResponse> HttpTransport::fetch(HttpRequest request, HttpUploadProgress progress)
{
    const std::unique_ptr<HttpCall> call = start(std::move(request));
    if (progress) {
        QObject::connect(call.get(), &HttpCall::uploadProgress, call.get(),
                         [progress](qint64 sent, qint64 total) { progress(sent, total); });
    }
    // Read as it comes: the call holds a few MB at most, and waits for them to be read.
    QByteArray body;
    QObject::connect(call.get(), &HttpCall::readyRead, call.get(),
                     [&body, reading = call.get()] { body += reading->readAll(); });
    if (!call->isFinished()) {
        TimedLatch latch;
        QObject::connect(call.get(), &HttpCall::finished, &latch, &TimedLatch::open);
        QCoro::Task<bool> waiting = latch.wait();
        co_await waiting;
    }
    HttpResponse response;
    response.status = call->status();
    response.headers = call->rawHeaders();
    body += call->readAll();
    response.body = call->status() ? std::move(body) : QByteArray();
    response.error = call->error();
    response.timedOut = call->timedOut();
    response.stalled = call->stalled();
    response.answerLost = call->answerLost();
    co_return response;
}

bool registerHttpTransportFactory(HttpTransportFactory factory)
{
    networkModule().registerFactory(std::move(factory));
    return true;
}

void setNetworkModuleFolder(QString folder)
{
    networkModule().setFolder(std::move(folder));
}

QString loadNetworkModule(const QString &folder)
{
    return networkModule().load(folder);
}

std::unique_ptr<HttpTransport> createHttpTransport()
{
    AppModule<HttpTransportFactory> &module = networkModule();
    if (const HttpTransportFactory *factory = module.factory()) {
        return (*factory)();
    }
    return std::make_unique<UnavailableTransport>(module.problem());
}

#include "http_transport.moc"
