#include "supabase_service/assignment_operations.h"

#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"
#include "supabase_service/operation_support.h"
#include "supabase_service/send_progress.h"
#include "supabase_service/user_stores.h"

#include "class_services/map_fields.h"

#include "backend/query.h"
#include "core/running_work.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <exception>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

using namespace OperationSupport;

namespace {

const QString kNotSignedIn = u"User not authenticated."_s;
const QString kAlreadySubmitted = u"You have already submitted this assignment."_s;
const QString kBeingSubmitted = u"This assignment is already being submitted. Please wait."_s;
const QString kUploadFallback = u"Unexpected error during upload."_s;

// An upload gives up waiting after this long; the row may still be stored afterwards.
constexpr std::chrono::milliseconds kUploadTimeout = 16s;

// Assignment ids with a submission under way; a second submission of one of them is refused.
QSet<QString> &submissionsInFlight()
{
    static QSet<QString> ids;
    return ids;
}

// Why an assignment cannot become a row of its table, or an empty text when it can.
QString uploadRefusal(const Assignment &assignment, bool withDueDate)
{
    if (assignment.accessKey.value_or(QString()).isEmpty() ||
        assignment.accessPassword.value_or(QString()).isEmpty()) {
        return u"Access key and password must be set before upload."_s;
    }
    const bool hasQuestions = assignment.type == u"essay"
                                  ? assignment.essayQuestions.has_value()
                                  : assignment.objectiveQuestions.has_value();
    if (!hasQuestions) {
        return u"The assignment has no questions to upload."_s;
    }
    if (withDueDate && !assignment.dueDate) {
        return u"Set a due date before uploading the assignment."_s;
    }
    return {};
}

QCoro::Task<OperationResult<>> upload(Assignment assignment, QString table, bool withDueDate,
                                      QString successText)
{
    using Result = OperationResult<>;
    // The application waits for the upload before it ends.
    const RunningWork::Job running = RunningWork::instance().start(u"an upload to "_s + table);
    const auto userId = signedInUserId();
    if (!userId) {
        co_return Result::failure(kNotSignedIn);
    }
    if (const QString refusal = uploadRefusal(assignment, withDueDate); !refusal.isEmpty()) {
        co_return Result::failure(refusal);
    }
    // The row carries the marks the questions offer, whatever the local record holds.
    assignment.totalPossibleScore = possibleScore(assignment);
    std::exception_ptr error;
    try {
        const QJsonObject row = QJsonObject::fromVariantMap(assignment.toMap(*userId, withDueDate));
        // Only the id comes back: the assignment itself is what was sent. A lost answer is
        // asked after by the codes, drawn afresh for every upload: the teacher's own row of
        // this assignment under these very codes is this upload.
        const Query insert = SendProgress::reporting(
            Query::from(table).insert(row).select(u"id"_s).single().timeout(kUploadTimeout),
            assignment.accessKey.value_or(QString()));
        QCoro::Task<SentWrite> sending = sendWrite(
            appBackendClient(), insert, *userId,
            [table, name = assignment.name, key = assignment.accessKey.value_or(QString()),
             password = assignment.accessPassword.value_or(QString()),
             userId = *userId] { return findUpload(table, name, key, password, userId); });
        const SentWrite sent = co_await std::move(sending);
        if (sent.kind == SentWrite::Kind::Another) {
            throw BackendException(BackendError::query(
                409, u"23505"_s, table + u": another row of yours has this access key"_s));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCWarning(lcSupabaseService).noquote()
            << "Upload to" << table << "failed:" << describe(error);
        co_return Result::failure(
            accountChangedText(error).value_or(mapSupabaseError(error, kUploadFallback)));
    }
    co_return Result::ok(successText);
}

// The one row that a retrieval procedure returns for a key and password, with its id.
QCoro::Task<Assignment> retrieveByKey(QString procedure, QString accessKey, QString accessPassword,
                                      bool withDueDate)
{
    QJsonObject args;
    args.insert(u"access_key"_s, accessKey);
    args.insert(u"access_password"_s, accessPassword);
    const QueryResult fetched =
        co_await appBackendClient()->execute(Query::rpc(procedure, args).single());
    const QVariantMap row = objectToMap(fetched.valueOrThrow().data, u"The assignment row"_s);
    Assignment assignment = Assignment::fromMap(row, withDueDate);
    assignment.id = MapFields::text(row, u"id"_s);
    co_return assignment;
}

// The students' assignment submissions: a look-up reads the row's write identity.
const SubmissionTable kAssignmentSubmissions{u"assignment_submissions"_s, u"assignment_id"_s,
                                             u"write_id"_s};

// After the row is in: the record as passed in goes to the account's taken-assignments store
// and then leaves its downloaded ones. The submission stands whatever happens here.
QCoro::Task<void> moveToTaken(AccountStores stores, AnsweredAssignment answered)
{
    try {
        Store *taken = co_await stores.open<AnsweredAssignment>(UserStore::TakenAssignments);
        Store *downloaded = co_await stores.open<AnsweredAssignment>(UserStore::DAssignments);
        QCoro::Task<StoreResult> filing =
            fileSentAssignment(taken, downloaded, std::move(answered));
        throwIfFailed(co_await std::move(filing));
        qCInfo(lcSupabaseService) << "🧹 Local assignment storage cleaned up";
    } catch (const std::exception &e) {
        qCWarning(lcSupabaseService)
            << "⚠️ Assignment submitted, but moving it to the taken assignments failed:"
            << e.what();
    }
}

} // namespace

QVariantMap assignmentSubmissionRow(const AnsweredAssignment &answered, const QString &userId,
                                    bool isLate)
{
    QVariantMap row{
        {u"submitted_by"_s, userId},
        {u"assignment_id"_s, answered.assignmentId},
        {u"answered_assignment"_s, answered.toMap()},
        {u"is_marked"_s, false},
        {u"marked_assignment"_s, MapFields::null()},
        {u"islate"_s, isLate},
    };
    if (answered.writeId) {
        row.insert(u"write_id"_s, *answered.writeId);
    }
    return row;
}

QCoro::Task<OperationResult<>> uploadAssignment(Assignment assignment)
{
    return upload(std::move(assignment), u"assignments"_s, true,
                  u"Assignment uploaded successfully"_s);
}

QCoro::Task<OperationResult<>> uploadPractice(Assignment practice)
{
    return upload(std::move(practice), u"practice_assignments"_s, false,
                  u"Assignment uploaded as practice successfully"_s);
}

QCoro::Task<OperationResult<Assignment>> fetchAssignmentByAccessKey(QString accessKey,
                                                                    QString accessPassword)
{
    using Result = OperationResult<Assignment>;
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account) {
        co_return Result::failure(kNotSignedIn);
    }
    try {
        // The key, the password and the due date are checked on the server.
        Assignment assignment = co_await retrieveByKey(u"get_assignment_by_access_key"_s, accessKey,
                                                       accessPassword, true);
        account->requireStillSignedIn();
        const QString id = *assignment.id;

        // A student's copies are kept by assignment id, while being answered and once sent.
        Store *downloaded =
            co_await account->stores.open<AnsweredAssignment>(UserStore::DAssignments);
        bool have = downloaded->containsKey(id);
        if (!have) {
            Store *taken =
                co_await account->stores.open<AnsweredAssignment>(UserStore::TakenAssignments);
            have = taken->containsKey(id);
        }
        if (have) {
            co_return Result::failure(u"You already have this assignment"_s);
        }

        const QueryResult submitted =
            co_await appBackendClient()->execute(Query::from(u"assignment_submissions"_s)
                                                     .select(u"id"_s)
                                                     .eq(u"assignment_id"_s, id)
                                                     .eq(u"submitted_by"_s, account->userId)
                                                     .maybeSingle());
        if (!submitted.valueOrThrow().data.isNull()) {
            co_return Result::failure(u"You have already written this assignment."_s);
        }
        account->requireStillSignedIn();
        co_return Result::ok(u"Assignment fetched successfully"_s, std::move(assignment));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcSupabaseService).noquote() << "Error fetching assignment:" << describe(error);
        co_return Result::failure(accountChangedText(error).value_or(
            mapSupabaseError(error, u"Unexpected error while fetching Assignment."_s)));
    }
}

QCoro::Task<OperationResult<Assignment>> fetchPracticeByAccessKey(QString accessKey,
                                                                  QString accessPassword)
{
    using Result = OperationResult<Assignment>;
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account) {
        co_return Result::failure(kNotSignedIn);
    }
    try {
        Assignment practice = co_await retrieveByKey(u"get_practice_by_access_key"_s, accessKey,
                                                     accessPassword, false);
        account->requireStillSignedIn();
        Store *practices =
            co_await account->stores.open<Assignment>(UserStore::PracticeAssignments);
        if (practices->containsKey(*practice.id)) {
            co_return Result::failure(u"You already have this assignment"_s);
        }
        co_return Result::ok(u"Assignment fetched successfully"_s, std::move(practice));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcSupabaseService).noquote() << "Error fetching practice:" << describe(error);
        co_return Result::failure(accountChangedText(error).value_or(
            mapSupabaseError(error, u"Unexpected error while fetching Practice Assignment."_s)));
    }
}

QCoro::Task<OperationResult<QList<Assignment>>> fetchMyUploadedPractices()
{
    using Result = OperationResult<QList<Assignment>>;
    const auto userId = signedInUserId();
    if (!userId) {
        co_return Result::failure(kNotSignedIn);
    }
    try {
        const QueryResult fetched = co_await appBackendClient()->execute(
            Query::from(u"practice_assignments"_s).select().eq(u"created_by"_s, *userId));
        const QJsonValue rows = fetched.valueOrThrow().data;
        // The list is the starting account's: never shown to whoever signed in meanwhile.
        requireSignedIn(*userId);
        if (!rows.isArray()) {
            throw BackendException(BackendError::type(u"The practices are not a list"_s));
        }
        QList<Assignment> practices;
        for (const QJsonValue &value : rows.toArray()) {
            const QVariantMap row = objectToMap(value, u"A practice row"_s);
            Assignment practice = Assignment::fromMap(row, false);
            practice.id = MapFields::optionalText(row, u"id"_s);
            practices.append(std::move(practice));
        }
        co_return Result::ok(u"Fetched uploaded practices"_s, std::move(practices));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcSupabaseService).noquote()
            << "Error fetching uploaded practices:" << describe(error);
        co_return Result::failure(accountChangedText(error).value_or(
            mapSupabaseError(error, u"Unexpected error while fetching uploaded practices."_s)));
    }
}

QCoro::Task<OperationResult<>> submitAnsweredAssignment(AnsweredAssignment answered, bool isLate)
{
    using Result = OperationResult<>;
    // Everything below works for this account and in its stores, whoever signs in meanwhile.
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account) {
        co_return Result::failure(kNotSignedIn);
    }
    const QString id = answered.assignmentId;
    if (id.isEmpty()) {
        co_return Result::failure(u"Assignment ID is missing."_s);
    }
    if (submissionsInFlight().contains(id)) {
        co_return Result::failure(kBeingSubmitted);
    }
    const InFlightGuard guard(submissionsInFlight(), id);

    // A copy sent without an identity of its own gets one for this send.
    if (!answered.writeId) {
        answered.writeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    const QString writeId = *answered.writeId;
    // The row was stored by an earlier send of this copy, whose answer was lost.
    bool storedEarlier = false;
    try {
        qCInfo(lcSupabaseService).noquote()
            << "🔍 Checking for existing assignment submission:" << id;
        QCoro::Task<FoundWrite> asking =
            findSubmission(kAssignmentSubmissions, id, account->userId, writeId);
        const FoundWrite existing = co_await std::move(asking);
        if (existing.kind == FoundWrite::Kind::Unknown) {
            throw BackendException(existing.failure.value_or(
                BackendError::socket(u"The submission could not be looked up"_s)));
        }
        if (existing.kind == FoundWrite::Kind::Another) {
            qCInfo(lcSupabaseService) << "⚠️ Duplicate assignment submission detected";
            co_return Result::failure(kAlreadySubmitted);
        }
        account->requireStillSignedIn();
        if (existing.kind == FoundWrite::Kind::Ours) {
            // An earlier send of this copy is stored; its answer was lost.
            qCInfo(lcSupabaseService) << "The assignment is on the server already";
            storedEarlier = true;
        } else {
            // Students cannot read the assignment itself; the server answers only whether it
            // exists.
            QCoro::Task<bool> asked =
                submittedItemExists(u"assignment_exists"_s, u"assignment_id"_s, id);
            const bool found = co_await std::move(asked);
            if (!found) {
                co_return Result::failure(u"The assignment does not exist."_s);
            }

            account->requireStillSignedIn();
            // The copy filed on this device keeps when it was sent, as the row does.
            answered.submittedAt = DateTime::now().toLocal();
            // The copy of an assignment without questions holds no answer list (the retrieval
            // keeps none); it is sent with an empty one, as the server expects one per question.
            AnsweredAssignment sent = answered;
            if (sent.type == u"essay") {
                if (!sent.essayAnswers) {
                    sent.essayAnswers.emplace();
                }
            } else if (!sent.objectiveAnswers) {
                sent.objectiveAnswers.emplace();
            }
            const QJsonObject row =
                QJsonObject::fromVariantMap(assignmentSubmissionRow(sent, account->userId, isLate));
            qCInfo(lcSupabaseService) << "📤 Submitting assignment to server";
            QCoro::Task<SentWrite> sending =
                sendSubmission(kAssignmentSubmissions, row, id, account->userId, writeId);
            const SentWrite stored = co_await std::move(sending);
            if (stored.kind == SentWrite::Kind::Another) {
                qCInfo(lcSupabaseService) << "⚠️ Duplicate assignment submission detected";
                co_return Result::failure(kAlreadySubmitted);
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcSupabaseService).noquote()
            << "❌ Assignment submission failed:" << describe(error);
        // A row of the student's is there, and whose it is could not be read.
        if (isUniqueViolation(error)) {
            co_return Result::failure(kAlreadySubmitted);
        }
        co_return Result::failure(accountChangedText(error).value_or(
            mapSupabaseError(error, u"Unexpected error while submitting assignment."_s)));
    }

    qCInfo(lcSupabaseService) << "✅ Assignment submission successful";
    if (storedEarlier) {
        // What was sent is what the server holds: this copy may have been answered on since.
        QCoro::Task<OperationResult<AnsweredAssignment>> asking = fetchSubmittedAssignment(id);
        const OperationResult<AnsweredAssignment> server = co_await std::move(asking);
        if (!server.success || !server.data) {
            qCWarning(lcSupabaseService).noquote()
                << "The copy on the server could not be read; this one stays:" << server.message;
            co_return Result::ok(u"Submission successful"_s);
        }
        answered = *server.data;
        answered.assignmentId = id;
    }
    co_await moveToTaken(account->stores, std::move(answered));
    co_return Result::ok(u"Submission successful"_s);
}

bool assignmentIsOnServer(const OperationResult<> &result)
{
    return result.success || result.message == kAlreadySubmitted;
}

bool assignmentSubmissionUnderWay(const OperationResult<> &result)
{
    return !result.success && result.message == kBeingSubmitted;
}

QCoro::Task<OperationResult<AnsweredAssignment>> fetchSubmittedAssignment(QString assignmentId)
{
    using Result = OperationResult<AnsweredAssignment>;
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    if (!account) {
        co_return Result::failure(kNotSignedIn);
    }
    try {
        const std::optional<QJsonValue> sentCopy =
            co_await ownSubmissionColumn(*account, u"assignment_submissions"_s, u"assignment_id"_s,
                                         assignmentId, u"answered_assignment"_s);
        if (!sentCopy) {
            co_return Result::failure(u"No submission of this assignment is on the server."_s);
        }
        const QVariantMap sent = objectToMap(*sentCopy, u"The submitted assignment"_s);
        AnsweredAssignment copy = AnsweredAssignment::fromMap(sent);
        copy.assignmentId = assignmentId;
        co_return Result::ok(u"Submission found"_s, std::move(copy));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcSupabaseService).noquote()
            << "Reading the submitted assignment failed:" << describe(error);
        co_return Result::failure(accountChangedText(error).value_or(
            mapSupabaseError(error, u"Unexpected error while submitting assignment."_s)));
    }
}

QCoro::Task<StoreResult> fileSentAssignment(QPointer<Store> taken, QPointer<Store> answering,
                                            AnsweredAssignment sent)
{
    const QString id = sent.assignmentId;
    if (!taken || !taken->isOpen()) {
        co_return StoreResult::failure(u"The taken assignments are not open."_s);
    }
    // A copy on the server is sent: nothing is left to send of it, nor to tell its sends by.
    sent.notSent.reset();
    sent.writeId.reset();
    QCoro::Task<StoreResult> filing = taken->put(StoreKey(id), StoreValue::fromRecord(sent));
    const StoreResult filed = co_await std::move(filing);
    if (!filed) {
        co_return filed;
    }
    if (!answering || !answering->isOpen()) {
        co_return StoreResult::failure(u"The downloaded assignments are not open."_s);
    }
    QCoro::Task<StoreResult> removing = answering->deleteKey(StoreKey(id));
    const StoreResult removed = co_await std::move(removing);
    co_return removed;
}
