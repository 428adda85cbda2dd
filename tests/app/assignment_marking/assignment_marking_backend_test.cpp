/*
 * Tests the marking of submitted assignments end to end: the pages work through the API as the
 * teacher, and the outcome is read back with SQL through m_pg. makeSubmission() comes first,
 * because it fills the ids and installs the client that the pages use. openList(), openEntry(),
 * scoreAndSave() and closePage() then follow a teacher from the list into one answer and back. The
 * last two tests start from the student's side: they send altered copies and check that the server
 * keeps the teacher's questions and the student's answers.
 */
#include "assignment_support.h"
#include "backend_test_env.h"
#include "manual_timers.h"
#include "ui_test_support.h"

#include "assignments/marking_assignment/mark_assignment.h"
#include "assignments/marking_assignment/mark_assignment_list.h"
#include "controls/lazy_card_list.h"
#include "supabase_service/backend_access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the teacher and student accounts; the tests tell accounts apart by id and address.
const QString kPassword = u"Secret-pass-123"_s;

// A teacher's essay assignment and one student's submission of three answers, made straight in
// the database; the pages run as the teacher through the API (on the shared server, or on a
// private one that a test can stop).
class AssignmentMarkingBackend : public LocalBackendTest
{
protected:
    void SetUp() override
    {
        LocalBackendTest::SetUp();
        // A fatal failure or a skip in the base set-up leaves just that function, so it has to be
        // tested here before going on.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(1200, 800);
        // A plain page at the bottom, so the list can be pushed on top of it and removed again.
        m_navigator->setRoot(new QWidget);
        m_navigator->show();
    }

    void TearDown() override
    {
        // The navigator goes first, so that its pages are not left running without a client. The
        // client is then withdrawn while m_teacher, which owns it, still exists.
        m_navigator.reset();
        setAppBackendClient(nullptr);
    }

    // The teacher (signed in at url, the shared server when empty) and an essay assignment of
    // the three questions answered by threeAssignmentAnswers().
    void makeAssignment(const QUrl &url = {})
    {
        // Must come first: it fills m_teacherId, which insertAssignment() writes as the creator of
        // the row.
        m_teacher = signInNewAccount(u"teacher"_s, kPassword, &m_teacherId, url);
        QJsonArray questions;
        for (const AnsweredAssignmentQuestion &answer : threeAssignmentAnswers()) {
            // The questions are taken out of the sample answers, so that assignment and submission
            // match question by question.
            questions.append(QJsonObject::fromVariantMap(answer.assignmentQuestion.toMap()));
        }
        m_assignmentId = insertAssignment(u"essay"_s, questions);
    }

    // Needs m_teacherId. The due date is one day ahead by the database's clock, so the assignment
    // is not overdue when a test submits to it. The access key is the first 8 hex digits of a
    // random UUID. Returns the id of the new row.
    QString insertAssignment(const QString &type, const QJsonArray &questions)
    {
        return m_pg->scalar(
            u"insert into public.assignments (name, type, created_by, access_key, "
            "access_password, due_date, questions) values ('Forces', $1, $2::uuid, $3, "
            "'Password12', now() + interval '1 day', $4::jsonb) returning id"_s,
            {type, m_teacherId, QUuid::createUuid().toString(QUuid::Id128).left(8),
             QString::fromUtf8(QJsonDocument(questions).toJson(QJsonDocument::Compact))});
    }

    // The envelope a submission is stored in. The type is whatever the caller claims and may
    // differ from the assignment's own, which the test of the altered essay copy makes use of.
    static QJsonObject answeredAssignment(const QString &type, const QJsonArray &answers)
    {
        return {{u"name"_s, u"Forces"_s},
                {u"instruction"_s, u""_s},
                {u"due_date"_s, u"2030-01-01T10:00:00.000Z"_s},
                {u"type"_s, type},
                {u"student_id"_s, u"STU-9"_s},
                {u"student_name"_s, u"Grace"_s},
                {u"answers"_s, answers}};
    }

    // Keeps the order, which matters because the tests compare answers and questions by position.
    static QJsonArray answerMaps(const QList<AnsweredAssignmentQuestion> &answers)
    {
        QJsonArray maps;
        for (const AnsweredAssignmentQuestion &answer : answers) {
            maps.append(QJsonObject::fromVariantMap(answer.toMap()));
        }
        return maps;
    }

    // The assignment and one student's submission of the three answers, made straight in the
    // database; the pages run as the teacher through the API.
    void makeSubmission(const QUrl &url = {})
    {
        // Sets m_assignmentId and m_teacher, both of which are used below.
        makeAssignment(url);
        // The student gets an account but no client, since the submission is written by SQL.
        m_studentId = createConfirmedAccount(*m_pg, uniqueEmail(u"student"_s), kPassword,
                                             {{"role", "student"}});
        const QJsonObject answered =
            answeredAssignment(u"essay"_s, answerMaps(threeAssignmentAnswers()));
        // No marking is written here, so the text of the marked assignment is empty until a page
        // stores one.
        m_pg->exec(u"insert into public.assignment_submissions (assignment_id, submitted_by, "
                   "answered_assignment) values ($1, $2::uuid, $3::jsonb)"_s,
                   {m_assignmentId, m_studentId,
                    QString::fromUtf8(QJsonDocument(answered).toJson(QJsonDocument::Compact))});
        // From here on the pages act as the teacher. The application gets a plain pointer while
        // m_teacher keeps ownership.
        setAppBackendClient(m_teacher.get());
    }

    // A student sends answered for assignmentId through the API, as the application does.
    QueryResult submitAsStudent(const QString &assignmentId, const QJsonObject &answered)
    {
        // Each call signs in a new student, so a refused submission and the one that follows it
        // come from different accounts. The client is a member, so it outlives the request.
        QString studentId;
        m_student = signInNewAccount(u"student"_s, kPassword, &studentId);
        QCoro::Task<QueryResult> sent =
            m_student->execute(Query::from(u"assignment_submissions"_s)
                                   .insert(QJsonObject{{u"submitted_by"_s, studentId},
                                                       {u"assignment_id"_s, assignmentId},
                                                       {u"answered_assignment"_s, answered},
                                                       {u"is_marked"_s, false},
                                                       {u"marked_assignment"_s, QJsonValue::Null},
                                                       {u"islate"_s, false}}));
        // Runs the event loop until the reply is in. A refusal is returned in the result, for the
        // caller to check.
        return QCoro::waitFor(std::move(sent));
    }

    // The stored answered assignment of the one submission of assignmentId.
    QJsonObject storedAnswers(const QString &assignmentId)
    {
        // Expects a single submission for the assignment, as the query does not choose between
        // several.
        return QJsonDocument::fromJson(
                   m_pg->scalar(u"select answered_assignment::text from "
                                "public.assignment_submissions where assignment_id = $1"_s,
                                {assignmentId})
                       .toUtf8())
            .object();
    }

    // The marking as the column holds it. A null becomes an empty text, which stored() turns into
    // a marking built from an empty map.
    QString storedText()
    {
        return m_pg->scalar(u"select coalesce(marked_assignment::text, '') from "
                            "public.assignment_submissions where assignment_id = $1"_s,
                            {m_assignmentId});
    }
    // Reads is_marked, which stays false while scores are being saved and turns true when the
    // teacher confirms the whole marking.
    bool released()
    {
        return m_pg->scalar(u"select is_marked::text from public.assignment_submissions where "
                            "assignment_id = $1"_s,
                            {m_assignmentId}) == u"true"_s;
    }
    // Parsed from the database on each call, so it shows what was really saved and not what a page
    // holds in memory.
    MarkedAssignment stored()
    {
        return MarkedAssignment::fromMap(
            QJsonDocument::fromJson(storedText().toUtf8()).toVariant().toMap());
    }

    // Given answers, the page starts a marking from them; with std::nullopt it has to rely on the
    // one already stored. Needs the ids from makeSubmission().
    MarkAssignmentList *openList(std::optional<QList<AnsweredAssignmentQuestion>> answers)
    {
        auto *page =
            new MarkAssignmentList(std::move(answers), m_studentId, u"STU-9"_s, m_assignmentId);
        m_navigator->push(page);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // The wait ends after a failed load too, so callers check loadFailed() where that matters.
        EXPECT_TRUE(processUntil([page] { return !page->isLoading(); }, 20000));
        return page;
    }

    // The index counts from 0. The result is null when the entry's page does not appear in time,
    // so callers assert it before use.
    MarkAssignment *openEntry(MarkAssignmentList *list, int index)
    {
        list->markEntry(index);
        processUntil(
            [this] { return qobject_cast<MarkAssignment *>(m_navigator->currentWidget()); });
        return qobject_cast<MarkAssignment *>(m_navigator->currentWidget());
    }

    // Types the score, saves, and waits for the save to end.
    void scoreAndSave(MarkAssignment *page, const QString &score)
    {
        // Typed keys are added to what the field holds: without clearing, a second score of 9
        // would follow the 3 of the first.
        page->scoreField()->clear();
        QTest::keyClicks(page->scoreField(), score);
        press(page, u"saveMarking"_s);
        // Ends on success and on failure alike, which lets the test with the stopped server use
        // this helper as well.
        ASSERT_TRUE(processUntil([page] { return !page->isSaving(); }, 20000));
    }

    // Leaves the entry and waits for the list to be on top again, after which its total can be
    // compared.
    void closePage(MarkAssignment *page, MarkAssignmentList *list)
    {
        page->closeWithMarking();
        ASSERT_TRUE(processUntil([this, list] { return m_navigator->currentWidget() == list; }));
        ManualTimers::settle();
    }

    // Owns the client that the application points to, so it must live until TearDown() has
    // withdrawn it.
    std::unique_ptr<HttpBackendClient> m_teacher;
    std::unique_ptr<HttpBackendClient> m_student;
    QString m_teacherId;
    // Filled by makeSubmission() and empty in tests that call makeAssignment() alone.
    QString m_studentId;
    QString m_assignmentId;
    // Held by pointer so that TearDown() can destroy it before the client is withdrawn.
    std::unique_ptr<Navigator> m_navigator;
    SnackCapture m_snacks;
};

// Takes one submission through its whole life: opened, closed and reopened, scored in part, and at
// last released.
TEST_F(AssignmentMarkingBackend, MarkingTotalsAndReleasesTheRow)
{
    makeSubmission();
    MarkAssignmentList *list = openList(threeAssignmentAnswers());
    ASSERT_EQ(list->cards()->count(), 3);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 0.00 out of 17.5"_s);
    // Opening the list has already stored a marking without scores, before the teacher does
    // anything.
    EXPECT_EQ(stored(), unmarkedAssignment(threeAssignmentAnswers()));
    // The raw text is checked too, because after parsing 0 and 0.0 would look the same.
    EXPECT_TRUE(storedText().startsWith(u"{\"finalScore\": 0.0, "_s)) << storedText().toStdString();
    EXPECT_FALSE(released());

    // Reopened, the stored marking is read back.
    m_navigator->removeRoute(list);
    // Without answers passed in, the content can come only from what the first opening stored.
    list = openList(std::nullopt);
    EXPECT_EQ(list->marking(), unmarkedAssignment(threeAssignmentAnswers()));

    MarkAssignment *first = openEntry(list, 0);
    ASSERT_NE(first, nullptr);
    scoreAndSave(first, u"4"_s);
    closePage(first, list);
    MarkAssignment *second = openEntry(list, 1);
    ASSERT_NE(second, nullptr);
    scoreAndSave(second, u"2"_s);
    closePage(second, list);
    // 4 for the first answer and 2 for the second make 6.00; the third has no score and adds
    // nothing.
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 6.00 out of 17.5"_s);
    EXPECT_EQ(stored().finalScore, 6.0);
    // Saving single scores updates the total in the row but does not release it.
    EXPECT_FALSE(released());

    // Releasing takes a confirmation. The steps below wait for the dialog to close and then for
    // the save to end, since the row is read right after.
    list->confirmAndSave();
    press(openDialog(*m_navigator, u"confirmDialog"_s), u"confirm"_s);
    ASSERT_TRUE(processUntil([this] { return !m_navigator->isDialogOpen(); }));
    ManualTimers::settle();
    ASSERT_TRUE(processUntil([list] { return !list->isSaving(); }, 20000));
    EXPECT_EQ(m_snacks.lastMessage(), u"Saved Successfully"_s);
    EXPECT_TRUE(released());
    EXPECT_EQ(stored(), list->marking());
    // The unscored answer stays without a value and does not become 0, so releasing does not
    // depend on a score for each answer.
    EXPECT_EQ(stored().markedAssignmentQuestions.at(2).finalScore, std::nullopt);
}

// Saves 3 and then 9 on the same open page. The second score has to replace the first, so the
// total is 9 and not 3 + 9 = 12.
TEST_F(AssignmentMarkingBackend, TwoSavesCountTheSecondScoreOnce)
{
    makeSubmission();
    MarkAssignmentList *list = openList(threeAssignmentAnswers());
    MarkAssignment *page = openEntry(list, 2);
    ASSERT_NE(page, nullptr);
    scoreAndSave(page, u"3"_s);
    scoreAndSave(page, u"9"_s);
    EXPECT_EQ(stored().markedAssignmentQuestions.at(2).finalScore, 9.0);
    EXPECT_EQ(stored().finalScore, 9.0);
    closePage(page, list);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 9.00 out of 17.5"_s);
}

TEST_F(AssignmentMarkingBackend, AStoppedServerFailsTheSaveAndTheBackArrowKeepsTheLastSaved)
{
    // A server of its own, because stopping the shared one would break other tests.
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // The address reaches the teacher's client through the sign-in. The fixture's SQL does not go
    // through that client, so the row can still be read after the stop.
    makeSubmission(server.url());
    MarkAssignmentList *list = openList(threeAssignmentAnswers());
    MarkAssignment *page = openEntry(list, 0);
    ASSERT_NE(page, nullptr);
    scoreAndSave(page, u"4"_s);
    server.stop();
    // This 5 is typed but never reaches the row, so 4 remains the last saved score.
    scoreAndSave(page, u"5"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Failed to save. Check your connection."_s);
    closePage(page, list);
    // Going back hands the list the saved 4 and drops the unsaved 5, which keeps the total in step
    // with the database.
    EXPECT_EQ(list->marking().markedAssignmentQuestions.at(0).finalScore, 4.0);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 4.00 out of 17.5"_s);
    EXPECT_EQ(stored().markedAssignmentQuestions.at(0).finalScore, 4.0);

    // Opened again while the server is down: Done stays disabled.
    m_navigator->removeRoute(list);
    list = openList(threeAssignmentAnswers());
    // The load fails even though the answers were passed in, and with Done disabled the teacher
    // cannot release a marking that was not loaded.
    EXPECT_TRUE(list->loadFailed());
    EXPECT_FALSE(list->doneButton()->isEnabled());
    EXPECT_FALSE(released());
}

TEST_F(AssignmentMarkingBackend, AnEssayCopyAlteredByTheStudentIsMarkedOnTheTeachersQuestions)
{
    makeAssignment();
    // Each answer is altered in a different part of its question: the marks, the text and the
    // picture. The answers themselves stay as they were.
    QList<AnsweredAssignmentQuestion> altered = threeAssignmentAnswers();
    altered[0].assignmentQuestion.marksAvailable = 50;
    altered[1].assignmentQuestion.question = doc(u"An easier question"_s);
    altered[2].assignmentQuestion.image = QByteArray("not the teacher's picture");

    // One answer dropped: refused, nothing stored.
    const QueryResult short_ = submitAsStudent(
        m_assignmentId, answeredAssignment(u"essay"_s, answerMaps(altered.mid(0, 2))));
    ASSERT_FALSE(short_.ok());
    // A lost connection would make ok() false as well, so the message has to name the table that
    // refused the row.
    EXPECT_TRUE(short_.error().message.contains(u"assignment_submissions"_s))
        << short_.error().message.toStdString();
    EXPECT_EQ(m_pg->scalar(u"select count(*) from public.assignment_submissions where "
                           "assignment_id = $1"_s,
                           {m_assignmentId}),
              u"0"_s);

    // Every answer with its own altered question: kept, on the teacher's questions.
    const QueryResult sent =
        submitAsStudent(m_assignmentId, answeredAssignment(u"objective"_s, answerMaps(altered)));
    ASSERT_TRUE(sent.ok()) << sent.error().toString().toStdString();
    const AnsweredAssignment stored =
        AnsweredAssignment::fromMap(storedAnswers(m_assignmentId).toVariantMap());
    EXPECT_EQ(stored.type, u"essay"_s);
    ASSERT_TRUE(stored.essayAnswers.has_value());
    ASSERT_EQ(stored.essayAnswers->size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Question by question the teacher's version is back, while the answer beside it is still
        // the student's.
        EXPECT_EQ(stored.essayAnswers->at(i).assignmentQuestion,
                  threeAssignmentAnswers()[i].assignmentQuestion)
            << i;
        EXPECT_EQ(stored.essayAnswers->at(i).answer, altered[i].answer) << i;
    }
    // An essay gets no score on arrival. coalesce makes the null visible as a word.
    EXPECT_EQ(m_pg->scalar(u"select coalesce(score::text, 'none') from "
                           "public.assignment_submissions where assignment_id = $1"_s,
                           {m_assignmentId}),
              u"none"_s);
}

TEST_F(AssignmentMarkingBackend, AnObjectiveCopyIsScoredByTheAssignmentsOwnKey)
{
    // Called for the teacher account, whose id the objective assignment below needs; the essay
    // assignment it also makes is not used here.
    makeAssignment();
    const auto question = [](const QString &text, const QString &correct) {
        ObjAssignmentQuestion q;
        q.question = doc(text);
        q.correctAnswer = correct;
        q.options = Options{doc(u"a"_s), doc(u"b"_s), doc(u"c"_s), doc(u"d"_s), std::nullopt};
        q.type = u"normal"_s;
        q.iscomplete = true;
        return q;
    };
    // The teacher's key is B, C and F, where F marks a question whose answer was never set.
    const QList<ObjAssignmentQuestion> key{question(u"One"_s, u"B"_s), question(u"Two"_s, u"C"_s),
                                           question(u"Three"_s, u"F"_s)};
    QJsonArray questions;
    for (const ObjAssignmentQuestion &q : key) {
        questions.append(QJsonObject::fromVariantMap(q.toMap()));
    }
    const QString id = insertAssignment(u"objective"_s, questions);

    // The copy claims A is right everywhere and picks A, C, and nothing ("F") for a question
    // whose key was never set.
    QJsonArray answers;
    const QStringList chosen{u"A"_s, u"C"_s, u"F"_s};
    for (int i = 0; i < 3; ++i) {
        ObjAssignmentQuestion claimed = key[i];
        claimed.correctAnswer = u"A"_s;
        // The flag after the chosen option is false for F, the question left unanswered.
        answers.append(QJsonObject::fromVariantMap(
            ObjAnsweredAssignmentQuestion{claimed, chosen[i], chosen[i] != u"F"_s, {}}.toMap()));
    }
    const QueryResult sent = submitAsStudent(id, answeredAssignment(u"objective"_s, answers));
    ASSERT_TRUE(sent.ok()) << sent.error().toString().toStdString();
    // Against the teacher's key, A for B is wrong, C for C is right, and F for F earns nothing
    // although the two are equal, which leaves 1.
    EXPECT_EQ(m_pg->scalar(u"select score::text from public.assignment_submissions where "
                           "assignment_id = $1"_s,
                           {id}),
              u"1"_s);
    const AnsweredAssignment stored = AnsweredAssignment::fromMap(storedAnswers(id).toVariantMap());
    ASSERT_TRUE(stored.objectiveAnswers.has_value());
    ASSERT_EQ(stored.objectiveAnswers->size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The stored questions carry the teacher's correct answers again in place of the claimed
        // A, and the choices stay the student's.
        EXPECT_EQ(stored.objectiveAnswers->at(i).assignmentQuestion, key[i]) << i;
        EXPECT_EQ(stored.objectiveAnswers->at(i).userAnswer, chosen[i]) << i;
    }

    // Four answers to three questions: refused.
    answers.append(answers.first());
    // The extra answer repeats the first one, so the count is what is wrong with this copy. It is
    // sent last because the queries above expect one submission.
    const QueryResult extra = submitAsStudent(id, answeredAssignment(u"objective"_s, answers));
    EXPECT_FALSE(extra.ok());
}

} // namespace
