/*
 * Keeps the open stores of one directory, at most one per lower-cased name, and opens, finds,
 * closes and deletes them. A store enters m_stores only once its files have opened, and leaves it
 * before it is closed or destroyed, so a lookup does not find one that is going away. Each store
 * is bound to a record type, or to none, and later opens and lookups must name the same one.
 * Signals of a store are passed on with its name added.
 */
#include "local_store/local_store.h"

#include "local_store/store_file.h"
#include "local_store/store_log.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStore, "tundro.store")

namespace {

// Store names become file names: refuse anything that could leave the directory.
bool isValidName(const QString &name)
{
    // An empty name would give a file called just ".hive". A null character would end the path
    // early once it reaches the system as a C string.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

// Wraps a finished result in a task. openStore() is no coroutine itself: it does its work during
// the call and uses this for its return value.
QCoro::Task<StoreOpenResult> openResult(StoreOpenResult result)
{
    co_return result;
}

} // namespace

LocalStore::LocalStore(QString directory, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Queued writes reach the file before the application ends.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            for (Store *store : std::as_const(m_stores)) {
                store->drain();
            }
        });
    }
}

LocalStore::~LocalStore()
{
    // The map is emptied first, so anything that runs while a store is being deleted finds no
    // store in it. Deleting them here, not leaving it to QObject's deletion of children, matters
    // because the members of LocalStore are already destroyed by then.
    const auto stores = m_stores;
    m_stores.clear();
    for (Store *store : stores) {
        delete store; // writes what is queued and closes the files
    }
}

QCoro::Task<StoreOpenResult> LocalStore::openUntyped(QString name,
                                                     std::optional<StoreCipher> cipher)
{
    return openStore(std::move(name), std::nullopt, std::move(cipher));
}

// Lower-casing makes "Exams" and "exams" the same store with the same files. An open store is
// handed out again if the type matches; no type matches only a store opened without one.
QCoro::Task<StoreOpenResult> LocalStore::openStore(QString name,
                                                   std::optional<std::type_index> type,
                                                   std::optional<StoreCipher> cipher)
{
    name = name.toLower();
    StoreOpenResult result;
    if (!isValidName(name)) {
        result.error = QStringLiteral("\"%1\" is not a valid store name").arg(name);
        qCWarning(lcStore).noquote() << result.error;
        return openResult(std::move(result));
    }
    if (Store *open = m_stores.value(name)) {
        if (open->recordType() != type) {
            result.error =
                QStringLiteral("The store \"%1\" is already open for another type").arg(name);
            qCWarning(lcStore).noquote() << result.error;
        } else {
            result.store = open; // unchanged, its cipher included
            result.setAside = open->setAside();
        }
        return openResult(std::move(result));
    }

    // Opening runs to its end without suspending, so two opens of one name cannot overlap.
    auto *store = new Store(name, m_directory, m_registry, type, std::move(cipher));
    if (StoreResult opened = store->openFiles(); !opened) {
        // Must be read before the delete below; it tells the caller that the store is held
        // elsewhere, apart from other failures.
        result.inUseElsewhere = store->m_heldElsewhere;
        delete store;
        result.error = opened.error;
        qCWarning(lcStore).noquote()
            << QStringLiteral("Cannot open the store \"%1\": %2").arg(name, opened.error);
        return openResult(std::move(result));
    }
    // Ownership passes to this object only after the files have opened; until then the failure
    // path above deletes the store itself.
    store->setParent(this);
    m_stores.insert(name, store);
    connect(store, &Store::writeFailed, this,
            [this, name](const QString &error) { Q_EMIT writeFailed(name, error); });
    connect(store, &Store::fileWriteFailed, this,
            [this, name](const QString &error) { Q_EMIT fileWriteFailed(name, error); });
    connect(store, &Store::entriesSetAside, this,
            [this, name](const StoreSetAside &setAside) { Q_EMIT fileSetAside(name, setAside); });
    result.store = store;
    result.setAside = store->setAside();
    // Whatever openFiles() set aside came before the connection above existed, so it is announced
    // here by hand. Opening the same store again returns it in the result without a second signal.
    if (result.setAside) {
        Q_EMIT fileSetAside(name, *result.setAside);
    }
    return openResult(std::move(result));
}

bool LocalStore::isOpen(const QString &name) const
{
    return m_stores.contains(name.toLower());
}

// Gives null both when the store is not open and when its type differs; only the log tells the two
// apart.
Store *LocalStore::lookupStore(const QString &name, std::optional<std::type_index> type) const
{
    Store *store = m_stores.value(name.toLower());
    if (!store) {
        qCWarning(lcStore).noquote() << QStringLiteral("The store \"%1\" is not open").arg(name);
        return nullptr;
    }
    if (store->recordType() != type) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("The store \"%1\" is open for another type").arg(name);
        return nullptr;
    }
    return store;
}

Store *LocalStore::lookupUntyped(const QString &name) const
{
    return lookupStore(name, std::nullopt);
}

void LocalStore::close(const QString &name)
{
    // Taken out of the map first, so the name counts as closed from here on. The object itself
    // lives until the event loop runs deleteLater(), so a caller further up the stack does not
    // lose it in mid-call.
    Store *store = m_stores.take(name.toLower());
    if (!store) {
        return;
    }
    store->close();
    store->deleteLater();
}

StoreResult LocalStore::deleteFromDisk(const QString &rawName)
{
    const QString name = rawName.toLower();
    if (!isValidName(name)) {
        return StoreResult::failure(QStringLiteral("\"%1\" is not a valid store name").arg(name));
    }
    const QString base = m_directory + QLatin1Char('/') + name;
    const QString dataPath = base + QLatin1String(".hive");
    const QString lockPath = base + QLatin1String(".lock");
    // The lock is held until the files are gone: another process that opens the store meanwhile
    // is told that it is in use, instead of opening a data file that is about to be removed.
    int lockFd = -1;
    if (Store *store = m_stores.take(name)) {
        // The descriptor of the lock passes to this function, which has to close it at the end.
        lockFd = store->closeKeepingLock();
        store->deleteLater();
    } else {
        lockFd = StoreFile::lockFile(lockPath, O_CREAT);
        // errno belongs to the failed lockFile() call, so nothing may come between the two.
        // EWOULDBLOCK means that another holder has the lock.
        if (lockFd < 0 && errno == EWOULDBLOCK) {
            // Leave a store alone that another process has open.
            return StoreResult::failure(
                QStringLiteral("The store \"%1\" is in use by another process").arg(name));
        }
    }
    QFile::remove(base + QLatin1String(".hivec"));
    StoreResult result = StoreResult::success();
    // A data file that does not exist counts as deleted, so deleting a store that was never
    // created succeeds.
    if (QFile::exists(dataPath) && !QFile::remove(dataPath)) {
        result = StoreResult::failure(QStringLiteral("Cannot delete the store \"%1\"").arg(name));
        qCWarning(lcStore).noquote() << result.error;
    }
    // The lock file is unlinked while the lock is still held. Closed first, it could be locked by
    // another process and then be removed from under it, and a third could create and lock a new
    // file of the same name.
    if (lockFd >= 0) {
        ::unlink(StoreFile::nativePath(lockPath).constData());
        ::close(lockFd); // releases the lock
    }
    return result;
}

QByteArray LocalStore::generateSecureKey()
{
    return StoreCipher::generateKey();
}
