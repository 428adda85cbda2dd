#pragma once

#include "local_store/store.h"
#include "local_store/store_cipher.h"
#include "local_store/store_result.h"
#include "local_store/type_registry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <typeindex>

// Outcome of LocalStore::open: the open store, or an error. When the store's file could not be
// read whole, a copy was kept (or the file was moved aside) and the store opened with what could
// be read: store is set and setAside says what happened and where the copy is.
struct StoreOpenResult
{
    Store *store = nullptr;
    QString error;
    std::optional<StoreSetAside> setAside;
    // The open failed because another process has the store open (holds its lock).
    bool inUseElsewhere = false;

    bool ok() const { return store != nullptr; }
    explicit operator bool() const { return ok(); }
};

// The embedded record store: named stores in one directory (one "<name>.hive" data file each,
// a "<name>.lock" file while open, a "<name>.hivec" copy while compacting), sharing one type
// registry. Lives on the UI thread; destroying it writes what is queued and closes every store.
//
//     LocalStore local(dir);
//     local.registry().registerRecord<Exam>(4, "Exam", writeExam, readExam);
//     StoreOpenResult opened = co_await local.open<Exam>("exams_u1");
//     if (!opened) { ... opened.error ... }
//     opened.store->put("Algebra", StoreValue::fromRecord(exam));
class LocalStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalStore)

public:
    explicit LocalStore(QString directory, QObject *parent = nullptr);
    ~LocalStore() override;

    const QString &directory() const { return m_directory; }
    TypeRegistry &registry() { return m_registry; }
    const TypeRegistry &registry() const { return m_registry; }

    // Opens the store for values of record type T (names are used in lower case). Opening a
    // store that is already open returns it unchanged (its cipher is kept); opening it for
    // another record type is an error. With a cipher the store is encrypted.
    template<class T>
    QCoro::Task<StoreOpenResult> open(QString name, std::optional<StoreCipher> cipher = {})
    {
        return openStore(std::move(name), std::type_index(typeid(T)), std::move(cipher));
    }
    // Opens a store that holds values of any kind.
    QCoro::Task<StoreOpenResult> openUntyped(QString name, std::optional<StoreCipher> cipher = {});

    bool isOpen(const QString &name) const;
    // The open store for record type T, or nullptr (with a log line) when it is not open or
    // was opened for another type.
    template<class T> Store *lookup(const QString &name) const
    {
        return lookupStore(name, std::type_index(typeid(T)));
    }
    Store *lookupUntyped(const QString &name) const;

    // Writes what is queued, then closes the store and removes its lock file.
    void close(const QString &name);
    // Closes the store when open, then deletes its data file, compaction copy and lock file.
    StoreResult deleteFromDisk(const QString &name);

    // 32 bytes from the secure random source (empty if the source fails).
    static QByteArray generateSecureKey();

Q_SIGNALS:
    // A store's file could not be read whole at open; setAside says what was kept where.
    void fileSetAside(const QString &storeName, const StoreSetAside &setAside);
    // A write to a store failed or was refused (see Store::writeFailed).
    void writeFailed(const QString &storeName, const QString &error);
    // A write to a store failed on the disk (see Store::fileWriteFailed).
    void fileWriteFailed(const QString &storeName, const QString &error);

private:
    QCoro::Task<StoreOpenResult> openStore(QString name, std::optional<std::type_index> type,
                                           std::optional<StoreCipher> cipher);
    Store *lookupStore(const QString &name, std::optional<std::type_index> type) const;

    QString m_directory;
    TypeRegistry m_registry;
    QHash<QString, Store *> m_stores;
};
