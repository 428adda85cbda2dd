#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class Store;

// Keeps a list in step with the store it shows: any number of entry changes, whoever made them,
// ask for one rebuild on a later turn. Following another store (the user's store under a new
// name) drops the one followed before. It belongs to the list (its parent), so a rebuild never
// runs after the list has gone.
class StoreFollower final : public QObject
{
public:
    StoreFollower(std::function<void()> rebuild, QObject *list);

    void follow(Store *store);

private:
    void scheduleRebuild();

    std::function<void()> m_rebuild;
    QPointer<Store> m_followed;
    QMetaObject::Connection m_connection;
    bool m_queued = false;
};
