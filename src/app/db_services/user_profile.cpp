#include "user_profile.h"

#include "db_services/app_local_store.h"
#include "db_services/db_logging.h"
#include "db_services/db_services.h"
#include "db_services/store_key.h"
#include "db_services/store_notices.h"
#include "db_services/user_row_source.h"

#include "constants/secure_cipher.h"
#include "constants/store_names.h"
#include "constants/store_paths.h"
#include "constants/user_stats.h"

namespace {

void noteSetAside(const StoreOpenResult &opened, OpenBoxesResult &result)
{
    if (opened.setAside) {
        qCWarning(lcDbServices) << "Store" << opened.store->name()
                                << "could not be read and was moved to" << opened.setAside->path
                                << ":" << opened.setAside->reason;
        result.setAsideFiles << opened.setAside->path;
    }
}

QCoro::Task<OpenBoxesResult> openBoxesOf(QString userId);

BoxesOpening &lastOpening()
{
    static BoxesOpening opening;
    return opening;
}

void noteOpenFailure(const StoreOpenResult &opened, const QString &name, OpenBoxesResult &result)
{
    result.error = QStringLiteral("Cannot open the store %1: %2").arg(name, opened.error);
    result.inUseElsewhere = opened.inUseElsewhere;
}

LocalStore *localStoreOrFail(OpenBoxesResult &result)
{
    LocalStore *local = appLocalStore();
    if (!local) {
        result.error = QStringLiteral("The local store has not been set up.");
    }
    return local;
}

// Opens one store under its current name; on failure records the error in result. The caller
// awaits at once, so result outlives the call.
template<class T>
QCoro::Task<bool> openOne(UserStore store, std::optional<StoreCipher> cipher,
                          OpenBoxesResult &result)
{
    LocalStore *local = localStoreOrFail(result);
    if (!local) {
        co_return false;
    }
    const QString name = currentStoreName(store);
    const StoreOpenResult opened = co_await local->open<T>(name, std::move(cipher));
    if (!opened) {
        noteOpenFailure(opened, name, result);
        co_return false;
    }
    noteSetAside(opened, result);
    co_return true;
}

QCoro::Task<bool> openUntypedOne(UserStore store, OpenBoxesResult &result)
{
    LocalStore *local = localStoreOrFail(result);
    if (!local) {
        co_return false;
    }
    const QString name = currentStoreName(store);
    const StoreOpenResult opened = co_await local->openUntyped(name);
    if (!opened) {
        noteOpenFailure(opened, name, result);
        co_return false;
    }
    noteSetAside(opened, result);
    co_return true;
}

} // namespace

QCoro::Task<OpenBoxesResult> setProfile(std::optional<QVariantMap> profileRow, QString userId)
{
    if (const QString refused = checkUserId(userId); !refused.isEmpty()) {
        qCWarning(lcDbServices).noquote() << "setProfile refused:" << refused;
        co_return OpenBoxesResult{refused, {}};
    }
    QCoro::Task<OpenBoxesResult> opening = openBoxes(userId);
    const QString rowError = profileRow ? setProfileRow(*profileRow) : QString();
    OpenBoxesResult opened = co_await std::move(opening);
    if (opened.ok() && !rowError.isEmpty()) {
        opened.error = rowError;
    }
    co_return opened;
}

QString setProfileRow(const QVariantMap &profileRow)
{
    QString rowError;
    if (std::optional<UserStats> stats = userStatsFromRow(profileRow, &rowError)) {
        setCurrentUserStats(std::move(*stats));
    }
    return rowError;
}

QCoro::Task<OpenBoxesResult> openBoxes(QString userId)
{
    QCoro::Task<OpenBoxesResult> opening = openBoxesOf(userId);
    OpenBoxesResult result = co_await std::move(opening);
    BoxesOpening &last = lastOpening();
    ++last.count;
    last.userId = userId;
    last.inUseElsewhere = result.inUseElsewhere;
    co_return result;
}

void closeBoxes(const QString &userId)
{
    LocalStore *local = appLocalStore();
    if (!local || !checkUserId(userId).isEmpty()) {
        return;
    }
    for (const UserStore store : allUserStores) {
        local->close(userStoreName(store, userId));
    }
    qCInfo(lcDbServices).noquote() << "Closed the boxes of user: " + userId;
}

const BoxesOpening &lastBoxesOpening()
{
    return lastOpening();
}

namespace {

QCoro::Task<OpenBoxesResult> openBoxesOf(QString userId)
{
    OpenBoxesResult result;
    qCInfo(lcDbServices).noquote() << "Opening boxes for user: " + userId;
    if (const QString refused = checkUserId(userId); !refused.isEmpty()) {
        result.error = refused;
        co_return result;
    }
    if (!appLocalStore()) {
        result.error = QStringLiteral("The local store has not been set up.");
        co_return result;
    }
    const QString directory = hiddenstorepath();
    if (directory.isEmpty()) {
        result.error = QStringLiteral("The store folder has not been set.");
        co_return result;
    }
    setCurrentStoreUser(userId);

    const StoreKeyOutcome key = co_await initializeEncryptedStoreKey(directory);
    result.setAsideFiles << key.setAsideFiles;
    StoreNotices::instance().addKeyLost(key.setAsideFiles);
    if (!key.ok()) {
        result.error = key.error;
        co_return result;
    }

    OpenBoxesResult encrypted = co_await openEncryptedBoxes();
    result.setAsideFiles << encrypted.setAsideFiles;
    if (!encrypted.ok()) {
        result.error = encrypted.error;
        result.inUseElsewhere = encrypted.inUseElsewhere;
        co_return result;
    }

    const bool plainOpen =
        co_await openOne<Exam>(UserStore::Exams, std::nullopt, result) &&
        co_await openOne<TakenExam>(UserStore::TakenExams, std::nullopt, result) &&
        co_await openOne<Assignment>(UserStore::Assignments, std::nullopt, result) &&
        co_await openOne<AnsweredAssignment>(UserStore::DAssignments, std::nullopt, result) &&
        co_await openOne<AnsweredAssignment>(UserStore::TakenAssignments, std::nullopt, result) &&
        co_await openOne<Assignment>(UserStore::PracticeAssignments, std::nullopt, result) &&
        co_await openUntypedOne(UserStore::PracticeAttempts, result) &&
        co_await openOne<RecycledExam>(UserStore::RecycleExamBin, std::nullopt, result) &&
        co_await openOne<RecycledAssignment>(UserStore::RecycleAssignmentBin, std::nullopt, result);
    if (!plainOpen) {
        co_return result;
    }
    RecycleBinManager::cleanupOld();
    co_return result;
}

} // namespace

QCoro::Task<OpenBoxesResult> openEncryptedBoxes()
{
    OpenBoxesResult result;
    const std::optional<StoreCipher> &cipher = secureCipher();
    if (!cipher) {
        result.error = QStringLiteral("The store key has not been loaded.");
        co_return result;
    }
    const bool open =
        co_await openOne<TakenExam>(UserStore::PendingObjSubmissions, cipher, result) &&
        co_await openOne<TakenExam>(UserStore::PendingFullSubmissions, cipher, result) &&
        co_await openOne<Exam>(UserStore::DownloadedExams, cipher, result);
    Q_UNUSED(open);
    co_return result;
}
