#include "incomplete_exam_manager.h"

#include "db_services/app_local_store.h"
#include "db_services/db_services.h"
#include "db_services/store_notices.h"
#include "utils/objective_score.h"

#include "class_services/taken_exam.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcServices, "tundro.services")

// Files one attempt; the reason when it cannot.
QString moveAttempt(const QString &key, TakenExam attempt)
{
    attempt.submittedAt = DateTime::now().toLocal();
    // Scored as the runner scores a finished attempt.
    attempt.score = objectiveScore(attempt.answers);

    DbTakenexamService taken;
    if (!taken.isOpen()) {
        return QStringLiteral("the taken-exams store is not open");
    }
    Store *pending = lookupUserStore<TakenExam>(UserStore::PendingObjSubmissions);
    if (!pending) {
        return QStringLiteral("the pending-submissions store is not open");
    }
    Store *inProgress = lookupUserStore<TakenExam>(UserStore::PendingFullSubmissions);
    if (!inProgress) {
        return QStringLiteral("the in-progress store is not open");
    }

    taken.add(key, attempt);
    // An attempt cut short by a crash must still be able to reach the teacher: file it where
    // the pending-submissions page offers it for sending, saying why it is there.
    if (!pending->containsKey(StoreKey(key))) {
        attempt.lastError = IncompleteExamManager::recoveredText();
        pending->put(StoreKey(key), StoreValue::fromRecord<TakenExam>(attempt));
    }
    inProgress->deleteKey(StoreKey(key));

    StoreNotice notice;
    notice.kind = StoreNotice::Kind::Recovered;
    notice.storeName = currentStoreName(UserStore::TakenExams);
    notice.itemName = attempt.examName;
    StoreNotices::instance().add(std::move(notice));
    return QString();
}

} // namespace

QString IncompleteExamManager::recoveredText()
{
    return QStringLiteral(
        "The application closed during the exam; this attempt was kept and can be sent.");
}

QCoro::Task<> IncompleteExamManager::autoSubmitAllIncompleteExams()
{
    Store *inProgress = lookupUserStore<TakenExam>(UserStore::PendingFullSubmissions);
    if (!inProgress) {
        qCWarning(lcServices).noquote() << "Error checking incomplete exams: the in-progress store "
                                           "is not open";
        co_return;
    }
    const QList<StoreKey> keys = inProgress->keys();
    for (const StoreKey &key : keys) {
        const StoreValue value = inProgress->get(key);
        const TakenExam *attempt = value.recordPtr<TakenExam>();
        if (!attempt || attempt->submittedAt) {
            continue;
        }
        qCInfo(lcServices).noquote() << "🚨 Auto-submitting incomplete exam: " + attempt->examName;
        const QString failure = moveAttempt(key.toString(), *attempt);
        if (failure.isEmpty()) {
            qCInfo(lcServices).noquote() << "✅ Auto-submitted: " + attempt->examName;
        } else {
            qCWarning(lcServices).noquote()
                << "❌ Failed to auto-submit " + attempt->examName + ": " + failure;
        }
    }
    co_return;
}
