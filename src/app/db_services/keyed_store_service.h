#pragma once

#include "local_store/store.h"
#include "local_store/store_result.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcDbServices)

// Removes key from store once written (a write that moves its record elsewhere) has succeeded;
// written's failure otherwise, and then key stays. An entry put under key meanwhile (key no
// longer holds the very entry expected) is someone else's and stays too.
QCoro::Task<StoreResult> removeOnceWritten(QCoro::Task<StoreResult> written, QPointer<Store> store,
                                           QString key, StoreValue expected);

// Records of type T in one store, under text keys. Every write changes the store in memory
// before it returns, so a following get() sees it at once; the returned task completes when the
// file write has finished and gives its outcome. Awaiting it is optional: a failed write is
// logged and signalled by the store itself. Used on a store that is not open, every operation
// fails (writes give an error, reads give nothing).
template<class T> class KeyedStoreService
{
public:
    explicit KeyedStoreService(Store *store)
        : m_store(store)
    {}

    // The store this service was built over; nullptr when it was not open or has been closed.
    Store *store() const { return m_store.data(); }
    bool isOpen() const { return m_store && m_store->isOpen(); }

    // Puts value under key, replacing an earlier value.
    QCoro::Task<StoreResult> add(const QString &key, const T &value)
    {
        if (!isOpen()) {
            return notOpen();
        }
        return m_store->put(StoreKey(key), StoreValue::fromRecord<T>(value));
    }

    // The value under key, or nothing.
    std::optional<T> get(const QString &key) const
    {
        if (!isOpen()) {
            return std::nullopt;
        }
        const StoreValue value = m_store->get(StoreKey(key));
        if (const T *record = value.recordPtr<T>()) {
            return *record;
        }
        return std::nullopt;
    }

    // Whether get(key) gives a value.
    bool confirm(const QString &key) const { return get(key).has_value(); }

    QCoro::Task<StoreResult> deleteKey(const QString &key)
    {
        if (!isOpen()) {
            return notOpen();
        }
        return m_store->deleteKey(StoreKey(key));
    }

    // Puts value under newKey and removes oldKey once that write is on disk, so the record is
    // never missing under both names. The new entry is visible at once; the old one goes when
    // the write has succeeded (await the task before reading the old key again). A name the
    // store refuses (over 255 bytes of UTF-8) changes nothing and is reported (log, the store's
    // writeFailed, the task's error); so does a failed write, which leaves oldKey in place.
    QCoro::Task<StoreResult> rename(const QString &oldKey, const QString &newKey, const T &value)
    {
        if (!isOpen()) {
            return notOpen();
        }
        QCoro::Task<StoreResult> added =
            m_store->put(StoreKey(newKey), StoreValue::fromRecord<T>(value));
        if (oldKey == newKey) {
            return added;
        }
        return removeOnceWritten(std::move(added), m_store, oldKey, m_store->get(StoreKey(oldKey)));
    }

    // Every record of the store in key order, with its key.
    QList<std::pair<QString, T>> entries() const
    {
        QList<std::pair<QString, T>> result;
        if (!isOpen()) {
            return result;
        }
        for (const StoreKey &key : m_store->keys()) {
            const StoreValue value = m_store->get(key);
            if (const T *record = value.recordPtr<T>()) {
                result.append({key.toString(), *record});
            }
        }
        return result;
    }

protected:
    static QCoro::Task<StoreResult> notOpen()
    {
        qCWarning(lcDbServices) << "A store service was used while its store is not open";
        co_return StoreResult::failure(QStringLiteral("The store is not open."));
    }

    QPointer<Store> m_store;
};
