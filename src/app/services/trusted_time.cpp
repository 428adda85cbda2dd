#include "services/trusted_time.h"

#include "build_settings.h"

#include "net/http_transport.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <coroutine>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcTrustedTime, "tundro.trustedtime")

using namespace std::chrono_literals;

TrustedTimeError::TrustedTimeError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

namespace {

// The transport of the web time sources: one for the run, made at the first fetch and ended
// with the application object.
class TransportHolder final : public QObject
{
public:
    explicit TransportHolder(QObject *parent)
        : QObject(parent)
        , transport(createHttpTransport())
    {}

    const std::shared_ptr<HttpTransport> transport;
};

std::shared_ptr<HttpTransport> transport()
{
    static QPointer<TransportHolder> holder;
    if (!holder) {
        holder = new TransportHolder(QCoreApplication::instance());
    }
    return holder->transport;
}

QString fetchFailure(const QString &url, const QString &cause)
{
    return QStringLiteral("Failed to fetch from ") + url + QStringLiteral(": ") + cause;
}

// One attempt of a fetch: its sources run at the same time and each is given up on when the
// attempt's time-out passes. The first success decides the attempt; when every source has
// failed, the failure that came last is the attempt's error. Whatever a source reports after
// the decision is dropped.
class Attempt final
{
    Q_DISABLE_COPY_MOVE(Attempt)

public:
    Attempt(std::chrono::milliseconds timeout, QStringList timeoutMessages)
        : m_timeoutMessages(std::move(timeoutMessages))
        , m_finished(std::size_t(m_timeoutMessages.size()), false)
    {
        // A time-out is a promise to wait that long: a coarse timer could give up a little early.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { expire(); });
        m_timer.start(timeout);
    }

    void succeed(int source, const DateTime &time)
    {
        if (!finish(source) || m_decided) {
            return;
        }
        m_result = time;
        decide();
    }

    void fail(int source, const QString &error)
    {
        if (!finish(source) || m_decided) {
            return;
        }
        qCDebug(lcTrustedTime).noquote() << error;
        m_lastError = error;
        if (std::all_of(m_finished.begin(), m_finished.end(), [](bool done) { return done; })) {
            decide();
        }
    }

    const std::optional<DateTime> &result() const { return m_result; }
    const QString &lastError() const { return m_lastError; }

    // Awaiting it waits until the attempt is decided.
    struct Decision
    {
        Attempt *attempt = nullptr;
        bool await_ready() const noexcept { return attempt->m_decided; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { attempt->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Decision decision() { return Decision{this}; }

private:
    // False when the source had already finished (its time ran out before it answered).
    bool finish(int source)
    {
        const auto index = std::size_t(source);
        if (index >= m_finished.size() || m_finished[index]) {
            return false;
        }
        m_finished[index] = true;
        return true;
    }

    void expire()
    {
        for (int source = 0; source < int(m_finished.size()); ++source) {
            if (!m_finished[std::size_t(source)]) {
                fail(source, m_timeoutMessages.at(source));
            }
        }
    }

    void decide()
    {
        m_decided = true;
        m_timer.stop();
        if (auto waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

    QStringList m_timeoutMessages;
    std::vector<bool> m_finished;
    QTimer m_timer;
    bool m_decided = false;
    std::optional<DateTime> m_result;
    QString m_lastError;
    std::coroutine_handle<> m_waiter;
};

using SourceStart = std::function<QCoro::Task<DateTime>()>;

// Runs one source to its end and reports to the attempt, which outlives it through the shared
// pointer even when the attempt was decided long before.
QCoro::Task<> runSource(std::shared_ptr<Attempt> attempt, int index, SourceStart start)
{
    std::optional<DateTime> time;
    QString error;
    try {
        if (!start) {
            throw TrustedTimeError(QStringLiteral("No time source"));
        }
        const DateTime answered = co_await start();
        time = answered;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    if (time) {
        attempt->succeed(index, *time);
    } else {
        attempt->fail(index, error);
    }
}

// Two decimal digits at text[pos], or -1.
int twoDigits(QByteArrayView text, qsizetype pos)
{
    if (pos + 2 > text.size()) {
        return -1;
    }
    const char a = text[pos];
    const char b = text[pos + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') {
        return -1;
    }
    return (a - '0') * 10 + (b - '0');
}

// A number made only of 1 to maxDigits decimal digits, or -1.
int number(QByteArrayView text, qsizetype maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits) {
        return -1;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

int monthNumber(QByteArrayView name)
{
    static constexpr std::array<const char *, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (name == QByteArrayView(months[i])) {
            return int(i) + 1;
        }
    }
    return -1;
}

bool isDayName(QByteArrayView name, bool longForm)
{
    static constexpr std::array<const char *, 7> shortNames = {"Mon", "Tue", "Wed", "Thu",
                                                               "Fri", "Sat", "Sun"};
    static constexpr std::array<const char *, 7> longNames = {
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    const auto &names = longForm ? longNames : shortNames;
    return std::any_of(names.begin(), names.end(),
                       [&](const char *day) { return name == QByteArrayView(day); });
}

// "HH:MM:SS" into the three fields; false when the text is not that.
bool parseClock(QByteArrayView text, int *hour, int *minute, int *second)
{
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return false;
    }
    *hour = twoDigits(text, 0);
    *minute = twoDigits(text, 3);
    *second = twoDigits(text, 6);
    return *hour >= 0 && *minute >= 0 && *second >= 0;
}

std::optional<DateTime> utcFromFields(int year, int month, int day, QByteArrayView clock)
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (year < 0 || month < 0 || day < 0 || !parseClock(clock, &hour, &minute, &second)) {
        return std::nullopt;
    }
    // HTTP allows a leap second (60); it reads as the last second of that minute.
    return DateTime::fromUtc(year, month, day, hour, minute, std::min(second, 59));
}

QList<QByteArrayView> words(QByteArrayView text)
{
    QList<QByteArrayView> result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i] == ' ' || text[i] == '\t';
        if (blank && start >= 0) {
            result.append(text.sliced(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return result;
}

} // namespace

const std::vector<std::chrono::milliseconds> &TrustedTimeService::defaultAttemptTimeouts()
{
    static const std::vector<std::chrono::milliseconds> timeouts{5000ms, 7000ms, 9000ms};
    return timeouts;
}

QList<QUrl> TrustedTimeService::defaultWebServers()
{
    return {QUrl(QString::fromUtf8(BuildSettings::timeServer1)),
            QUrl(QString::fromUtf8(BuildSettings::timeServer2))};
}

QCoro::Task<DateTime> TrustedTimeService::getTrustedUtcTime(BackendFetch backendFetch)
{
    return getTrustedUtcTime(std::move(backendFetch), defaultWebServers(),
                             defaultAttemptTimeouts());
}

QCoro::Task<DateTime>
TrustedTimeService::getTrustedUtcTime(BackendFetch backendFetch, QList<QUrl> webServers,
                                      std::vector<std::chrono::milliseconds> timeouts)
{
    QString lastError = QStringLiteral("no attempt was made");
    for (const std::chrono::milliseconds timeout : timeouts) {
        QStringList timeoutMessages{QStringLiteral("Supabase timed out")};
        for (const QUrl &url : webServers) {
            const QString text = url.toString();
            timeoutMessages.append(fetchFailure(text, QStringLiteral("Request to ") + text +
                                                          QStringLiteral(" timed out")));
        }
        auto attempt = std::make_shared<Attempt>(timeout, timeoutMessages);
        // Started here and left to run: the attempt keeps what they report.
        runSource(attempt, 0, backendFetch);
        for (int i = 0; i < webServers.size(); ++i) {
            const QUrl &url = webServers.at(i);
            runSource(attempt, i + 1, [url, timeout] { return _fetchTimeFromUrl(url, timeout); });
        }
        Attempt::Decision decision = attempt->decision();
        co_await decision;
        if (attempt->result()) {
            co_return attempt->result()->toUtc();
        }
        lastError = attempt->lastError();
        qCWarning(lcTrustedTime).noquote()
            << QStringLiteral("No source gave the time within %1 ms: %2")
                   .arg(timeout.count())
                   .arg(lastError);
    }
    throw TrustedTimeError(QStringLiteral("Failed to fetch time from all sources after ") +
                           QString::number(timeouts.size()) + QStringLiteral(" attempts: ") +
                           lastError);
}

void TrustedTimeService::connectAhead(const QList<QUrl> &webServers)
{
    const std::shared_ptr<HttpTransport> web = transport();
    for (const QUrl &url : webServers) {
        web->connectAhead(url);
    }
}

QCoro::Task<DateTime> TrustedTimeService::_fetchTimeFromUrl(QUrl url,
                                                            std::chrono::milliseconds timeout)
{
    const QString text = url.toString();
    HttpRequest request;
    request.method = "HEAD";
    request.url = url;
    request.redirects = HttpRedirects::Manual;
    // At the time-out the request is aborted, which ends it at once. QCoro's own time-out is not
    // used: an answer that arrives just before it runs out resumes this coroutine a second time,
    // after its frame is gone.
    request.timeout = timeout;
    const std::shared_ptr<HttpTransport> web = transport();
    QCoro::Task<HttpResponse> fetching = web->fetch(std::move(request));
    const HttpResponse reply = co_await fetching;
    if (reply.timedOut) {
        throw TrustedTimeError(fetchFailure(text, QStringLiteral("Request to ") + text +
                                                      QStringLiteral(" timed out")));
    }
    if (!reply.status) {
        throw TrustedTimeError(fetchFailure(text, reply.error));
    }
    if (!reply.hasHeader("date")) {
        throw TrustedTimeError(fetchFailure(text, QStringLiteral("No Date header from ") + text));
    }
    const QByteArray header = reply.header("date");
    const std::optional<DateTime> time = parseHttpDate(header);
    if (!time) {
        throw TrustedTimeError(fetchFailure(text, QStringLiteral("Unreadable Date header \"") +
                                                      QString::fromLatin1(header.left(64)) +
                                                      QStringLiteral("\" from ") + text));
    }
    co_return *time;
}

std::optional<DateTime> TrustedTimeService::parseHttpDate(QByteArrayView text)
{
    const QList<QByteArrayView> parts = words(text);
    // Sun, 06 Nov 1994 08:49:37 GMT
    if (parts.size() == 6 && parts[0].endsWith(',') && parts[5] == QByteArrayView("GMT")) {
        if (!isDayName(parts[0].chopped(1), false) || parts[1].size() != 2 ||
            parts[3].size() != 4) {
            return std::nullopt;
        }
        return utcFromFields(number(parts[3], 4), monthNumber(parts[2]), number(parts[1], 2),
                             parts[4]);
    }
    // Sunday, 06-Nov-94 08:49:37 GMT
    if (parts.size() == 4 && parts[0].endsWith(',') && parts[3] == QByteArrayView("GMT")) {
        const QByteArrayView date = parts[1];
        if (!isDayName(parts[0].chopped(1), true) || date.size() != 9 || date[2] != '-' ||
            date[6] != '-') {
            return std::nullopt;
        }
        const int yy = twoDigits(date, 7);
        const int year = yy < 0 ? -1 : (yy < 70 ? 2000 + yy : 1900 + yy);
        return utcFromFields(year, monthNumber(date.sliced(3, 3)), twoDigits(date, 0), parts[2]);
    }
    // Sun Nov  6 08:49:37 1994
    if (parts.size() == 5 && isDayName(parts[0], false)) {
        if (parts[4].size() != 4) {
            return std::nullopt;
        }
        return utcFromFields(number(parts[4], 4), monthNumber(parts[1]), number(parts[2], 2),
                             parts[3]);
    }
    return std::nullopt;
}
