#include "credential_store_keychain.h"

#include "core/timed_latch.h"
#include "credentials/keychain_module.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

Q_LOGGING_CATEGORY(lcCredentials, "tundro.credentials")

namespace {

struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

template<typename Job> using JobPtr = std::unique_ptr<Job, LaterDeleter>;

template<typename Job> JobPtr<Job> makeJob(const QString &service, const QString &account)
{
    JobPtr<Job> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Starts job and waits for it, at most timeout. Returns false when it did not finish in time;
// the job then deletes itself whenever it finishes. The wait ends once either way (a latch, not
// an awaited time-out of QCoro's, which could resume this coroutine a second time).
template<typename Job> QCoro::Task<bool> runJob(JobPtr<Job> &job, std::chrono::milliseconds timeout)
{
    Job *raw = job.get();
    auto done = std::make_shared<bool>(false);
    TimedLatch finished(timeout);
    QObject::connect(raw, &QKeychain::Job::finished, raw, [done] { *done = true; });
    QObject::connect(raw, &QKeychain::Job::finished, &finished, &TimedLatch::open);
    QTimer::singleShot(0, raw, [raw] { raw->start(); });
    const bool inTime = co_await finished.wait();
    if (inTime) {
        co_return true;
    }
    // Still running: it deletes itself when it ends. (One that finished just after the limit
    // is deleted with job as usual.)
    if (!*done) {
        raw->setAutoDelete(true);
        job.release();
    }
    co_return false;
}

// Whether the session bus offers a Secret Service (running, or started on demand).
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

bool isUnavailable(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return true;
    default:
        return !secretServiceReachable();
    }
}

const QString timeoutMessage = QStringLiteral("The credential store did not answer in time");

QString describe(const QKeychain::Job &job)
{
    const QString detail = job.errorString();
    return detail.isEmpty() ? QStringLiteral("Credential store error %1").arg(int(job.error()))
                            : detail;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{}

QCoro::Task<CredentialStore::ReadResult> KeychainCredentialStore::read(QString service,
                                                                       QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    if (!co_await runJob(job, m_timeout)) {
        qCWarning(lcCredentials) << "read timed out";
        co_return ReadResult{Status::Unavailable, {}, timeoutMessage};
    }
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError) {
        co_return ReadResult{Status::Ok, job->binaryData(), {}};
    }
    if (error == QKeychain::EntryNotFound) {
        co_return ReadResult{Status::NotFound, {}, {}};
    }
    qCWarning(lcCredentials).noquote() << "read failed:" << describe(*job);
    co_return ReadResult{
        isUnavailable(error) ? Status::Unavailable : Status::Failed, {}, describe(*job)};
}

QCoro::Task<QString> KeychainCredentialStore::write(QString service, QString account,
                                                    QByteArray data)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setBinaryData(data);
    if (!co_await runJob(job, m_timeout)) {
        qCWarning(lcCredentials) << "write timed out";
        co_return timeoutMessage;
    }
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcCredentials).noquote() << "write failed:" << describe(*job);
        co_return describe(*job);
    }
    co_return QString();
}

QCoro::Task<QString> KeychainCredentialStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    if (!co_await runJob(job, m_timeout)) {
        qCWarning(lcCredentials) << "remove timed out";
        co_return timeoutMessage;
    }
    const QKeychain::Error error = job->error();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
        qCWarning(lcCredentials).noquote() << "remove failed:" << describe(*job);
        co_return describe(*job);
    }
    co_return QString();
}

namespace {

// The store of the application: registered when the module is loaded.
[[maybe_unused]] const bool registered =
    registerCredentialStoreFactory([] { return std::make_unique<KeychainCredentialStore>(); });

} // namespace
