/*
 * Turns bursts of store changes into single queued rebuilds, following one store at a time.
 */
#include "lists/store_follower.h"

#include "local_store/store.h"

StoreFollower::StoreFollower(std::function<void()> rebuild, QObject *list)
    : QObject(list)
    , m_rebuild(std::move(rebuild))
{}

void StoreFollower::follow(Store *store)
{
    if (m_followed == store) {
        return;
    }
    disconnect(m_connection);
    m_followed = store;
    if (store) {
        m_connection = connect(store, &Store::entryChanged, this, [this] { scheduleRebuild(); });
    }
}

void StoreFollower::scheduleRebuild()
{
    if (m_queued) {
        return;
    }
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild runs, so that a change made during it queues another one.
            m_queued = false;
            m_rebuild();
        },
        Qt::QueuedConnection);
}
