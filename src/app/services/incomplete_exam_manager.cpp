#include "incomplete_exam_manager.h"

#include "db_services/app_local_store.h"
#include "db_services/db_services.h"
#include "db_services/store_notices.h"
#include "services/attempt_keeper.h"
#include "utils/objective_score.h"

#include "class_services/essay_drafts.h"
#include "class_services/taken_exam.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcServices, "tundro.services")

// The report of the part that was going on when the application ended (the essay part once
// the objective part has handed over, or when the exam has none) says so, beside the figures
// kept up to then; a part without losses gets a report that says only that.
void noteApplicationClosed(TakenExam &attempt)
{
    const bool inEssayPart =
        attempt.essayAnswers && (attempt.submittedAt || attempt.answers.isEmpty());
    std::optional<SuspicionReport> &report =
        inEssayPart ? attempt.essaySuspicion : attempt.objSuspicion;
    if (!report) {
        report = SuspicionReport{};
    }
    const QString closed = SuspicionReport::applicationClosedReason();
    if (!report->suspicionReasons.contains(closed)) {
        report->suspicionReasons.append(closed);
    }
}

// Files one attempt; the reason when it cannot. The attempt leaves the in-progress store only
// once the stores that now hold it have it on disk: should a write fail there (a full disk can
// refuse a large attempt and still take the small removal), it stays for the next sign-in.
QCoro::Task<QString> moveAttempt(QString key, TakenExam attempt)
{
    noteApplicationClosed(attempt);
    attempt.submittedAt = DateTime::now().toLocal();
    // Scored as the runner scores a finished attempt.
    attempt.score = objectiveScore(attempt.answers);
    // The essay text typed since the last Save, as last kept, is the answer that is sent.
    const bool unsavedText = answerEssayDrafts(attempt);

    DbTakenexamService taken;
    if (!taken.isOpen()) {
        co_return QStringLiteral("the taken-exams store is not open");
    }
    QPointer<Store> pending = lookupUserStore<TakenExam>(UserStore::PendingObjSubmissions);
    if (!pending) {
        co_return QStringLiteral("the pending-submissions store is not open");
    }
    QPointer<Store> inProgress = lookupUserStore<TakenExam>(UserStore::PendingFullSubmissions);
    if (!inProgress) {
        co_return QStringLiteral("the in-progress store is not open");
    }

    QCoro::Task<StoreResult> filed = taken.add(key, attempt);
    // An attempt cut short by a crash must still be able to reach the teacher: file it where
    // the pending-submissions page offers it for sending, saying why it is there.
    std::optional<QCoro::Task<StoreResult>> offered;
    if (!pending->containsKey(StoreKey(key))) {
        attempt.lastError = IncompleteExamManager::recoveredText();
        offered = pending->put(StoreKey(key), StoreValue::fromRecord<TakenExam>(attempt));
    }
    const StoreResult filedResult = co_await std::move(filed);
    if (!filedResult) {
        co_return filedResult.error;
    }
    if (offered) {
        const StoreResult offeredResult = co_await std::move(*offered);
        if (!offeredResult) {
            co_return offeredResult.error;
        }
    }
    if (!inProgress) {
        co_return QStringLiteral("the in-progress store was closed");
    }
    auto removing = inProgress->deleteKey(StoreKey(key));
    if (const StoreResult removed = co_await std::move(removing); !removed) {
        co_return removed.error;
    }

    StoreNotice notice;
    notice.kind = StoreNotice::Kind::Recovered;
    notice.storeName = currentStoreName(UserStore::TakenExams);
    notice.itemName = attempt.examName;
    notice.unsavedText = unsavedText;
    StoreNotices::instance().add(std::move(notice));
    co_return QString();
}

// The objective part was finished and handed over (it carries its finish time) and the essay
// part was being answered when the application stopped: no send of it was made, so it has no
// last error.
bool isEssayPartCutOff(const TakenExam &attempt)
{
    return attempt.submittedAt && attempt.essayAnswers && attempt.lastError.isEmpty();
}

// The finished attempts of user that wait to be sent (those recovered now are told as such).
void tellNotSent(const QString &user, const QSet<QString> &recovered)
{
    if (currentStoreUser() != user) {
        return; // another account signed in meanwhile: told at this one's next sign-in
    }
    for (const AttemptKeeper::Pending &waiting : AttemptKeeper::instance().pending()) {
        if (recovered.contains(waiting.key) || !waiting.record.submittedAt) {
            continue;
        }
        StoreNotice notice;
        notice.kind = StoreNotice::Kind::NotSent;
        notice.storeName = waiting.store ? waiting.store->name() : QString();
        notice.itemName = waiting.record.examName;
        StoreNotices::instance().add(std::move(notice));
    }
}

} // namespace

QString IncompleteExamManager::recoveredText()
{
    return QStringLiteral(
        "The application closed during the exam; this attempt was kept and can be sent.");
}

QCoro::Task<> IncompleteExamManager::autoSubmitAllIncompleteExams()
{
    QPointer<Store> inProgress = lookupUserStore<TakenExam>(UserStore::PendingFullSubmissions);
    if (!inProgress) {
        qCWarning(lcServices).noquote() << "Error checking incomplete exams: the in-progress store "
                                           "is not open";
        co_return;
    }
    const QString user = currentStoreUser();
    QSet<QString> recovered;
    const QList<StoreKey> keys = inProgress->keys();
    for (const StoreKey &key : keys) {
        if (!inProgress) {
            co_return; // closed meanwhile (a sign-out): the rest waits for the next sign-in
        }
        const StoreValue value = inProgress->get(key);
        const TakenExam *attempt = value.recordPtr<TakenExam>();
        if (!attempt || (attempt->submittedAt && !isEssayPartCutOff(*attempt))) {
            continue;
        }
        qCInfo(lcServices).noquote() << "🚨 Auto-submitting incomplete exam: " + attempt->examName;
        QCoro::Task<QString> moving = moveAttempt(key.toString(), *attempt);
        const QString failure = co_await std::move(moving);
        if (failure.isEmpty()) {
            recovered.insert(key.toString());
            qCInfo(lcServices).noquote() << "✅ Auto-submitted: " + attempt->examName;
        } else {
            qCWarning(lcServices).noquote()
                << "❌ Failed to auto-submit " + attempt->examName + ": " + failure;
        }
    }
    tellNotSent(user, recovered);
}
