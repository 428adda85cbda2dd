#include "../class_services/record_samples.h"
#include "backend_test_env.h"
#include "local_user.h"
#include "stalling_proxy.h"

#include "supabase_service/backend_access.h"
#include "supabase_service/exam_operations.h"

#include "class_services/record_adapters.h"
#include "constants/secure_cipher.h"
#include "constants/store_names.h"
#include "constants/user_stats.h"
#include "db_services/app_local_store.h"
#include "local_store/local_store.h"
#include "services/pending_retry.h"

#include "backend/backend_client_fake.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPassword = u"Secret-pass-123"_s;

Exam uploadableExam(const QString &key)
{
    Exam e = Samples::exam();
    e.id.reset();
    e.accessKey = key;
    e.startDate = DateTime::fromLocal(2099, 1, 1, 9, 0, 0).value();
    return e;
}

QString uniqueKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
}

class ExamOperations : public LocalBackendTest
{
protected:
    void SetUp() override
    {
        LocalBackendTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
    }
    void TearDown() override { setAppBackendClient(nullptr); }

    // A signed-in client for a new account of this role.
    std::unique_ptr<HttpBackendClient> signIn(const QString &role, QString *userId,
                                              const QUrl &url = {})
    {
        return signInNewAccount(role, kPassword, userId, url);
    }

    // A published exam's server id, uploaded by a new teacher.
    QString publish(const Exam &exam)
    {
        QString teacherId;
        auto teacher = signIn(u"teacher"_s, &teacherId);
        setAppBackendClient(teacher.get());
        LocalUser local(teacherId);
        const auto uploaded = QCoro::waitFor(uploadExam(exam));
        EXPECT_TRUE(uploaded.success) << uploaded.message.toStdString();
        const auto stored = local.store<Exam>(UserStore::Exams)->getAs<Exam>(exam.name);
        EXPECT_TRUE(stored && stored->id);
        setAppBackendClient(nullptr);
        return stored && stored->id ? *stored->id : QString();
    }
};

TEST(ExamOperationRefusals, NothingIsAskedWithoutSignInKeyOrId)
{
    FakeBackendClient client;
    int requests = 0;
    client.setHandler([&requests](const Query &) {
        ++requests;
        return QueryResult(BackendError::socket(u"unexpected"_s));
    });
    setAppBackendClient(&client);
    const QString notSignedIn = u"User not authenticated."_s;
    EXPECT_EQ(QCoro::waitFor(uploadExam(uploadableExam(u"K"_s))).message, notSignedIn);
    EXPECT_EQ(QCoro::waitFor(fetchExamByAccessKey(u"K"_s, u"P"_s)).message, notSignedIn);
    EXPECT_EQ(QCoro::waitFor(submitTakenExam(Samples::takenExam())).message, notSignedIn);

    client.addAccount(u"t@example.org"_s, kPassword);
    ASSERT_TRUE(QCoro::waitFor(client.signInWithPassword(u"t@example.org"_s, kPassword)).ok());
    Exam noPassword = uploadableExam(u"K"_s);
    noPassword.accessPassword.clear();
    const auto refused = QCoro::waitFor(uploadExam(noPassword));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, u"Access key and password must be set before upload."_s);
    TakenExam noId = Samples::takenExam();
    noId.examId = u""_s;
    EXPECT_EQ(QCoro::waitFor(submitTakenExam(noId)).message, u"Exam ID is missing."_s);
    noId.examId.reset();
    EXPECT_EQ(QCoro::waitFor(submitTakenExam(noId)).message, u"Exam ID is missing."_s);
    EXPECT_EQ(requests, 0);
    setAppBackendClient(nullptr);
}

TEST(ExamSubmissionRow, TheFinishTimeNamesItsUtcOffset)
{
    TakenExam attempt = Samples::takenExam();
    const DateTime finished = DateTime::fromLocal(2026, 7, 1, 12, 30, 15).value();
    attempt.submittedAt = finished;
    const QString text = submissionRow(attempt, u"S"_s, u"U"_s).value(u"submitted_at"_s).toString();
    const int offset = finished.offsetFromUtc();
    const QString sign = offset < 0 ? u"-"_s : u"+"_s;
    EXPECT_EQ(text, finished.toIso8601() + sign +
                        QTime(0, 0).addSecs(std::abs(offset)).toString(u"HH:mm"_s));
    const auto parsed = DateTime::parse(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->isAtSameMomentAs(finished));

    attempt.submittedAt = finished.toUtc();
    EXPECT_EQ(submissionRow(attempt, u"S"_s, u"U"_s).value(u"submitted_at"_s).toString(),
              finished.toUtc().toIso8601());
    attempt.submittedAt.reset();
    EXPECT_TRUE(submissionRow(attempt, u"S"_s, u"U"_s).value(u"submitted_at"_s).isNull());
}

TEST(ExamSubmissionDuplicates, AUniqueViolationOnInsertIsAlreadySubmittedAndNotFiled)
{
    FakeBackendClient client;
    client.setHandler([](const Query &query) {
        if (query.method() == Query::Method::Rpc) {
            return QueryResult(QueryResponse{QJsonValue(true), {}, {}});
        }
        if (query.method() == Query::Method::Insert) {
            EXPECT_TRUE(query.timeoutLimit().has_value());
            return QueryResult(
                BackendError::query(409, u"23505"_s,
                                    u"duplicate key value violates unique constraint "
                                    "\"submissions_exam_id_submitted_by_key\""_s));
        }
        return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
    });
    setAppBackendClient(&client);
    client.addAccount(u"s@example.org"_s, kPassword);
    const auto user = QCoro::waitFor(client.signInWithPassword(u"s@example.org"_s, kPassword));
    ASSERT_TRUE(user.ok());
    LocalUser local(client.currentUser()->id);
    const auto result = QCoro::waitFor(submitTakenExam(Samples::takenExam()));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, u"You have already submitted this exam."_s);
    EXPECT_TRUE(local.store<TakenExam>(UserStore::PendingObjSubmissions)->isEmpty());
    setAppBackendClient(nullptr);
}

struct RetryTextCase
{
    const char *name;
    BackendError error;
    bool filingFails;
    bool inProgress; // the runner's autosaved copy is in the in-progress store
    QString message;
};

class ExamRetryText : public ::testing::TestWithParam<RetryTextCase>
{};

TEST_P(ExamRetryText, SaysSavedForRetryOnlyWhenTheAttemptWasFiled)
{
    const RetryTextCase &c = GetParam();
    FakeBackendClient client;
    client.setHandler([&c](const Query &) { return QueryResult(c.error); });
    setAppBackendClient(&client);
    client.addAccount(u"s@example.org"_s, kPassword);
    ASSERT_TRUE(QCoro::waitFor(client.signInWithPassword(u"s@example.org"_s, kPassword)).ok());
    LocalUser local(client.currentUser()->id);
    const TakenExam attempt = Samples::takenExam();
    if (c.inProgress) {
        local.put(UserStore::PendingFullSubmissions, *attempt.examId, attempt);
    }
    Store *pending = local.store<TakenExam>(UserStore::PendingObjSubmissions);
    pending->setFailWritesForTesting(c.filingFails ? 1 : 0);

    const auto result = QCoro::waitFor(submitTakenExam(attempt));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(pending->containsKey(*attempt.examId), !c.filingFails);
    setAppBackendClient(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Filing, ExamRetryText,
    ::testing::Values(
        RetryTextCase{"Filed", BackendError::auth(401, u"x"_s, u"refused"_s), false, true,
                      u"Unexpected error. Submission saved for retry."_s},
        RetryTextCase{"FilingFailedAttemptInProgress",
                      BackendError::auth(401, u"x"_s, u"refused"_s), true, true,
                      u"Unexpected error. The attempt was not sent and stays on this computer in "
                      "the in-progress list."_s},
        RetryTextCase{"FilingFailedNoCopyLeft", BackendError::auth(401, u"x"_s, u"refused"_s), true,
                      false,
                      u"Unexpected error. The attempt was not sent and could not be saved on this "
                      "computer."_s},
        RetryTextCase{"NetworkErrorFilingFailed", BackendError::socket(u"down"_s), true, true,
                      u"Network error. Please check your internet connection. The attempt was not "
                      "sent and stays on this computer in the in-progress list."_s}),
    [](const ::testing::TestParamInfo<RetryTextCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(ExamOperations, UploadFetchAndSubmit)
{
    const QString key = uniqueKey();
    const QString examId = publish(uploadableExam(key));
    ASSERT_FALSE(examId.isEmpty());
    EXPECT_EQ(m_pg->scalar(u"select access_key from public.exams where id = $1"_s, {examId}), key);

    QString studentId;
    auto student = signIn(u"student"_s, &studentId);
    setAppBackendClient(student.get());
    LocalUser local(studentId);

    const auto wrong = QCoro::waitFor(fetchExamByAccessKey(key, u"wrong"_s));
    EXPECT_FALSE(wrong.success);
    EXPECT_FALSE(wrong.data.has_value());
    EXPECT_EQ(wrong.message, u"No exam found for the provided credentials."_s);

    const auto fetched = QCoro::waitFor(fetchExamByAccessKey(key, Samples::exam().accessPassword));
    ASSERT_TRUE(fetched.success) << fetched.message.toStdString();
    EXPECT_EQ(fetched.message, u"Exam fetched successfully"_s);
    ASSERT_TRUE(fetched.data.has_value());
    EXPECT_EQ(fetched.data->id, examId);
    EXPECT_EQ(fetched.data->type, u"downloaded"_s);
    EXPECT_FALSE(fetched.data->isComplete);
    EXPECT_FALSE(fetched.data->enableFaceMonitor);
    EXPECT_EQ(fetched.data->questions, Samples::exam().questions);

    // Already held locally: refused although the row was read.
    Store *downloaded = local.store<Exam>(UserStore::DownloadedExams);
    ASSERT_TRUE(
        QCoro::waitFor(downloaded->put(examId, StoreValue::fromRecord(*fetched.data))).ok());
    EXPECT_EQ(QCoro::waitFor(fetchExamByAccessKey(key, Samples::exam().accessPassword)).message,
              u"You already have this exam"_s);

    // The exam begins; the profile's identifier is the users row's.
    m_pg->exec(u"update public.exams set start_date = now() - interval '1 minute' "
               "where id = $1"_s,
               {examId});
    m_pg->exec(u"update public.users set student_id = 'PROFILE-7' where user_id = $1::uuid"_s,
               {studentId});
    UserStats stats;
    stats.studentId = u"PROFILE-7"_s;
    setCurrentUserStats(stats);
    TakenExam attempt = Samples::takenExam();
    attempt.examId = examId;
    attempt.studentId = u"OTHER"_s;
    attempt.submittedAt = DateTime::now().toLocal();
    Store *pending = local.store<TakenExam>(UserStore::PendingObjSubmissions);
    ASSERT_TRUE(QCoro::waitFor(pending->put(examId, StoreValue::fromRecord(attempt))).ok());

    // Two submissions at once: the second is refused while the first runs. The first is sent
    // as the attempt keeper sends a pending copy, which files it and lets the copy go.
    auto first = PendingRetry::sendAttempt(pending, examId, attempt, submitTakenExam,
                                           fetchSubmittedScore, localNow);
    const auto second = QCoro::waitFor(submitTakenExam(attempt));
    const auto submitted = QCoro::waitFor(std::move(first)).sent;
    EXPECT_FALSE(second.success);
    ASSERT_TRUE(submitted.success) << submitted.message.toStdString();
    EXPECT_EQ(submitted.message, u"Submission successful"_s);
    EXPECT_EQ(
        m_pg->scalar(u"select count(*) from public.submissions where exam_id = $1"_s, {examId}),
        u"1"_s);
    EXPECT_EQ(
        m_pg->scalar(u"select student_id from public.submissions where exam_id = $1"_s, {examId}),
        u"PROFILE-7"_s);
    EXPECT_FALSE(downloaded->containsKey(examId));
    EXPECT_FALSE(pending->containsKey(examId));

    // The same attempt sent again (an earlier send got there and its answer was lost) is this
    // attempt's submission: done, and still one row. Another attempt of the same exam by the
    // same student is refused.
    const auto again = QCoro::waitFor(submitTakenExam(attempt));
    EXPECT_TRUE(again.success) << again.message.toStdString();
    EXPECT_EQ(again.message, u"Submission successful"_s);
    EXPECT_EQ(
        m_pg->scalar(u"select count(*) from public.submissions where exam_id = $1"_s, {examId}),
        u"1"_s);
    TakenExam another = attempt;
    another.daytaken = attempt.daytaken.addSecs(60);
    const auto byAnother = QCoro::waitFor(submitTakenExam(another));
    EXPECT_FALSE(byAnother.success);
    EXPECT_EQ(byAnother.message, u"You have already submitted this exam."_s);
    EXPECT_FALSE(pending->containsKey(examId));
    setCurrentUserStats(UserStats{});
}

TEST_F(ExamOperations, DeletedExamIsRefusedAndNotFiled)
{
    QString studentId;
    auto student = signIn(u"student"_s, &studentId);
    setAppBackendClient(student.get());
    LocalUser local(studentId);
    TakenExam attempt = Samples::takenExam();
    attempt.examId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto result = QCoro::waitFor(submitTakenExam(attempt));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, u"The exam you are trying to submit does not exist on the server."_s);
    EXPECT_TRUE(local.store<TakenExam>(UserStore::PendingObjSubmissions)->isEmpty());
}

TEST_F(ExamOperations, DroppedNetworkFilesTheAttemptOnceAndKeepsTheFiledCopy)
{
    const QString examId = publish(uploadableExam(uniqueKey()));
    ASSERT_FALSE(examId.isEmpty());
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QString studentId;
    auto student = signIn(u"student"_s, &studentId, server.url());
    setAppBackendClient(student.get());
    LocalUser local(studentId);
    server.stop();

    const QString network = u"Network error. Please check your internet connection."_s;
    TakenExam attempt = Samples::takenExam();
    attempt.examId = examId;
    attempt.lastError.clear();
    const auto failed = QCoro::waitFor(submitTakenExam(attempt));
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.message, network);
    Store *pending = local.store<TakenExam>(UserStore::PendingObjSubmissions);
    const auto filed = pending->getAs<TakenExam>(examId);
    ASSERT_TRUE(filed.has_value());
    EXPECT_EQ(filed->lastError, network);
    EXPECT_EQ(filed->answers, attempt.answers);

    // A retry that fails again leaves the filed copy as it was.
    TakenExam changed = attempt;
    changed.score = 99;
    EXPECT_EQ(QCoro::waitFor(submitTakenExam(changed)).message, network);
    EXPECT_EQ(pending->getAs<TakenExam>(examId), filed);
    EXPECT_EQ(
        m_pg->scalar(u"select count(*) from public.submissions where exam_id = $1"_s, {examId}),
        u"0"_s);
}

TEST_F(ExamOperations, AnAccountSwitchDuringASubmissionWritesOnlyIntoTheStartingAccountsStores)
{
    const QString examId = publish(uploadableExam(uniqueKey()));
    ASSERT_FALSE(examId.isEmpty());
    StallingProxy proxy(m_env.url);
    ASSERT_TRUE(proxy.isListening());
    const QString firstEmail = uniqueEmail(u"first"_s);
    const QString secondEmail = uniqueEmail(u"second"_s);
    const QString firstId =
        createConfirmedAccount(*m_pg, firstEmail, kPassword, {{"role", "student"}});
    const QString secondId =
        createConfirmedAccount(*m_pg, secondEmail, kPassword, {{"role", "student"}});
    auto client = makeClient(proxy.url(), m_env.anonKey);
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(firstEmail, kPassword)).ok());
    setAppBackendClient(client.get());
    LocalUser local(firstId);
    TakenExam attempt = Samples::takenExam();
    attempt.examId = examId;
    local.put(UserStore::PendingFullSubmissions, examId, attempt); // the runner's autosave

    // The server answers the existence check late; meanwhile the first account signs out and
    // another signs in on this computer, with its stores open.
    proxy.holdRequestsContaining("/rest/v1/rpc/exam_exists");
    auto submission = submitTakenExam(attempt);
    ASSERT_TRUE(QTest::qWaitFor([&proxy] { return proxy.heldCount() == 1; }, 10000));
    ASSERT_TRUE(QCoro::waitFor(client->signOut()).ok());
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(secondEmail, kPassword)).ok());
    setCurrentStoreUser(secondId);
    QList<Store *> secondStores{local.store<TakenExam>(UserStore::PendingObjSubmissions),
                                local.store<TakenExam>(UserStore::PendingFullSubmissions),
                                local.store<Exam>(UserStore::DownloadedExams),
                                local.store<TakenExam>(UserStore::TakenExams)};
    proxy.release();
    const auto result = QCoro::waitFor(std::move(submission));

    EXPECT_FALSE(result.success);
    EXPECT_EQ(
        result.message,
        u"The account was signed out before this could finish. Submission saved for retry."_s);
    for (Store *store : secondStores) {
        EXPECT_TRUE(store->isEmpty()) << store->name().toStdString();
    }
    // The attempt stays with its own account: filed for retry at its next sign-in, and nothing
    // was sent in its name by the other account.
    setCurrentStoreUser(firstId);
    EXPECT_TRUE(local.store<TakenExam>(UserStore::PendingObjSubmissions)->containsKey(examId));
    EXPECT_TRUE(local.store<TakenExam>(UserStore::PendingFullSubmissions)->containsKey(examId));
    EXPECT_EQ(
        m_pg->scalar(u"select count(*) from public.submissions where exam_id = $1"_s, {examId}),
        u"0"_s);
}

} // namespace
