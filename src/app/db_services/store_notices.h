#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class LocalStore;
struct StoreSetAside;

// Something the user must hear about their saved data: a store whose file could not be read
// whole (a copy was kept), an encrypted store set aside because its key was lost, a change
// that could not be saved, an exam attempt kept after the application closed during it, or a
// finished attempt that has not been sent yet.
struct StoreNotice
{
    enum class Kind {
        Unreadable,
        Damaged,
        UndecodableEntries,
        KeyLost,
        WriteFailed,
        Recovered,
        NotSent,
    };
    Kind kind = Kind::Unreadable;
    QString storeName; // the store's full name ("downloadedexams_<user>"), empty when none
    QString copyPath;  // the copy that was kept; empty for a failed write
    QString itemName;  // the exam of a recovered attempt or of one not sent
    // A recovered attempt holds essay text typed since its last Save.
    bool unsavedText = false;

    // The account whose store it is; empty for a store of no account (the profile cache).
    QString userId() const;
    // One plain sentence for the user: which list, what happened, where the copy is.
    QString text() const;

    bool operator==(const StoreNotice &) const = default;
};

// Collects what the signed-in user must be told about their stores until a screen tells them,
// once each (the home dashboard does, in a dialog). The log keeps the details.
class StoreNotices final : public QObject
{
    Q_OBJECT

public:
    static StoreNotices &instance();

    // Follows the set-asides and failed writes of local (the application's record store);
    // nullptr stops following.
    void watch(LocalStore *local);
    // Files set aside because the key of the encrypted stores was lost (their new paths).
    void addKeyLost(const QStringList &copyPaths);
    void add(StoreNotice notice);

    bool hasPendingFor(const QString &userId) const;
    // The notices about userId's stores and about stores of no account, in the order they came;
    // they are removed, so each is told once.
    QList<StoreNotice> takeFor(const QString &userId);
    void clear() { m_pending.clear(); }

Q_SIGNALS:
    void added();

private:
    StoreNotices() = default;
    void onSetAside(const QString &storeName, const StoreSetAside &setAside);
    void onWriteFailed(const QString &storeName);

    QList<StoreNotice> m_pending;
    QPointer<LocalStore> m_watched;
};
