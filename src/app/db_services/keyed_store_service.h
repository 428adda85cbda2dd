#pragma once

#include "local_store/store.h"
#include "local_store/store_result.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcDbServices)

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

    // Removes oldKey, then puts value under newKey.
    QCoro::Task<StoreResult> rename(const QString &oldKey, const QString &newKey, const T &value)
    {
        if (!isOpen()) {
            return notOpen();
        }
        QCoro::Task<StoreResult> removed = m_store->deleteKey(StoreKey(oldKey));
        QCoro::Task<StoreResult> added =
            m_store->put(StoreKey(newKey), StoreValue::fromRecord<T>(value));
        return both(std::move(removed), std::move(added));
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

    // The outcome of two writes already started: the first failure, else success.
    static QCoro::Task<StoreResult> both(QCoro::Task<StoreResult> first,
                                         QCoro::Task<StoreResult> second)
    {
        const StoreResult a = co_await std::move(first);
        const StoreResult b = co_await std::move(second);
        co_return a.ok() ? b : a;
    }

    QPointer<Store> m_store;
};
