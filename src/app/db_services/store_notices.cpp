/*
 * Collects problems with local stores as notices and holds them until they are taken for a user.
 * Signals of the watched LocalStore and calls to addKeyLost() become notices, which pass through
 * add(), where repeats are dropped and added() is emitted. takeFor() then removes and returns
 * those meant for one user, judged by the user id inside the store name. A notice builds its
 * wording only when text() is called.
 */
#include "store_notices.h"

#include "db_services/db_logging.h"

#include "constants/store_names.h"
#include "local_store/local_store.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The base name of a user's store that storeName belongs to (the longest that fits), or empty.
QString userStoreBase(const QString &storeName)
{
    // The underscore is part of the match: with a base "exams", the name "exams_42" fits but
    // "exams2_42" does not. Taking the longest fit makes the result independent of the order of
    // allUserStores when one base begins with another.
    QString best;
    for (const UserStore store : allUserStores) {
        const QString base = storeBaseName(store);
        if (storeName.startsWith(base + u'_') && base.size() > best.size()) {
            best = base;
        }
    }
    return best;
}

// What a store holds, as the user knows it ("list of downloaded exams").
QString listName(const QString &storeName)
{
    const QString base = userStoreBase(storeName);
    static const QHash<QString, QString> names{
        {u"pending_obj_submissions"_s, u"exam submissions waiting to be sent"_s},
        {u"pending_full_submissions"_s, u"exams in progress"_s},
        {u"downloadedexams"_s, u"downloaded exams"_s},
        {u"exams"_s, u"exams"_s},
        {u"takenexams"_s, u"taken exams"_s},
        {u"assignments"_s, u"assignments"_s},
        {u"dassignments"_s, u"downloaded assignments"_s},
        {u"takenassignments"_s, u"submitted assignments"_s},
        {u"practiceassignments"_s, u"practices"_s},
        {u"practiceattempts"_s, u"practice attempts"_s},
        {u"recycle_exam_bin"_s, u"exams in the recycle bin"_s},
        {u"recycle_assignment_bin"_s, u"assignments in the recycle bin"_s},
    };
    if (!base.isEmpty()) {
        // A base without an entry in the table is shown as it stands, so a new user store needs a
        // name added above to read well.
        return u"list of "_s + names.value(base, base);
    }
    if (storeName == u"profile_cache") {
        return u"saved profile"_s;
    }
    return storeName;
}

// The store a set-aside file belonged to: its file name up to ".hive".
QString storeOfCopy(const QString &copyPath)
{
    const QString file = QFileInfo(copyPath).fileName();
    // "exams_42.hive" followed by more text gives "exams_42". A name that begins with ".hive", as
    // the key file's does, gives index 0, and a name without it gives -1; both yield an empty
    // store name.
    const qsizetype end = file.indexOf(u".hive"_s);
    return end > 0 ? file.left(end) : QString();
}

} // namespace

QString StoreNotice::userId() const
{
    // For "exams_42" with base "exams" this skips 5 + 1 characters and gives "42". A store that is
    // not a user's gives an empty id, which hasPendingFor() and takeFor() treat as meant for
    // whoever asks.
    const QString base = userStoreBase(storeName);
    return base.isEmpty() ? QString() : storeName.mid(base.size() + 1);
}

QString StoreNotice::text() const
{
    const QString list = listName(storeName);
    const QFileInfo copy(copyPath);
    // Worked out for every kind, though WriteFailed, Recovered and NotSent don't use it, so
    // copyPath may stay empty for those. Values are passed to arg() together because it then
    // replaces in one pass: a "%2" inside a file name stays as it is.
    const QString kept = u"\"%1\" in the folder %2"_s.arg(
        copy.fileName(), QDir::toNativeSeparators(copy.absolutePath()));
    switch (kind) {
    case Kind::Unreadable:
        return u"Your %1 could not be read, so it starts again empty. The unreadable file was "
               "kept as %2."_s.arg(list, kept);
    case Kind::Damaged:
        return u"Part of your %1 was damaged. The entries saved before the damage are still "
               "there, and a copy of the whole file was kept as %2."_s.arg(list, kept);
    case Kind::UndecodableEntries:
        return u"Some entries of your %1 could not be read by this version of Tundro. Everything "
               "else is still there, and a copy of the whole file was kept as %2."_s.arg(list,
                                                                                         kept);
    case Kind::KeyLost:
        // addKeyLost() leaves the store name empty for the key file, which has no list to speak of
        // and gets its own sentence.
        if (storeName.isEmpty()) {
            return u"The key file of an earlier installation was damaged. It was kept as %1."_s.arg(
                kept);
        }
        return u"The key that unlocks your %1 was lost, so it starts again empty. The locked "
               "file was kept as %2."_s.arg(list, kept);
    case Kind::WriteFailed:
        return u"A change to your %1 could not be saved on this computer, perhaps because the "
               "disk is full. What you see now is what is saved."_s.arg(list);
    case Kind::Recovered:
        if (unsavedText) {
            return u"The application closed during your exam \"%1\". Your attempt was kept, with "
                   "the essay text you typed after your last Save: it is under Review Exams, and "
                   "you can send it from Pending Submissions."_s.arg(itemName);
        }
        return u"The application closed during your exam \"%1\". Your attempt was kept: it is "
               "under Review Exams, and you can send it from Pending Submissions."_s.arg(itemName);
    case Kind::NotSent:
        return u"Your exam \"%1\" was finished but has not been sent yet. It is saved on this "
               "computer: send it from Pending Submissions."_s.arg(itemName);
    }
    // Reached only by a kind without a case above; leaving out a default lets the compiler warn
    // when a new kind has no text.
    return QString();
}

StoreNotices &StoreNotices::instance()
{
    static StoreNotices notices;
    return notices;
}

void StoreNotices::watch(LocalStore *local)
{
    // Drops the connections to the earlier store first, so watching the same store twice does not
    // report each problem twice. Passing nullptr just stops watching.
    if (m_watched) {
        disconnect(m_watched, nullptr, this, nullptr);
    }
    m_watched = local;
    if (!local) {
        return;
    }
    connect(local, &LocalStore::fileSetAside, this, &StoreNotices::onSetAside);
    connect(local, &LocalStore::fileWriteFailed, this,
            [this](const QString &storeName) { onWriteFailed(storeName); });
}

void StoreNotices::onSetAside(const QString &storeName, const StoreSetAside &setAside)
{
    StoreNotice notice;
    // The two Kind enums are separate types and are matched by name here. A new StoreSetAside kind
    // needs its own case, or the notice keeps its default kind.
    switch (setAside.kind) {
    case StoreSetAside::Kind::Unreadable:
        notice.kind = StoreNotice::Kind::Unreadable;
        break;
    case StoreSetAside::Kind::Damaged:
        notice.kind = StoreNotice::Kind::Damaged;
        break;
    case StoreSetAside::Kind::UndecodableEntries:
        notice.kind = StoreNotice::Kind::UndecodableEntries;
        break;
    }
    notice.storeName = storeName;
    notice.copyPath = setAside.path;
    add(std::move(notice));
}

void StoreNotices::onWriteFailed(const QString &storeName)
{
    StoreNotice notice;
    notice.kind = StoreNotice::Kind::WriteFailed;
    notice.storeName = storeName;
    add(std::move(notice)); // a full disk fails many writes: the list is named once
}

void StoreNotices::addKeyLost(const QStringList &copyPaths)
{
    // Expects the paths after the move, as StoreKeyOutcome::setAsideFiles holds them, since the
    // notice tells the user where the copy is now.
    for (const QString &path : copyPaths) {
        StoreNotice notice;
        notice.kind = StoreNotice::Kind::KeyLost;
        notice.storeName = storeOfCopy(path); // empty for the key file itself
        notice.copyPath = path;
        add(std::move(notice));
    }
}

void StoreNotices::add(StoreNotice notice)
{
    // Only waiting notices are compared, so the same problem is reported again if it recurs after
    // takeFor() has handed out the first notice.
    if (m_pending.contains(notice)) {
        return;
    }
    // Stored before the signal goes out, so a slot that calls takeFor() directly already finds it.
    m_pending.append(std::move(notice));
    Q_EMIT added();
}

bool StoreNotices::hasPendingFor(const QString &userId) const
{
    // Must use the same ownership test as takeFor(); otherwise this could promise notices that
    // takeFor() does not return.
    return std::any_of(m_pending.cbegin(), m_pending.cend(), [&userId](const StoreNotice &n) {
        const QString owner = n.userId();
        return owner.isEmpty() || owner == userId;
    });
}

QList<StoreNotice> StoreNotices::takeFor(const QString &userId)
{
    QList<StoreNotice> taken;
    QList<StoreNotice> kept;
    for (StoreNotice &notice : m_pending) {
        // Read before the notice is moved from, because the id comes out of its store name. With
        // user "42" asking, notices for "42" and those without an owner are taken, while one for
        // "7" waits for that user; both lists keep their order.
        const QString owner = notice.userId();
        if (owner.isEmpty() || owner == userId) {
            taken.append(std::move(notice));
        } else {
            kept.append(std::move(notice));
        }
    }
    // The loop has moved the notices out of m_pending, so it must be replaced by the kept ones
    // even when nothing was taken.
    m_pending = std::move(kept);
    if (!taken.isEmpty()) {
        qCInfo(lcDbServices) << "Telling the user about" << taken.size() << "store problems";
    }
    return taken;
}
