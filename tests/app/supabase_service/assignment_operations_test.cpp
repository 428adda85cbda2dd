/*
 * Checks uploading, fetching and submitting assignments and practices, and how the local stores
 * follow each result. The first part runs against a fake client whose handler stands in for the
 * server, which makes refusals, time limits and failed inserts repeatable. The second part signs
 * real accounts in to the local backend and reads the rows back over an admin connection. Both
 * install a client as the application's before calling an operation and clear it again. On success
 * a submitted copy moves from the downloaded store to the taken one; on failure it stays where it
 * was.
 */
#include "../class_services/record_samples.h"
#include "backend_test_env.h"
#include "local_user.h"
#include "stalling_proxy.h"

#include "assignments/assignment_lists/retrieve_ass.h"
#include "supabase_service/assignment_operations.h"
#include "supabase_service/backend_access.h"

#include "class_services/record_adapters.h"
#include "constants/secure_cipher.h"
#include "constants/store_names.h"
#include "db_services/app_local_store.h"
#include "local_store/local_store.h"

#include "backend/backend_client_fake.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Texts in failure messages as texts, not as lists of code units.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kPassword = u"Secret-pass-123"_s;
// A wrong password and a passed due date both give this text, so a student cannot tell the two
// cases apart.
const QString kNoAssignment = u"No assignment found for the provided credentials."_s;
const QString kAlreadyHave = u"You already have this assignment"_s;
const QString kAlreadySubmitted = u"You have already submitted this assignment."_s;
const QString kNetwork = u"Network error. Please check your internet connection."_s;

// Takes the first 12 of the 32 hex digits of a random id, so an id starting 3f2a9c0b17de gives
// 3F2A9C0B17DE. Keys have to differ between tests because the server refuses an upload whose key
// is already in use.
QString uniqueKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
}

// The sample's own id is cleared because the server gives the row its id. The sample's access
// password stays, and tests read it from there when they fetch.
Assignment publishable(const QString &key, const DateTime &due)
{
    Assignment a = Samples::essayAssignment();
    a.id.reset();
    a.accessKey = key;
    a.dueDate = due;
    return a;
}

// Far enough ahead that the assignment is not past due, which would make a fetch fail as if it did
// not exist.
DateTime farFuture()
{
    return DateTime::fromLocal(2099, 1, 1, 9, 0, 0).value();
}

AnsweredAssignment answeredFor(const QString &assignmentId)
{
    AnsweredAssignment a = Samples::answeredAssignment();
    a.assignmentId = assignmentId;
    return a;
}

// The copy filed in the taken assignments: the one sent, with the time it was sent.
std::optional<AnsweredAssignment> asFiled(const AnsweredAssignment &sent,
                                          const std::optional<AnsweredAssignment> &filed)
{
    if (!filed || !filed->submittedAt) {
        return std::nullopt;
    }
    // The sending time is set during the submission and cannot be known beforehand, so it is taken
    // over from the filed copy. Every other field still has to equal what was sent. A filed copy
    // without a time gives nullopt, which does not equal it.
    AnsweredAssignment expected = sent;
    expected.submittedAt = filed->submittedAt;
    return expected;
}

// A fake backend with one signed-in student and that student's local stores.
class FakeSignedIn
{
public:
    FakeSignedIn()
    {
        // The order matters: the account must exist before the sign-in, and the sign-in must be
        // done before LocalUser is made, since it takes the id of the current user.
        setAppBackendClient(&m_client);
        m_client.addAccount(u"s@example.org"_s, kPassword);
        EXPECT_TRUE(
            QCoro::waitFor(m_client.signInWithPassword(u"s@example.org"_s, kPassword)).ok());
        m_local = std::make_unique<LocalUser>(m_client.currentUser()->id);
    }
    // The body of a destructor runs before the members go, so the application lets go of m_client
    // while it still exists.
    ~FakeSignedIn() { setAppBackendClient(nullptr); }

    FakeBackendClient m_client;
    std::unique_ptr<LocalUser> m_local;
};

// ---------------------------------------------------------------------------------------------
// Without a server
// ---------------------------------------------------------------------------------------------

using Call = std::function<QString()>;
// Runs the task to its end and keeps only the message, so operations with different result types
// fit the one Call signature.
template<class Task> QString messageOf(Task task)
{
    return QCoro::waitFor(std::move(task)).message;
}

struct RefusalCase
{
    const char *name;
    // Nothing runs when the table is built. The operation starts when the loop calls this, and so
    // meets the sign-in state of that moment.
    Call call;
    QString expected;
};

TEST(AssignmentOperationRefusals, NothingIsAskedWithoutSignInKeysDueDateQuestionsOrId)
{
    FakeBackendClient client;
    int requests = 0;
    // Any query that gets through is counted and answered with an error, so it would show both in
    // the count and in the message.
    client.setHandler([&requests](const Query &) {
        ++requests;
        return QueryResult(BackendError::socket(u"unexpected"_s));
    });
    setAppBackendClient(&client);

    const Assignment good = publishable(u"K"_s, farFuture());
    const QString notSignedIn = u"User not authenticated."_s;
    const RefusalCase signedOut[] = {
        {"uploadAssignment", [&] { return messageOf(uploadAssignment(good)); }, notSignedIn},
        {"uploadPractice", [&] { return messageOf(uploadPractice(Samples::practice())); },
         notSignedIn},
        {"fetchAssignment", [] { return messageOf(fetchAssignmentByAccessKey(u"K"_s, u"P"_s)); },
         notSignedIn},
        {"fetchPractice", [] { return messageOf(fetchPracticeByAccessKey(u"K"_s, u"P"_s)); },
         notSignedIn},
        {"fetchMine", [] { return messageOf(fetchMyUploadedPractices()); }, notSignedIn},
        {"submit",
         [] { return messageOf(submitAnsweredAssignment(Samples::answeredAssignment(), false)); },
         notSignedIn},
    };
    // This loop has to finish before the account below signs in, because the same client serves
    // both tables.
    for (const RefusalCase &c : signedOut) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }

    client.addAccount(u"t@example.org"_s, kPassword);
    ASSERT_TRUE(QCoro::waitFor(client.signInWithPassword(u"t@example.org"_s, kPassword)).ok());
    const QString noKeys = u"Access key and password must be set before upload."_s;
    // Each case works on a fresh copy of the valid assignment with one thing changed, so a refusal
    // can come only from that change and no case affects the next.
    const auto changed = [&good](const std::function<void(Assignment &)> &change) {
        Assignment a = good;
        change(a);
        return a;
    };
    const RefusalCase signedIn[] = {
        {"emptyKey",
         [&] {
             return messageOf(
                 uploadAssignment(changed([](Assignment &a) { a.accessKey = u""_s; })));
         },
         noKeys},
        {"noPassword",
         [&] {
             return messageOf(
                 uploadAssignment(changed([](Assignment &a) { a.accessPassword.reset(); })));
         },
         noKeys},
        {"practiceWithoutKey", [] { return messageOf(uploadPractice(Samples::practice())); },
         noKeys},
        {"noDueDate",
         [&] {
             return messageOf(uploadAssignment(changed([](Assignment &a) { a.dueDate.reset(); })));
         },
         u"Set a due date before uploading the assignment."_s},
        {"noQuestionsOfItsType",
         [&] {
             return messageOf(
                 uploadAssignment(changed([](Assignment &a) { a.essayQuestions.reset(); })));
         },
         u"The assignment has no questions to upload."_s},
        {"submitWithoutId",
         [] { return messageOf(submitAnsweredAssignment(answeredFor(u""_s), true)); },
         u"Assignment ID is missing."_s},
        {"submitReadFromMap",
         [] {
             // The id is set to 7 before the round trip, yet the expected refusal is the one for a
             // missing id: an answer sheet read back from its map does not bring its assignment id
             // along.
             const AnsweredAssignment read =
                 AnsweredAssignment::fromMap(answeredFor(u"7"_s).toMap());
             return messageOf(submitAnsweredAssignment(read, false));
         },
         u"Assignment ID is missing."_s},
    };
    for (const RefusalCase &c : signedIn) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
    // Covers both tables: every refusal is decided on this side, before a query is sent.
    EXPECT_EQ(requests, 0);
    setAppBackendClient(nullptr);
}

TEST(AssignmentRequestLimits, UploadsWait16sAndEverySubmissionRequest30s)
{
    FakeSignedIn fake;
    // The three answers cover every query of this test: a yes to the existence call, a row with an
    // id to an insert that asks for its row, and null to the rest, such as the duplicate check.
    fake.m_client.setHandler([](const Query &query) {
        if (query.method() == Query::Method::Rpc) {
            return QueryResult(QueryResponse{QJsonValue(true), {}, {}});
        }
        if (query.method() == Query::Method::Insert && query.returnsRows()) {
            return QueryResult(QueryResponse{QJsonObject{{u"id"_s, u"a1"_s}}, {}, {}});
        }
        return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
    });
    Assignment practice = Samples::practice();
    // The sample practice has no key or password, and without them the upload would be refused
    // before any request is made.
    practice.accessKey = u"K"_s;
    practice.accessPassword = u"P"_s;
    EXPECT_TRUE(QCoro::waitFor(uploadAssignment(publishable(u"K"_s, farFuture()))).success);
    EXPECT_TRUE(QCoro::waitFor(uploadPractice(practice)).success);
    // Each upload sends exactly one request, so two uploads leave two entries. The submission's
    // requests are added behind them.
    ASSERT_EQ(fake.m_client.executed().size(), 2);
    for (const Query &upload : fake.m_client.executed()) {
        EXPECT_EQ(upload.timeoutLimit(), std::optional<std::chrono::milliseconds>(16s))
            << upload.table().toStdString();
    }

    // No copy was put in the downloaded store here, and the submission still has to succeed.
    const auto submitted = QCoro::waitFor(submitAnsweredAssignment(answeredFor(u"a1"_s), false));
    ASSERT_TRUE(submitted.success) << submitted.message.toStdString();
    const QList<Query> &all = fake.m_client.executed();
    ASSERT_EQ(all.size(), 5); // duplicate check, existence, insert
    // Entries 0 and 1 are the uploads, so the submission's three requests are at 2, 3 and 4.
    for (qsizetype i = 2; i < all.size(); ++i) {
        EXPECT_EQ(all[i].timeoutLimit(),
                  std::optional<std::chrono::milliseconds>(defaultSubmissionRequestTimeout))
            << i;
    }
}

struct SubmitOutcome
{
    const char *name;
    // Answers each query in place of the server, so a case can fail one step and let the others
    // pass.
    std::function<QueryResult(const Query &)> handler;
    bool breakTakenStore; // the taken-assignments store cannot be opened for its records
    bool success;
    QString message;
    bool leftDownloaded; // still in "dassignments"
    bool movedToTaken;   // now in "takenassignments"
};

// GoogleTest finds this by its argument type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const SubmitOutcome &c, std::ostream *os)
{
    *os << c.name;
}

class AssignmentSubmitOutcome : public testing::TestWithParam<SubmitOutcome>
{};

// Says yes to the existence call and fails the insert only if an error is given. The closing null
// means no earlier submission to the duplicate check and a plain success to the insert.
QueryResult answerAll(const Query &query, std::optional<BackendError> insertError)
{
    if (query.method() == Query::Method::Rpc) {
        return QueryResult(QueryResponse{QJsonValue(true), {}, {}});
    }
    if (query.method() == Query::Method::Insert && insertError) {
        return QueryResult(*insertError);
    }
    return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
}

// Files the answers as downloaded, submits them against the case's handler, then checks in which
// store the copy ended up.
TEST_P(AssignmentSubmitOutcome, LocalStoresFollowTheRow)
{
    const SubmitOutcome &c = GetParam();
    FakeSignedIn fake;
    fake.m_client.setHandler(c.handler);
    const AnsweredAssignment answered = answeredFor(u"a1"_s);
    fake.m_local->put(UserStore::DAssignments, u"a1"_s, answered);
    if (c.breakTakenStore) {
        // Opening the store under the same name for Exam records first ties it to another type, so
        // the submission's own attempt to open it for answered assignments fails.
        const QString name = currentStoreName(UserStore::TakenAssignments);
        ASSERT_TRUE(QCoro::waitFor(fake.m_local->local().open<Exam>(name)).ok());
    }

    // The two readings of the clock enclose the submission, so the filed time can be checked
    // without knowing it exactly.
    const DateTime before = DateTime::now();
    const auto result = QCoro::waitFor(submitAnsweredAssignment(answered, true));
    const DateTime after = DateTime::now();
    EXPECT_EQ(result.success, c.success);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(fake.m_local->store<AnsweredAssignment>(UserStore::DAssignments)
                  ->getAs<AnsweredAssignment>(u"a1"_s)
                  .has_value(),
              c.leftDownloaded);
    // In the broken case the store is open for another type and cannot be read as answered
    // assignments here either, so this check is left out.
    if (!c.breakTakenStore) {
        const auto taken = fake.m_local->store<AnsweredAssignment>(UserStore::TakenAssignments)
                               ->getAs<AnsweredAssignment>(u"a1"_s);
        EXPECT_EQ(taken.has_value(), c.movedToTaken);
        if (taken) {
            // As passed in, with the time it was sent: the list shows it as "Submitted On".
            ASSERT_TRUE(taken->submittedAt.has_value());
            EXPECT_GE(*taken->submittedAt, before);
            EXPECT_LE(*taken->submittedAt, after);
            EXPECT_FALSE(taken->submittedAt->isUtc());
            AnsweredAssignment sent = answered;
            sent.submittedAt = taken->submittedAt;
            EXPECT_EQ(*taken, sent);
        }
    }
}

// The two flags at the end of each case are leftDownloaded and movedToTaken: false, true after a
// normal submission, and true, false after any failure. When only the local move fails, the server
// already has the row, so the result is still a success although the copy stays downloaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignmentSubmitOutcome,
    testing::Values(
        SubmitOutcome{"Inserted", [](const Query &q) { return answerAll(q, std::nullopt); }, false,
                      true, u"Submission successful"_s, false, true},
        SubmitOutcome{"InsertedButLocalMoveFails",
                      [](const Query &q) { return answerAll(q, std::nullopt); }, true, true,
                      u"Submission successful"_s, true, false},
        SubmitOutcome{"UniqueViolationOnInsert",
                      [](const Query &q) {
                          // The duplicate check finds nothing and the insert then hits the unique
                          // constraint, as when another device submits in between. The student
                          // gets the same message as for a duplicate found earlier.
                          return answerAll(
                              q,
                              BackendError::query(
                                  409, u"23505"_s,
                                  u"duplicate key value violates unique constraint "
                                  "\"assignment_submissions_assignment_id_submitted_by_key\""_s));
                      },
                      false, false, kAlreadySubmitted, true, false},
        SubmitOutcome{
            "TimeoutOnInsert",
            [](const Query &q) { return answerAll(q, BackendError::timeout(u"30 s passed"_s)); },
            false, false, u"Network timeout. The server took too long to respond."_s, true, false},
        SubmitOutcome{"ExistenceNotAYesOrNo",
                      [](const Query &q) {
                          // A text instead of a JSON boolean must not count as a yes, even though
                          // it reads like one.
                          if (q.method() == Query::Method::Rpc) {
                              return QueryResult(QueryResponse{QJsonValue(u"yes"_s), {}, {}});
                          }
                          return answerAll(q, std::nullopt);
                      },
                      false, false, u"Unexpected server response. Please try again later."_s, true,
                      false}),
    [](const testing::TestParamInfo<SubmitOutcome> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Against the local backend
// ---------------------------------------------------------------------------------------------

class AssignmentOperations : public LocalBackendTest
{
protected:
    void SetUp() override
    {
        LocalBackendTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
    }
    // The clients belong to the test bodies, so the application's pointer is cleared before the
    // next test begins.
    void TearDown() override { setAppBackendClient(nullptr); }

    // A signed-in client for a new account of this role, set as the application's client.
    std::unique_ptr<HttpBackendClient> signIn(const QString &role, QString *userId,
                                              const QUrl &url = {})
    {
        // The application gets only a plain pointer, so the caller must keep the returned client
        // for as long as operations run. Dropping the result would leave that pointer aimed at a
        // destroyed client.
        auto client = signInNewAccount(role, kPassword, userId, url);
        setAppBackendClient(client.get());
        return client;
    }

    // Uploads as a new teacher; returns the row's server id (empty when the upload failed).
    QString publish(const Assignment &assignment)
    {
        QString teacherId;
        auto teacher = signIn(u"teacher"_s, &teacherId);
        const auto uploaded = QCoro::waitFor(uploadAssignment(assignment));
        EXPECT_TRUE(uploaded.success) << uploaded.message.toStdString();
        EXPECT_EQ(uploaded.message, u"Assignment uploaded successfully"_s);
        // The teacher's client is destroyed on return. A test must therefore sign someone in after
        // publish before it calls another operation.
        setAppBackendClient(nullptr);
        return m_pg->scalar(u"select id from public.assignments where access_key = $1"_s,
                            {assignment.accessKey.value_or(QString())});
    }

    // The count comes back as text, which is why callers compare it with "1" or "0".
    QString submissionCount(const QString &assignmentId)
    {
        return m_pg->scalar(
            u"select count(*) from public.assignment_submissions where assignment_id = $1"_s,
            {assignmentId});
    }
};

TEST_F(AssignmentOperations, UploadFetchAndSubmit)
{
    const QString key = uniqueKey();
    const Assignment assignment = publishable(key, farFuture());
    const QString id = publish(assignment);
    ASSERT_FALSE(id.isEmpty());

    // The same key again is a duplicate.
    {
        // The block ends the second teacher's client before the student signs in and takes its
        // place.
        QString teacherId;
        auto teacher = signIn(u"teacher"_s, &teacherId);
        const auto again = QCoro::waitFor(uploadAssignment(assignment));
        EXPECT_FALSE(again.success);
        EXPECT_EQ(again.message, u"An assignment with this key already exists."_s);
    }

    QString studentId;
    auto student = signIn(u"student"_s, &studentId);
    LocalUser local(studentId);

    const auto wrong = QCoro::waitFor(fetchAssignmentByAccessKey(key, u"wrong"_s));
    EXPECT_FALSE(wrong.success);
    EXPECT_FALSE(wrong.data.has_value());
    EXPECT_EQ(wrong.message, kNoAssignment);

    // A made assignment whose name happens to be the server id is no copy of it.
    local.put(UserStore::Assignments, id, Samples::essayAssignment());
    const auto fetched =
        QCoro::waitFor(fetchAssignmentByAccessKey(key, *assignment.accessPassword));
    ASSERT_TRUE(fetched.success) << fetched.message.toStdString();
    EXPECT_EQ(fetched.message, u"Assignment fetched successfully"_s);
    ASSERT_TRUE(fetched.data.has_value());
    EXPECT_EQ(fetched.data->id, id);
    EXPECT_EQ(fetched.data->essayQuestions, assignment.essayQuestions);
    ASSERT_TRUE(fetched.data->dueDate.has_value());
    // Both sides are turned into UTC first, so the same moment matches whether it is held as local
    // time or as UTC.
    EXPECT_EQ(RecordTime::toUtc(*fetched.data->dueDate), RecordTime::toUtc(farFuture()));
    EXPECT_EQ(fetched.data->totalPossibleScore, 2.0); // 2.5 is stored as a whole number

    // A copy being answered or already sent refuses the fetch.
    for (const UserStore held : {UserStore::DAssignments, UserStore::TakenAssignments}) {
        Store *store = local.store<AnsweredAssignment>(held);
        local.put(held, id, answeredFor(id));
        EXPECT_EQ(
            QCoro::waitFor(fetchAssignmentByAccessKey(key, *assignment.accessPassword)).message,
            kAlreadyHave)
            << storeBaseName(held).toStdString();
        // The copy is removed again so that the next round tests its own store alone, and so that
        // no leftover copy affects the submissions below.
        ASSERT_TRUE(QCoro::waitFor(store->deleteKey(id)).ok());
    }

    // Two submissions at once: the second is refused while the first runs.
    const AnsweredAssignment answered = answeredFor(id);
    local.put(UserStore::DAssignments, id, answered);
    // The first task starts at the call and is suspended at its first wait, which leaves it in
    // progress when the second begins. It is awaited last so that the overlap is real, and the
    // count of one row below shows that only one insert landed.
    auto first = submitAnsweredAssignment(answered, false);
    const auto second = QCoro::waitFor(submitAnsweredAssignment(answered, false));
    const auto submitted = QCoro::waitFor(std::move(first));
    EXPECT_FALSE(second.success);
    ASSERT_TRUE(submitted.success) << submitted.message.toStdString();
    EXPECT_EQ(submitted.message, u"Submission successful"_s);
    EXPECT_EQ(submissionCount(id), u"1"_s);
    // The student's name is the one of the submitter's users row.
    EXPECT_EQ(m_pg->scalar(u"select answered_assignment->>'student_name' from "
                           "public.assignment_submissions where assignment_id = $1"_s,
                           {id}),
              m_pg->scalar(u"select user_name from public.users where user_id = $1::uuid"_s,
                           {studentId}));
    Store *downloaded = local.store<AnsweredAssignment>(UserStore::DAssignments);
    Store *taken = local.store<AnsweredAssignment>(UserStore::TakenAssignments);
    EXPECT_FALSE(downloaded->containsKey(id));
    const auto filed = taken->getAs<AnsweredAssignment>(id);
    EXPECT_EQ(filed, asFiled(answered, filed));

    // Sent from this device and then from another one (no local copy left).
    const auto resubmitted = QCoro::waitFor(submitAnsweredAssignment(answered, false));
    EXPECT_FALSE(resubmitted.success);
    EXPECT_EQ(resubmitted.message, kAlreadySubmitted);
    // Deleting the filed copy makes this device look like one that never submitted. The refusal of
    // the next fetch then has to come from the row on the server, and its message differs from the
    // one for a local copy.
    ASSERT_TRUE(QCoro::waitFor(taken->deleteKey(id)).ok());
    const auto refetched =
        QCoro::waitFor(fetchAssignmentByAccessKey(key, *assignment.accessPassword));
    EXPECT_FALSE(refetched.success);
    EXPECT_EQ(refetched.message, u"You have already written this assignment."_s);
    EXPECT_EQ(submissionCount(id), u"1"_s);
}

// Runs once for each question type, with a new assignment, teacher and student each time, so the
// rounds share no rows or stores.
TEST_F(AssignmentOperations, AnAssignmentWithoutQuestionsIsSubmitted)
{
    for (const QString &type : {u"essay"_s, u"objective"_s}) {
        SCOPED_TRACE(type.toStdString());
        Assignment assignment = publishable(uniqueKey(), farFuture());
        assignment.type = type;
        // Both lists are cleared and then only the one for this type is made again, empty. The
        // difference counts: an empty list may be uploaded, while a missing one is refused as
        // having no questions.
        assignment.essayQuestions.reset();
        assignment.objectiveQuestions.reset();
        if (type == u"essay") {
            assignment.essayQuestions.emplace();
        } else {
            assignment.objectiveQuestions.emplace();
        }
        const QString id = publish(assignment);
        ASSERT_FALSE(id.isEmpty());

        QString studentId;
        auto student = signIn(u"student"_s, &studentId);
        LocalUser local(studentId);
        const auto fetched = QCoro::waitFor(
            fetchAssignmentByAccessKey(*assignment.accessKey, *assignment.accessPassword));
        ASSERT_TRUE(fetched.success) << fetched.message.toStdString();
        // The answer sheet as the retrieval page keeps it on this device.
        const AnsweredAssignment answered = RetrieveAss::convert(*fetched.data);
        local.put(UserStore::DAssignments, id, answered);

        const auto result = QCoro::waitFor(submitAnsweredAssignment(answered, false));
        EXPECT_TRUE(result.success) << result.message.toStdString();
        EXPECT_EQ(submissionCount(id), u"1"_s);
        EXPECT_FALSE(local.store<AnsweredAssignment>(UserStore::DAssignments)->containsKey(id));
        const auto filed = local.store<AnsweredAssignment>(UserStore::TakenAssignments)
                               ->getAs<AnsweredAssignment>(id);
        EXPECT_EQ(filed, asFiled(answered, filed));
        // The student's client ends with this round, so the application must let go of it first.
        setAppBackendClient(nullptr);
    }
}

TEST_F(AssignmentOperations, PastDueAssignmentIsNotFound)
{
    const QString key = uniqueKey();
    // A fixed day in 2020, so the assignment is past due whatever the date of the run. The upload
    // accepts such a date; it is the fetch that turns it away.
    const DateTime yesterday = DateTime::fromLocal(2020, 1, 1, 9, 0, 0).value();
    ASSERT_FALSE(publish(publishable(key, yesterday)).isEmpty());
    QString studentId;
    auto student = signIn(u"student"_s, &studentId);
    LocalUser local(studentId);
    // Key and password are both right, which leaves the due date as the reason for the refusal.
    const auto result =
        QCoro::waitFor(fetchAssignmentByAccessKey(key, *Samples::essayAssignment().accessPassword));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, kNoAssignment);
}

TEST_F(AssignmentOperations, SubmissionForARemovedAssignmentChangesNothing)
{
    QString studentId;
    auto student = signIn(u"student"_s, &studentId);
    LocalUser local(studentId);
    // A random id in the server's format that no row has, which looks to the student like an
    // assignment removed after it was downloaded.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const AnsweredAssignment answered = answeredFor(id);
    local.put(UserStore::DAssignments, id, answered);
    const auto result = QCoro::waitFor(submitAnsweredAssignment(answered, false));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, u"The assignment does not exist."_s);
    // The whole record is compared, not just its presence: the answers must remain unchanged,
    // without a sending time added.
    EXPECT_EQ(
        local.store<AnsweredAssignment>(UserStore::DAssignments)->getAs<AnsweredAssignment>(id),
        answered);
    EXPECT_TRUE(local.store<AnsweredAssignment>(UserStore::TakenAssignments)->isEmpty());
}

TEST_F(AssignmentOperations, DroppedNetworkKeepsTheAnswersToSubmitAgain)
{
    const QString id = publish(publishable(uniqueKey(), farFuture()));
    ASSERT_FALSE(id.isEmpty());
    // Only the student goes through this server, so it can be stopped while the admin connection
    // still reads the database for the count at the end.
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QString studentId;
    auto student = signIn(u"student"_s, &studentId, server.url());
    LocalUser local(studentId);
    const AnsweredAssignment answered = answeredFor(id);
    local.put(UserStore::DAssignments, id, answered);
    // The stop comes after the sign-in, which needs the server, so the submission is the first
    // thing to meet the broken connection.
    server.stop();

    const auto result = QCoro::waitFor(submitAnsweredAssignment(answered, false));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, kNetwork);
    EXPECT_EQ(
        local.store<AnsweredAssignment>(UserStore::DAssignments)->getAs<AnsweredAssignment>(id),
        answered);
    EXPECT_TRUE(local.store<AnsweredAssignment>(UserStore::TakenAssignments)->isEmpty());
    EXPECT_EQ(submissionCount(id), u"0"_s);
}

TEST_F(AssignmentOperations, ASubmissionThatLandsAfterAnAccountSwitchMovesTheStartingAccountsCopy)
{
    const QString id = publish(publishable(uniqueKey(), farFuture()));
    ASSERT_FALSE(id.isEmpty());
    // The teacher has already published directly, so only the client made below sends its requests
    // through the proxy.
    StallingProxy proxy(m_env.url);
    const QString firstEmail = uniqueEmail(u"first"_s);
    const QString secondEmail = uniqueEmail(u"second"_s);
    const QString firstId =
        createConfirmedAccount(*m_pg, firstEmail, kPassword, {{"role", "student"}});
    const QString secondId =
        createConfirmedAccount(*m_pg, secondEmail, kPassword, {{"role", "student"}});
    createProfileRow(*m_pg, firstId, firstEmail, u"First Student"_s, u"S-1"_s);
    createProfileRow(*m_pg, secondId, secondEmail, u"Second Student"_s, u"S-2"_s);
    auto client = makeClient(proxy.url(), m_env.anonKey);
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(firstEmail, kPassword)).ok());
    setAppBackendClient(client.get());
    LocalUser local(firstId);
    const AnsweredAssignment answered = answeredFor(id);
    local.put(UserStore::DAssignments, id, answered);

    // The insert reaches the server as the first account, whose answer comes back only after
    // the second account has signed in here.
    proxy.holdRequestsContaining("POST /rest/v1/assignment_submissions");
    auto submission = submitAnsweredAssignment(answered, false);
    // One held request proves that the checks before the insert are done and that it was sent
    // under the first account. Switching accounts earlier would test a different case.
    ASSERT_TRUE(QTest::qWaitFor([&proxy] { return proxy.heldCount() == 1; }, 10000));
    ASSERT_TRUE(QCoro::waitFor(client->signOut()).ok());
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(secondEmail, kPassword)).ok());
    // Store names are resolved for the current store user, so from here on the same UserStore
    // values lead to the second account's stores.
    setCurrentStoreUser(secondId);
    // Both stores are opened before the held insert is released, so a copy moved to the wrong
    // account would turn up in them.
    Store *secondDownloaded = local.store<AnsweredAssignment>(UserStore::DAssignments);
    Store *secondTaken = local.store<AnsweredAssignment>(UserStore::TakenAssignments);
    proxy.release();
    const auto result = QCoro::waitFor(std::move(submission));

    EXPECT_TRUE(result.success) << result.message.toStdString();
    EXPECT_EQ(submissionCount(id), u"1"_s);
    EXPECT_TRUE(secondDownloaded->isEmpty());
    EXPECT_TRUE(secondTaken->isEmpty());
    // Switches back so that the lookups below read the first account's stores, where the copy must
    // have moved from downloaded to taken.
    setCurrentStoreUser(firstId);
    EXPECT_TRUE(local.store<AnsweredAssignment>(UserStore::DAssignments)->isEmpty());
    const auto filed =
        local.store<AnsweredAssignment>(UserStore::TakenAssignments)->getAs<AnsweredAssignment>(id);
    EXPECT_EQ(filed, asFiled(answered, filed));
}

TEST_F(AssignmentOperations, PracticesAreUploadedListedAndFetchedWithoutDueDate)
{
    QString teacherId;
    auto teacher = signIn(u"teacher"_s, &teacherId);
    // Having no practices is a success with an empty list, not a failure and not a missing value.
    const auto none = QCoro::waitFor(fetchMyUploadedPractices());
    ASSERT_TRUE(none.success) << none.message.toStdString();
    EXPECT_EQ(none.message, u"Fetched uploaded practices"_s);
    ASSERT_TRUE(none.data.has_value());
    EXPECT_TRUE(none.data->isEmpty());

    Assignment practice = Samples::practice();
    practice.accessKey = uniqueKey();
    practice.accessPassword = u"PRACTICE-1"_s;
    practice.dueDate = DateTime::fromLocal(2020, 1, 1, 9, 0, 0).value(); // never written
    const auto uploaded = QCoro::waitFor(uploadPractice(practice));
    ASSERT_TRUE(uploaded.success) << uploaded.message.toStdString();
    EXPECT_EQ(uploaded.message, u"Assignment uploaded as practice successfully"_s);
    const QString id =
        m_pg->scalar(u"select id from public.practice_assignments where access_key = $1"_s,
                     {*practice.accessKey});
    ASSERT_FALSE(id.isEmpty());
    // The database's boolean arrives as text, "t" for true. This confirms that the date set above
    // did not reach the row.
    EXPECT_EQ(m_pg->scalar(u"select due_date is null from public.practice_assignments "
                           "where id = $1"_s,
                           {id}),
              u"t"_s);

    const auto mine = QCoro::waitFor(fetchMyUploadedPractices());
    ASSERT_TRUE(mine.success) << mine.message.toStdString();
    // The teacher's account is new in this test, so the list holds this one practice and nothing
    // from other uploaders.
    ASSERT_EQ(mine.data->size(), 1);
    EXPECT_EQ(mine.data->at(0).id, id);
    EXPECT_EQ(mine.data->at(0).objectiveQuestions, practice.objectiveQuestions);
    EXPECT_FALSE(mine.data->at(0).dueDate.has_value());

    QString studentId;
    auto student = signIn(u"student"_s, &studentId);
    LocalUser local(studentId);
    // The list depends on who is signed in: the student uploaded nothing and gets an empty one,
    // although the practice exists.
    EXPECT_TRUE(QCoro::waitFor(fetchMyUploadedPractices()).data->isEmpty());
    EXPECT_EQ(QCoro::waitFor(fetchPracticeByAccessKey(*practice.accessKey, u"wrong"_s)).message,
              kNoAssignment);
    const auto fetched =
        QCoro::waitFor(fetchPracticeByAccessKey(*practice.accessKey, *practice.accessPassword));
    ASSERT_TRUE(fetched.success) << fetched.message.toStdString();
    EXPECT_EQ(fetched.message, u"Assignment fetched successfully"_s);
    EXPECT_EQ(fetched.data->id, id);
    EXPECT_FALSE(fetched.data->dueDate.has_value());
    EXPECT_EQ(fetched.data->objectiveQuestions, practice.objectiveQuestions);

    // With a copy under the server's id in the practice store, the fetch that just succeeded is
    // refused, even with the right key and password.
    local.put(UserStore::PracticeAssignments, id, *fetched.data);
    const auto again =
        QCoro::waitFor(fetchPracticeByAccessKey(*practice.accessKey, *practice.accessPassword));
    EXPECT_FALSE(again.success);
    EXPECT_EQ(again.message, kAlreadyHave);
}

} // namespace
