// Every write that a send again may repeat, with its answer dropped after the server stored it:
// the server holds it once, and the user is told it is done. The proxy passes the write's
// request whole to the server, reads its whole answer and resets the client's connection
// instead of passing it on.

#include "network_fixture.h"

#include "../../home/feedback/feedback_test_support.h"

#include "db_services/db_services.h"
#include "marking/marking_row.h"
#include "services/assignment_keeper.h"
#include "services/attempt_keeper.h"
#include "supabase_service/assignment_operations.h"
#include "supabase_service/publish_operations.h"

#include <QTest>

#include <functional>

namespace {

using namespace NetworkWrites;

// What one case did: what the user was told, and whether that says it is done.
struct Told
{
    bool done = false;
    QString message;
};

class LostAnswer;

struct LostAnswerCase
{
    const char *name;
    // The write's request, whose answer the proxy drops (the first one that matches).
    QByteArray method;
    QByteArray path;
    // Runs the write through the proxy, its answer to be dropped; says what the user was told
    // and leaves in countSql a "table where ..." whose count is the rows of the write.
    std::function<Told(LostAnswer &test, QString &countSql, QStringList &params)> write;
    QString doneText;
};

class LostAnswer : public Fixture, public testing::WithParamInterface<LostAnswerCase>
{
public:
    // The student's assignment copy, of an essay assignment published by a teacher of its own.
    AnsweredAssignment answeringCopy(QString &assignmentId)
    {
        Assignment assignment = Samples::essayAssignment();
        assignment.id.reset();
        assignment.accessKey = uniqueKey();
        assignment.dueDate = DateTime::fromLocal(2099, 1, 1, 9, 0, 0).value();
        QString teacherId;
        auto teacher = signInNewAccount(u"teacher"_s, kPassword, &teacherId);
        BackendClient *before = appBackendClient();
        setAppBackendClient(teacher.get());
        const auto uploaded = QCoro::waitFor(uploadAssignment(assignment));
        EXPECT_TRUE(uploaded.success) << text(uploaded.message);
        setAppBackendClient(before);
        assignmentId = pg().scalar(u"select id from public.assignments where access_key = $1"_s,
                                   {*assignment.accessKey});
        AnsweredAssignment copy = Samples::answeredAssignment();
        copy.assignmentId = assignmentId;
        copy.objectiveAnswers.reset();
        return copy;
    }

    // A student's submission of an exam made by the signed-in teacher, for marking.
    SubmissionRow submissionToMark(const QString &examId)
    {
        QString studentId;
        auto student = signInNewAccount(u"student"_s, kPassword, &studentId);
        BackendClient *before = appBackendClient();
        setAppBackendClient(student.get());
        {
            LocalUser local(studentId);
            const auto sent = QCoro::waitFor(submitTakenExam(finishedAttempt(examId)));
            EXPECT_TRUE(sent.success) << text(sent.message);
        }
        setAppBackendClient(before);
        return SubmissionRow{&examMarkingKind(), examId, studentId};
    }

    // A teacher's marking of a student's submission of their exam, saved (release: and released
    // to the student); countSql counts the submission as the save leaves it.
    Told saveMarking(bool release, QString &countSql, QStringList &params)
    {
        signIn(u"teacher"_s);
        const Exam exam = uploadable(uniqueKey());
        EXPECT_TRUE(QCoro::waitFor(uploadExam(exam)).success);
        const QString examId =
            pg().scalar(u"select id from public.exams where access_key = $1"_s, {exam.accessKey});
        pg().exec(u"update public.exams set start_date = now() - interval '1 minute' "
                  "where id = $1"_s,
                  {examId});
        const SubmissionRow row = submissionToMark(examId);
        Marking marking;
        marking.finalScore = 3.5;
        const MarkingSave saved = QCoro::waitFor(storeMarking(row, marking, release));
        countSql = release ? u"public.submissions where exam_id = $1 and essay_is_marked"_s
                           : u"public.submissions where exam_id = $1 and marked_essay is not null "
                             "and not essay_is_marked"_s;
        params = {examId};
        return Told{saved.ok, saved.ok ? u"Saved Successfully"_s : saved.error};
    }
};

Told told(const OperationResult<> &result)
{
    return Told{result.success && result.warning.isEmpty(), result.message};
}

TEST_P(LostAnswer, IsStoredOnceAndToldDone)
{
    const LostAnswerCase &c = GetParam();
    QString countSql;
    QStringList params;
    m_proxy->faultNext(c.method, c.path, ProxyFault::DropAnswer);
    const Told said = c.write(*this, countSql, params);
    EXPECT_TRUE(said.done) << text(said.message) << "\n" << text(m_proxy->describe());
    EXPECT_EQ(said.message, c.doneText);
    EXPECT_EQ(count(countSql, params), u"1"_s) << text(m_proxy->describe());
    EXPECT_EQ(m_proxy->count(ProxyFault::DropAnswer), 1) << "the answer was dropped once";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWrite, LostAnswer,
    testing::Values(
        LostAnswerCase{"ExamUpload", "POST", "/rest/v1/exams",
                       [](LostAnswer &t, QString &countSql, QStringList &params) {
                           t.signIn(u"teacher"_s);
                           const Exam exam = uploadable(uniqueKey());
                           t.m_user->put(UserStore::Exams, exam.name, exam);
                           const OperationResult<> result = QCoro::waitFor(publishExam(exam));
                           countSql = u"public.exams where access_key = $1"_s;
                           params = {exam.accessKey};
                           // Online once, and out of My Exams as after any upload.
                           EXPECT_FALSE(
                               t.m_user->store<Exam>(UserStore::Exams)->containsKey(exam.name));
                           return told(result);
                       },
                       u"Exam uploaded successfully"_s},
        LostAnswerCase{
            "ExamSubmission", "POST", "/rest/v1/submissions",
            [](LostAnswer &t, QString &countSql, QStringList &params) {
                const QString examId = t.publishedExam(uniqueKey());
                t.signIn(u"student"_s);
                const TakenExam attempt = LostAnswer::finishedAttempt(examId);
                const OperationResult<> result = QCoro::waitFor(submitTakenExam(attempt));
                countSql = u"public.submissions where exam_id = $1"_s;
                params = {examId};
                // Nothing is left to retry.
                EXPECT_TRUE(
                    t.m_user->store<TakenExam>(UserStore::PendingObjSubmissions)->isEmpty());
                return told(result);
            },
            u"Submission successful"_s},
        LostAnswerCase{
            "RetryFromPending", "POST", "/rest/v1/submissions",
            [](LostAnswer &t, QString &countSql, QStringList &params) {
                const QString examId = t.publishedExam(uniqueKey());
                t.signIn(u"student"_s);
                TakenExam attempt = LostAnswer::finishedAttempt(examId);
                attempt.lastError = u"Network error. Please check your internet connection."_s;
                t.m_user->put(UserStore::PendingObjSubmissions, examId, attempt);
                Store *pending = t.m_user->store<TakenExam>(UserStore::PendingObjSubmissions);
                t.m_user->store<TakenExam>(UserStore::PendingFullSubmissions);
                t.m_user->store<TakenExam>(UserStore::TakenExams);
                const auto result = QCoro::waitFor(AttemptKeeper::instance().retry(
                    pending, examId, submitTakenExam, localNow, {}));
                countSql = u"public.submissions where exam_id = $1"_s;
                params = {examId};
                if (!result) {
                    return Told{false, u"nothing was sent"_s};
                }
                EXPECT_FALSE(pending->containsKey(examId)) << "it left Pending Submissions";
                EXPECT_TRUE(t.m_user->store<TakenExam>(UserStore::TakenExams)->containsKey(examId))
                    << "it is filed with the taken exams";
                return Told{result->outcome == PendingRetry::Outcome::Sent, result->message};
            },
            u"Submission successful"_s},
        LostAnswerCase{"AssignmentUpload", "POST", "/rest/v1/assignments",
                       [](LostAnswer &t, QString &countSql, QStringList &params) {
                           t.signIn(u"teacher"_s);
                           Assignment assignment = Samples::essayAssignment();
                           assignment.id.reset();
                           assignment.accessKey = uniqueKey();
                           assignment.dueDate = DateTime::fromLocal(2099, 1, 1, 9, 0, 0).value();
                           const OperationResult<> result =
                               QCoro::waitFor(uploadAssignment(assignment));
                           countSql = u"public.assignments where access_key = $1"_s;
                           params = {*assignment.accessKey};
                           return told(result);
                       },
                       u"Assignment uploaded successfully"_s},
        LostAnswerCase{"PracticeUpload", "POST", "/rest/v1/practice_assignments",
                       [](LostAnswer &t, QString &countSql, QStringList &params) {
                           t.signIn(u"teacher"_s);
                           Assignment practice = Samples::practice();
                           practice.accessKey = uniqueKey();
                           practice.accessPassword = u"PASS123456"_s;
                           const OperationResult<> result =
                               QCoro::waitFor(uploadPractice(practice));
                           countSql = u"public.practice_assignments where access_key = $1"_s;
                           params = {*practice.accessKey};
                           return told(result);
                       },
                       u"Assignment uploaded as practice successfully"_s},
        LostAnswerCase{"AssignmentSubmission", "POST", "/rest/v1/assignment_submissions",
                       [](LostAnswer &t, QString &countSql, QStringList &params) {
                           t.signIn(u"student"_s);
                           QString assignmentId;
                           const AnsweredAssignment copy = t.answeringCopy(assignmentId);
                           t.m_user->put(UserStore::DAssignments, assignmentId, copy);
                           t.m_user->store<AnsweredAssignment>(UserStore::TakenAssignments);
                           AssignmentKeeper keeper;
                           const OperationResult<> result =
                               QCoro::waitFor(keeper.submit(assignmentId, false));
                           countSql = u"public.assignment_submissions where assignment_id = $1"_s;
                           params = {assignmentId};
                           EXPECT_TRUE(keeper.sentCopy(assignmentId).has_value())
                               << "filed as sent";
                           EXPECT_FALSE(keeper.answeringCopy(assignmentId).has_value());
                           return told(result);
                       },
                       u"Submission successful"_s},
        LostAnswerCase{"Feedback", "POST", "/rest/v1/feedback",
                       [](LostAnswer &t, QString &countSql, QStringList &params) {
                           t.signIn(u"student"_s);
                           SnackBarRecorder snacks;
                           FeedbackPage page(t.m_client.get(), FeedbackPage::defaultSendTimeout);
                           page.show();
                           fillFeedback(page, u"General Feedback"_s,
                                        u"Sent once, answered never."_s);
                           pressSend(page);
                           EXPECT_TRUE(QTest::qWaitFor([&] { return !page.isSending(); }, 60000));
                           countSql = u"public.feedback where created_by = $1::uuid"_s;
                           params = {t.m_userId};
                           const QString said = snacks.messages().value(0);
                           return Told{said == u"Feedback sent successfully!"_s, said};
                       },
                       u"Feedback sent successfully!"_s},
        LostAnswerCase{"MarkingSave", "PATCH", "/rest/v1/submissions",
                       [](LostAnswer &t, QString &countSql, QStringList &params) {
                           return t.saveMarking(false, countSql, params);
                       },
                       u"Saved Successfully"_s},
        LostAnswerCase{"Release", "PATCH", "/rest/v1/submissions",
                       [](LostAnswer &t, QString &countSql, QStringList &params) {
                           return t.saveMarking(true, countSql, params);
                       },
                       u"Saved Successfully"_s}),
    [](const testing::TestParamInfo<LostAnswerCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
