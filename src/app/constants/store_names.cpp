#include "store_names.h"

namespace {

QString &currentUser()
{
    static QString user;
    return user;
}

constexpr qsizetype maxUserIdLength = 128;

} // namespace

QString storeBaseName(UserStore store)
{
    switch (store) {
    case UserStore::PendingObjSubmissions:
        return QStringLiteral("pending_obj_submissions");
    case UserStore::PendingFullSubmissions:
        return QStringLiteral("pending_full_submissions");
    case UserStore::DownloadedExams:
        return QStringLiteral("downloadedexams");
    case UserStore::Exams:
        return QStringLiteral("exams");
    case UserStore::TakenExams:
        return QStringLiteral("takenexams");
    case UserStore::Assignments:
        return QStringLiteral("assignments");
    case UserStore::DAssignments:
        return QStringLiteral("dassignments");
    case UserStore::TakenAssignments:
        return QStringLiteral("takenassignments");
    case UserStore::PracticeAssignments:
        return QStringLiteral("practiceassignments");
    case UserStore::PracticeAttempts:
        return QStringLiteral("practiceattempts");
    case UserStore::RecycleExamBin:
        return QStringLiteral("recycle_exam_bin");
    case UserStore::RecycleAssignmentBin:
        return QStringLiteral("recycle_assignment_bin");
    }
    Q_UNREACHABLE();
}

bool isEncryptedStore(UserStore store)
{
    return store == UserStore::PendingObjSubmissions ||
           store == UserStore::PendingFullSubmissions || store == UserStore::DownloadedExams;
}

QString userStoreName(UserStore store, const QString &userId)
{
    return storeBaseName(store) + u'_' + userId;
}

QString currentStoreName(UserStore store)
{
    const QString &user = currentUser();
    if (user.isEmpty()) {
        return storeBaseName(store);
    }
    return userStoreName(store, user);
}

void setCurrentStoreUser(const QString &userId)
{
    Q_ASSERT(checkUserId(userId).isEmpty());
    currentUser() = userId;
}

QString currentStoreUser()
{
    return currentUser();
}

QString checkUserId(const QString &userId)
{
    if (userId.isEmpty()) {
        return QStringLiteral("The user identifier is empty.");
    }
    if (userId.size() > maxUserIdLength) {
        return QStringLiteral("The user identifier is longer than %1 characters.")
            .arg(maxUserIdLength);
    }
    for (const QChar c : userId) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'-';
        if (!ok) {
            return QStringLiteral("The user identifier may hold only letters, digits and '-'.");
        }
    }
    return QString();
}
