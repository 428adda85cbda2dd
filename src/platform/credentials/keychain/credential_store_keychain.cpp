#include "credential_store_keychain.h"

#include "core/shared_library.h"
#include "core/timed_latch.h"
#include "credentials/keychain_module.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcCredentials, "tundro.credentials")

namespace {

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

enum class JobKind { Read, Write, Remove };

// What a job answered, copied on the keychain's thread for the caller.
struct JobOutcome
{
    QKeychain::Error error = QKeychain::OtherError;
    QString detail;           // the job's error text, or a description of its code
    QByteArray data;          // what a read found
    bool unavailable = false; // on an error: no store answers (rather than one that failed)
};

// libsecret reaches the Secret Service over GLib's shared session-bus connection, which ends the
// process (SIGTERM) once the bus goes away. The keychain's thread runs its loop to the end and
// would deliver that; the application keeps running instead, and the store answers as one no
// service answers. GIO comes with libsecret; it is reached by name, so the build needs no GLib
// headers. The connection is kept: GLib shares it only while someone holds it.
void keepRunningWhenTheBusCloses()
{
    static SharedLibrary gio("libgio-2.0.so.0");
    void *(*busGetSync)(int busType, void *cancellable, void **error) = nullptr;
    void (*setExitOnClose)(void *connection, int exitOnClose) = nullptr;
    gio.resolve(busGetSync, "g_bus_get_sync");
    gio.resolve(setExitOnClose, "g_dbus_connection_set_exit_on_close");
    if (!busGetSync || !setExitOnClose) {
        qCWarning(lcCredentials).noquote() << gio.errorString();
        return;
    }
    constexpr int sessionBus = 2; // G_BUS_TYPE_SESSION
    if (void *connection = busGetSync(sessionBus, nullptr, nullptr)) {
        setExitOnClose(connection, 0);
    }
}

// The thread where every keychain job runs, with an event loop of its own: libsecret's steps
// (the service's proxy, the session and its key exchange, each search) are answered on the
// thread that started them, so that a paint or a page built on the caller's thread never holds
// them up. One thread for the process, as qtkeychain runs its jobs one at a time through one
// queue that lives on the thread of its first job. Ended with the application.
QObject *keychainThreadContext()
{
    static QObject *const context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        auto *object = new QObject;
        object->moveToThread(thread);
        QObject::connect(thread, &QThread::started, object, &keepRunningWhenTheBusCloses,
                         Qt::DirectConnection);
        thread->start();
        qAddPostRoutine([] {
            QThread *const running = keychainThreadContext()->thread();
            running->quit();
            running->wait();
        });
        return object;
    }();
    return context;
}

// The caller's side of one job: the latch it waits on, while it waits, and the outcome.
struct PendingJob
{
    QMutex mutex;
    TimedLatch *latch = nullptr; // cleared once the caller stops waiting
    JobOutcome outcome;

    // On the keychain's thread: hands the outcome to a caller still waiting.
    void finish(JobOutcome answered)
    {
        const QMutexLocker lock(&mutex);
        if (latch) {
            outcome = std::move(answered);
            // Delivered on the caller's thread; dropped with the latch if it is gone by then.
            QMetaObject::invokeMethod(latch, &TimedLatch::open, Qt::QueuedConnection);
        }
    }

    void stopWaiting()
    {
        const QMutexLocker lock(&mutex);
        latch = nullptr;
    }
};

// On the keychain's thread: a job that deletes itself once it has finished.
QKeychain::Job *makeJob(JobKind kind, const QString &service, const QString &account,
                        const QByteArray &data)
{
    QKeychain::Job *job = nullptr;
    switch (kind) {
    case JobKind::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case JobKind::Write: {
        auto *write = new QKeychain::WritePasswordJob(service);
        write->setBinaryData(data);
        job = write;
        break;
    }
    case JobKind::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

JobOutcome outcomeOf(QKeychain::Job &job)
{
    JobOutcome outcome;
    outcome.error = job.error();
    if (outcome.error == QKeychain::NoError) {
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(&job)) {
            outcome.data = read->binaryData();
        }
        return outcome;
    }
    const QString detail = job.errorString();
    outcome.detail = detail.isEmpty()
                         ? QStringLiteral("Credential store error %1").arg(int(outcome.error))
                         : detail;
    outcome.unavailable = outcome.error != QKeychain::EntryNotFound && isUnavailable(outcome.error);
    return outcome;
}

// Runs the job on the keychain's thread and waits for it, at most timeout: its outcome,
// or none when it did not finish in time. A job still running then ends on that thread unawaited
// and deletes itself. The wait ends once either way (a latch, not an awaited time-out of
// QCoro's, which could resume this coroutine a second time).
QCoro::Task<std::optional<JobOutcome>> runJob(JobKind kind, QString service, QString account,
                                              QByteArray data, std::chrono::milliseconds timeout)
{
    TimedLatch finished(timeout);
    auto pending = std::make_shared<PendingJob>();
    pending->latch = &finished;
    QMetaObject::invokeMethod(
        keychainThreadContext(),
        [pending, kind, service, account, data] {
            QKeychain::Job *job = makeJob(kind, service, account, data);
            QObject::connect(job, &QKeychain::Job::finished, job,
                             [pending, job] { pending->finish(outcomeOf(*job)); });
            job->start();
        },
        Qt::QueuedConnection);
    const bool inTime = co_await finished.wait();
    pending->stopWaiting();
    if (!inTime) {
        co_return std::nullopt;
    }
    co_return std::move(pending->outcome);
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{}

QCoro::Task<CredentialStore::ReadResult> KeychainCredentialStore::read(QString service,
                                                                       QString account)
{
    QCoro::Task<std::optional<JobOutcome>> job =
        runJob(JobKind::Read, std::move(service), std::move(account), QByteArray(), m_timeout);
    const std::optional<JobOutcome> outcome = co_await std::move(job);
    if (!outcome) {
        qCWarning(lcCredentials) << "read timed out";
        co_return ReadResult{Status::Unavailable, {}, timeoutMessage};
    }
    if (outcome->error == QKeychain::NoError) {
        co_return ReadResult{Status::Ok, outcome->data, {}};
    }
    if (outcome->error == QKeychain::EntryNotFound) {
        co_return ReadResult{Status::NotFound, {}, {}};
    }
    qCWarning(lcCredentials).noquote() << "read failed:" << outcome->detail;
    co_return ReadResult{
        outcome->unavailable ? Status::Unavailable : Status::Failed, {}, outcome->detail};
}

QCoro::Task<QString> KeychainCredentialStore::write(QString service, QString account,
                                                    QByteArray data)
{
    QCoro::Task<std::optional<JobOutcome>> job =
        runJob(JobKind::Write, std::move(service), std::move(account), std::move(data), m_timeout);
    const std::optional<JobOutcome> outcome = co_await std::move(job);
    if (!outcome) {
        qCWarning(lcCredentials) << "write timed out";
        co_return timeoutMessage;
    }
    if (outcome->error != QKeychain::NoError) {
        qCWarning(lcCredentials).noquote() << "write failed:" << outcome->detail;
        co_return outcome->detail;
    }
    co_return QString();
}

QCoro::Task<QString> KeychainCredentialStore::remove(QString service, QString account)
{
    QCoro::Task<std::optional<JobOutcome>> job =
        runJob(JobKind::Remove, std::move(service), std::move(account), QByteArray(), m_timeout);
    const std::optional<JobOutcome> outcome = co_await std::move(job);
    if (!outcome) {
        qCWarning(lcCredentials) << "remove timed out";
        co_return timeoutMessage;
    }
    if (outcome->error != QKeychain::NoError && outcome->error != QKeychain::EntryNotFound) {
        qCWarning(lcCredentials).noquote() << "remove failed:" << outcome->detail;
        co_return outcome->detail;
    }
    co_return QString();
}

namespace {

// The store of the application: registered when the module is loaded.
[[maybe_unused]] const bool registered =
    registerCredentialStoreFactory([] { return std::make_unique<KeychainCredentialStore>(); });

} // namespace
