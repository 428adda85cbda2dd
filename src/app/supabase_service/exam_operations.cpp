#include "supabase_service/exam_operations.h"

#include "class_services/record_kinds.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"
#include "supabase_service/operation_support.h"
#include "supabase_service/send_progress.h"
#include "supabase_service/user_stores.h"

#include "class_services/map_fields.h"
#include "class_services/record_time.h"
#include "constants/user_stats.h"

#include "backend/query.h"
#include "core/running_work.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

#include <exception>
#include <optional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

using namespace OperationSupport;

namespace {

const QString kNotSignedIn = u"User not authenticated."_s;
const QString kAlreadySubmitted = u"You have already submitted this exam."_s;
const QString kUploadedNotKept =
    u"The exam is online under the codes shown, but this computer could not save its copy. "
    "Note the codes: Uploaded Exams shows them too."_s;

QString utcIso(const DateTime &time)
{
    return RecordTime::isoText(RecordTime::toUtc(time));
}

// Exam ids with a submission under way; a second submission of one of them is refused.
QSet<QString> &submissionsInFlight()
{
    static QSet<QString> ids;
    return ids;
}

// Files the attempt in the account's failed-submissions store with the error's text, unless an
// attempt for the exam is there already. True when the store holds the attempt afterwards.
QCoro::Task<bool> fileForRetry(AccountStores stores, TakenExam attempt, QString lastError)
{
    const QString examId = attempt.examId.value_or(QString());
    try {
        Store *pending = co_await stores.open<TakenExam>(UserStore::PendingObjSubmissions);
        if (pending->containsKey(examId)) {
            qCInfo(lcSupabaseService)
                << "ℹ️ Exam already in fallback storage, skipping duplicate save";
            co_return true;
        }
        attempt.lastError = lastError;
        throwIfFailed(co_await pending->put(examId, StoreValue::fromRecord(attempt)));
        qCInfo(lcSupabaseService) << "💾 Exam saved to fallback storage for retry";
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcSupabaseService) << "⚠️ Fallback storage failed:" << e.what();
    }
    co_return false;
}

// Whether the account's in-progress store still holds an attempt for the exam.
QCoro::Task<bool> isInProgress(AccountStores stores, QString examId)
{
    try {
        Store *inProgress = co_await stores.open<TakenExam>(UserStore::PendingFullSubmissions);
        co_return inProgress->containsKey(examId);
    } catch (const std::exception &e) {
        qCWarning(lcSupabaseService) << "The in-progress store cannot be read:" << e.what();
    }
    co_return false;
}

// What became of an attempt that could not be filed for retry.
QCoro::Task<QString> unfiledAttemptText(AccountStores stores, QString examId)
{
    const bool kept = co_await isInProgress(std::move(stores), std::move(examId));
    co_return kept
        ? u"The attempt was not sent and stays on this computer in the in-progress list."_s
        : u"The attempt was not sent and could not be saved on this computer."_s;
}

// The downloaded copy goes once the server holds the attempt. The attempt's own copies (in
// progress, failed submissions) are the caller's to file and let go: they leave only once the
// taken exams hold the attempt on disk.
QCoro::Task<void> cleanUpAfterSubmission(AccountStores stores, QString examId)
{
    try {
        Store *downloaded = co_await stores.open<Exam>(UserStore::DownloadedExams);
        throwIfFailed(co_await downloaded->deleteKey(examId));
        qCInfo(lcSupabaseService) << "🧹 Local storage cleanup complete";
    } catch (const std::exception &e) {
        qCWarning(lcSupabaseService) << "⚠️ Cleanup warning:" << e.what();
    }
}

// Puts exam into the account's made exams under its name; false (logged) when it cannot.
QCoro::Task<bool> keepMadeExam(AccountStores stores, Exam exam)
{
    try {
        Store *made = co_await stores.open<Exam>(UserStore::Exams);
        throwIfFailed(co_await made->put(exam.name, StoreValue::fromRecord(exam)));
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcSupabaseService) << "The exam" << exam.name << "could not be kept:" << e.what();
    }
    co_return false;
}

// Whether the server answered an upload with a refusal: nothing of it went online.
bool uploadSurelyRefused(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &e) {
        return e.error().isQuery() && !answerMayBeLost(e.error());
    } catch (...) {
    }
    return false;
}

// Scores the server worked out for submissions stored in this run, by account and exam, until
// the caller that files the attempt takes them.
QHash<QString, qint64> &storedScores()
{
    static QHash<QString, qint64> scores;
    return scores;
}

// Submissions reported done in this run that an earlier send had stored, by account and exam,
// until the caller that files the attempt asks.
QSet<QString> &sentEarlier()
{
    static QSet<QString> keys;
    return keys;
}

QString scoreKey(const QString &userId, const QString &examId)
{
    return userId + u'/' + examId;
}

// The namespace of the attempts' write identities (name-based, RFC 4122 version 5).
const QUuid kAttemptWrites{u"3a125e40-0dba-4d99-b100-35048e002adf"_s};

// The students' exam submissions: a look-up reads the row's write identity and score.
const SubmissionTable kExamSubmissions{u"submissions"_s, u"exam_id"_s, u"write_id,score"_s};

// The score that the server worked out for the row it stored, when its answer carries one.
std::optional<qint64> storedScore(const QJsonValue &answer)
{
    const QJsonArray rows = answer.toArray();
    const QJsonValue row =
        answer.isArray() ? (rows.isEmpty() ? QJsonValue() : rows.first()) : answer;
    const QJsonValue score = row.toObject().value(u"score"_s);
    if (!score.isDouble()) {
        return std::nullopt;
    }
    return qint64(score.toDouble());
}

} // namespace

void throwIfFailed(const StoreResult &result)
{
    if (!result) {
        throw std::runtime_error(result.error.toStdString());
    }
}

QVariantMap examToJson(const Exam &exam, const QString &createdBy)
{
    QVariantList questions;
    for (const Question &q : exam.questions) {
        questions.append(q.toMap());
    }
    return QVariantMap{
        {u"name"_s, exam.name},
        {u"duration"_s, exam.duration},
        {u"start_date"_s, utcIso(exam.startDate)},
        {u"pin"_s, exam.pin},
        {u"type"_s, exam.type},
        {u"shuffle"_s, exam.shuffle},
        {u"has_essay"_s, exam.hasEssay},
        {u"essay"_s, exam.essay ? QVariant(exam.essay->toMap()) : MapFields::null()},
        {u"questions"_s, questions},
        {u"created_by"_s, createdBy},
        {u"access_key"_s, exam.accessKey},
        {u"access_password"_s, exam.accessPassword},
        {u"latest_time"_s, utcIso(exam.latestTime)},
        {u"revoked"_s, exam.revoked},
        {u"enable_face_monitor"_s, exam.enableFaceMonitor},
        {u"obj_result"_s, utcIso(exam.objResult)},
    };
}

Exam examFromJson(const QVariantMap &row)
{
    using namespace MapFields;
    Exam exam;
    exam.name = text(row, u"name"_s);
    exam.duration = integer(row, u"duration"_s);
    exam.createdAt = RecordTime::localFromIso(row.value(u"created_at"_s), u"created_at"_s);
    exam.startDate = RecordTime::localFromIso(row.value(u"start_date"_s), u"start_date"_s);
    exam.pin = text(row, u"pin"_s);
    exam.questions =
        records<Question>(list(row, u"questions"_s), u"questions"_s, Question::fromMap);
    exam.isComplete = false;
    exam.latestTime = RecordTime::localFromIso(row.value(u"latest_time"_s), u"latest_time"_s);
    exam.type = ExamOrigin::downloaded;
    exam.shuffle = boolean(row, u"shuffle"_s);
    exam.hasEssay = boolean(row, u"has_essay"_s);
    if (const auto essay = optionalMap(row, u"essay"_s)) {
        exam.essay = Essay::fromMap(*essay);
    }
    exam.accessKey = text(row, u"access_key"_s);
    exam.accessPassword = text(row, u"access_password"_s);
    exam.revoked = boolean(row, u"revoked"_s);
    exam.id = optionalText(row, u"id"_s);
    exam.objResult = RecordTime::localFromIso(row.value(u"obj_result"_s), u"obj_result"_s);
    exam.enableFaceMonitor = optionalBoolean(row, u"enable_face_monitor"_s).value_or(false);
    return exam;
}

QVariantMap submissionRow(const TakenExam &attempt, const QString &studentId, const QString &userId)
{
    using MapFields::null;
    QVariantList answers;
    for (const Answer &a : attempt.answers) {
        answers.append(a.toMap());
    }
    const auto mapOrNull = [](const auto &value) {
        return value ? QVariant(value->toMap()) : null();
    };
    return QVariantMap{
        {u"marked_essay"_s, null()},
        {u"exam_id"_s, attempt.examId.value_or(QString())},
        {u"student_id"_s, studentId},
        {u"student_name"_s, attempt.studentName},
        {u"answers"_s, answers},
        {u"essay_answers"_s, mapOrNull(attempt.essayAnswers)},
        {u"score"_s, attempt.score},
        {u"daytaken"_s, RecordTime::isoText(attempt.daytaken)},
        {u"obj_result"_s, RecordTime::isoText(attempt.objResult)},
        {u"obj_suspicion"_s, mapOrNull(attempt.objSuspicion)},
        {u"essay_suspicion"_s, mapOrNull(attempt.essaySuspicion)},
        {u"face_monitor_used"_s, attempt.faceMonitorUsed},
        // The finish time carries its UTC offset: the backend checks it against its clock.
        {u"submitted_at"_s, attempt.submittedAt
                                ? QVariant(RecordTime::isoTextWithOffset(*attempt.submittedAt))
                                : null()},
        {u"obj_face_suspicion"_s, mapOrNull(attempt.objFaceSuspicion)},
        {u"essay_face_suspicion"_s, mapOrNull(attempt.essayFaceSuspicion)},
        {u"submitted_by"_s, userId},
        {u"marked_by_teacher"_s, false},
        {u"essay_is_marked"_s, false},
        {u"write_id"_s, attemptWriteId(attempt, userId)},
    };
}

QString attemptWriteId(const TakenExam &attempt, const QString &userId)
{
    // The attempt is told apart by when it began, to the microsecond, as every copy of it
    // keeps.
    const QString name = userId + u'/' + attempt.examId.value_or(QString()) + u'/' +
                         RecordTime::isoText(attempt.daytaken);
    return QUuid::createUuidV5(kAttemptWrites, name).toString(QUuid::WithoutBraces);
}

QCoro::Task<OperationResult<>> uploadExam(Exam exam)
{
    using Result = OperationResult<>;
    // The application waits for the upload before it ends.
    const RunningWork::Job running = RunningWork::instance().start(u"an upload of "_s + exam.name);
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account) {
        co_return Result::failure(kNotSignedIn);
    }
    if (exam.accessKey.isEmpty() || exam.accessPassword.isEmpty()) {
        co_return Result::failure(u"Access key and password must be set before upload."_s);
    }
    // The exam goes out under these codes: a new upload, whatever the exam held before.
    exam.id.reset();
    // Kept with its codes before they go out, so that after a crash this computer can ask the
    // server whether the upload got there (uploadUnderWay).
    const QString name = exam.name;
    QCoro::Task<bool> keepingCodes = keepMadeExam(account->stores, exam);
    co_await std::move(keepingCodes);

    std::exception_ptr error;
    try {
        account->requireStillSignedIn();
        const QJsonObject row = QJsonObject::fromVariantMap(examToJson(exam, account->userId));
        // Only the id comes back: the exam itself is what was sent.
        const Query insert = SendProgress::reporting(
            Query::from(u"exams"_s).insert(row).select(u"id"_s).single(), exam.accessKey);
        QCoro::Task<SentWrite> sending = sendWrite(
            appBackendClient(), insert, account->userId,
            [name, key = exam.accessKey, password = exam.accessPassword, userId = account->userId] {
                return findUpload(u"exams"_s, name, key, password, userId);
            });
        const SentWrite sent = co_await std::move(sending);
        if (sent.kind == SentWrite::Kind::Another) {
            throw BackendException(BackendError::query(
                409, u"23505"_s, u"exams: another exam of yours has this access key"_s));
        }
        const QJsonValue id = sent.row.toObject().value(u"id"_s);
        if (!id.isString()) {
            throw BackendException(BackendError::type(u"The exam's id is not text"_s));
        }
        exam.id = id.toString();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCWarning(lcSupabaseService).noquote() << "Exam upload failed:" << describe(error);
        if (uploadSurelyRefused(error)) {
            // The server answered: nothing went online, and the codes are no longer promised.
            Exam unsent = exam;
            unsent.accessKey.clear();
            unsent.accessPassword.clear();
            QCoro::Task<bool> keepingUnsent = keepMadeExam(account->stores, unsent);
            co_await std::move(keepingUnsent);
        }
        co_return Result::failure(accountChangedText(error).value_or(
            mapSupabaseError(error, u"Unexpected error during upload."_s)));
    }
    // The exam is published under its codes from here on, whatever happens on this computer.
    Result result = Result::ok(u"Exam uploaded successfully"_s);
    try {
        // The uploader's own store, also when another account has signed in meanwhile.
        Store *made = co_await account->stores.open<Exam>(UserStore::Exams);
        throwIfFailed(co_await made->put(exam.name, StoreValue::fromRecord(exam)));
    } catch (const std::exception &e) {
        qCWarning(lcSupabaseService)
            << "Exam uploaded, but keeping it on this computer failed:" << e.what();
        result.warning = kUploadedNotKept;
    }
    co_return result;
}

bool uploadUnderWay(const Exam &exam)
{
    return !exam.accessKey.isEmpty() && !exam.id;
}

QCoro::Task<UploadCheck> checkUploadUnderWay(Exam exam)
{
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account || !uploadUnderWay(exam)) {
        co_return UploadCheck::Unknown;
    }
    QCoro::Task<FoundWrite> asking =
        findUpload(u"exams"_s, exam.name, exam.accessKey, exam.accessPassword, account->userId);
    const FoundWrite found = co_await std::move(asking);
    if (found.kind == FoundWrite::Kind::Unknown) {
        co_return UploadCheck::Unknown;
    }
    if (found.kind != FoundWrite::Kind::Ours) {
        co_return UploadCheck::NotOnline;
    }
    qCInfo(lcSupabaseService).noquote()
        << "The upload of" << exam.name << "got there before this computer learnt it";
    exam.id = found.row.toObject().value(u"id"_s).toString();
    QCoro::Task<bool> keeping = keepMadeExam(account->stores, exam);
    co_await std::move(keeping);
    co_return UploadCheck::Online;
}

QCoro::Task<OperationResult<Exam>> fetchExamByAccessKey(QString accessKey, QString accessPassword)
{
    using Result = OperationResult<Exam>;
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account) {
        co_return Result::failure(kNotSignedIn);
    }
    try {
        // The key and password are compared on the server, which also leaves out revoked
        // exams and exams that have started.
        QJsonObject args;
        args.insert(u"access_key"_s, accessKey);
        args.insert(u"access_password"_s, accessPassword);
        const Query query = Query::rpc(u"get_exam_by_access_key"_s, args).single();
        const QueryResult fetched = co_await appBackendClient()->execute(query);
        const QVariantMap row = objectToMap(fetched.valueOrThrow().data, u"The exam row"_s);
        // The exam is handed to whoever stores it now: never to another account's screen.
        account->requireStillSignedIn();
        Exam exam = examFromJson(row);
        exam.id = MapFields::text(row, u"id"_s);

        Store *downloaded = co_await account->stores.open<Exam>(UserStore::DownloadedExams);
        bool have = downloaded->containsKey(*exam.id);
        if (!have) {
            Store *taken = co_await account->stores.open<TakenExam>(UserStore::TakenExams);
            have = taken->containsKey(*exam.id);
        }
        if (have) {
            co_return Result::failure(u"You already have this exam"_s);
        }
        co_return Result::ok(u"Exam fetched successfully"_s, std::move(exam));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcSupabaseService).noquote() << "Error fetching exam:" << describe(error);
        co_return Result::failure(accountChangedText(error).value_or(
            mapSupabaseError(error, u"Unexpected error while fetching exam."_s)));
    }
}

QCoro::Task<OperationResult<>> submitTakenExam(TakenExam attempt)
{
    using Result = OperationResult<>;
    // Everything below works for this account and in its stores, whoever signs in meanwhile.
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account) {
        co_return Result::failure(kNotSignedIn);
    }
    const QString examId = attempt.examId.value_or(QString());
    if (examId.isEmpty()) {
        co_return Result::failure(u"Exam ID is missing."_s);
    }
    if (submissionsInFlight().contains(examId)) {
        co_return Result::failure(u"This exam is already being submitted. Please wait."_s);
    }
    const InFlightGuard guard(submissionsInFlight(), examId);

    const QString writeId = attemptWriteId(attempt, account->userId);
    std::exception_ptr failure;
    std::optional<qint64> serverScore;
    try {
        qCInfo(lcSupabaseService).noquote()
            << "🔍 Checking for existing submission for exam:" << examId;
        QCoro::Task<FoundWrite> asking =
            findSubmission(kExamSubmissions, examId, account->userId, writeId);
        const FoundWrite existing = co_await std::move(asking);
        if (existing.kind == FoundWrite::Kind::Unknown) {
            throw BackendException(existing.failure.value_or(
                BackendError::socket(u"The submission could not be looked up"_s)));
        }
        account->requireStillSignedIn();
        if (existing.kind == FoundWrite::Kind::Another) {
            qCInfo(lcSupabaseService) << "⚠️ Duplicate submission detected";
            co_return Result::failure(kAlreadySubmitted);
        }
        if (existing.kind == FoundWrite::Kind::Ours) {
            // An earlier send of this attempt is stored; its answer was lost.
            qCInfo(lcSupabaseService) << "The attempt is on the server already";
            sentEarlier().insert(scoreKey(account->userId, examId));
        } else {
            qCInfo(lcSupabaseService) << "✅ Verifying exam exists on server";
            QCoro::Task<bool> asked = submittedItemExists(u"exam_exists"_s, u"exam_id"_s, examId);
            const bool found = co_await std::move(asked);
            if (!found) {
                qCInfo(lcSupabaseService) << "❌ Exam not found on server";
                co_return Result::failure(
                    u"The exam you are trying to submit does not exist on the server."_s);
            }

            account->requireStillSignedIn();
            const QJsonObject row = QJsonObject::fromVariantMap(
                submissionRow(attempt, account->studentId, account->userId));
            qCInfo(lcSupabaseService) << "📤 Submitting exam to server";
            QCoro::Task<SentWrite> sending =
                sendSubmission(kExamSubmissions, row, examId, account->userId, writeId, u"score"_s);
            const SentWrite sent = co_await std::move(sending);
            if (sent.kind == SentWrite::Kind::Another) {
                qCInfo(lcSupabaseService) << "⚠️ Duplicate submission detected";
                co_return Result::failure(kAlreadySubmitted);
            }
            serverScore = storedScore(sent.row);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        qCWarning(lcSupabaseService).noquote() << "❌ Submission failed:" << describe(failure);
        // A row of the student's is there, and whose it is could not be read: nothing to retry.
        if (isUniqueViolation(failure)) {
            co_return Result::failure(kAlreadySubmitted);
        }
        const std::optional<QString> signedOut = accountChangedText(failure);
        const bool filed = co_await fileForRetry(
            account->stores, attempt,
            signedOut.value_or(mapSupabaseError(failure, u"Unexpected error"_s)));
        if (filed) {
            co_return Result::failure(
                signedOut ? *signedOut + u" Submission saved for retry."_s
                          : mapSupabaseError(failure,
                                             u"Unexpected error. Submission saved for retry."_s));
        }
        const QString what = co_await unfiledAttemptText(account->stores, examId);
        co_return Result::failure(
            signedOut.value_or(mapSupabaseError(failure, u"Unexpected error."_s)) + u' ' + what);
    }

    qCInfo(lcSupabaseService) << "✅ Submission successful, cleaning up local storage";
    if (serverScore) {
        storedScores().insert(scoreKey(account->userId, examId), *serverScore);
    }
    co_await cleanUpAfterSubmission(account->stores, examId);
    co_return Result::ok(u"Submission successful"_s);
}

QCoro::Task<OperationResult<qint64>> fetchSubmittedScore(QString examId)
{
    using Result = OperationResult<qint64>;
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account) {
        co_return Result::failure(kNotSignedIn);
    }
    try {
        const std::optional<QJsonValue> score = co_await ownSubmissionColumn(
            *account, u"submissions"_s, u"exam_id"_s, examId, u"score"_s);
        if (!score) {
            co_return Result::failure(u"No submission of this exam is on the server."_s);
        }
        if (!score->isDouble()) {
            throw BackendException(BackendError::type(u"The submission's score is not a number"_s));
        }
        co_return Result::ok(u"Submission found"_s, qint64(score->toDouble()));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcSupabaseService).noquote()
            << "Reading the submission's score failed:" << describe(error);
        co_return Result::failure(
            accountChangedText(error).value_or(mapSupabaseError(error, u"Unexpected error"_s)));
    }
}

std::optional<qint64> takeStoredScore(const QString &userId, const QString &examId)
{
    const auto found = storedScores().constFind(scoreKey(userId, examId));
    if (found == storedScores().cend()) {
        return std::nullopt;
    }
    const qint64 score = *found;
    storedScores().erase(found);
    return score;
}

bool takeSentEarlier(const QString &userId, const QString &examId)
{
    return sentEarlier().remove(scoreKey(userId, examId));
}

bool attemptIsOnServer(const OperationResult<> &result)
{
    return result.success || result.message == kAlreadySubmitted;
}
