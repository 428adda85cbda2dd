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
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(1200, 800);
        m_navigator->setRoot(new QWidget);
        m_navigator->show();
    }

    void TearDown() override
    {
        m_navigator.reset();
        setAppBackendClient(nullptr);
    }

    // The teacher (signed in at url, the shared server when empty), the assignment and the row.
    void makeSubmission(const QUrl &url = {})
    {
        m_teacher = signInNewAccount(u"teacher"_s, kPassword, &m_teacherId, url);
        m_studentId = createConfirmedAccount(*m_pg, uniqueEmail(u"student"_s), kPassword,
                                             {{"role", "student"}});
        m_assignmentId = m_pg->scalar(
            u"insert into public.assignments (name, type, created_by, access_key, "
            "access_password, due_date) values ('Forces', 'essay', $1::uuid, $2, 'Password12', "
            "now() + interval '1 day') returning id"_s,
            {m_teacherId, QUuid::createUuid().toString(QUuid::Id128).left(8)});
        QJsonArray answers;
        for (const AnsweredAssignmentQuestion &answer : threeAssignmentAnswers()) {
            answers.append(QJsonObject::fromVariantMap(answer.toMap()));
        }
        const QJsonObject answered{{u"name"_s, u"Forces"_s},
                                   {u"type"_s, u"essay"_s},
                                   {u"student_id"_s, u"STU-9"_s},
                                   {u"student_name"_s, u"Grace"_s},
                                   {u"answers"_s, answers}};
        m_pg->exec(u"insert into public.assignment_submissions (assignment_id, submitted_by, "
                   "answered_assignment) values ($1, $2::uuid, $3::jsonb)"_s,
                   {m_assignmentId, m_studentId,
                    QString::fromUtf8(QJsonDocument(answered).toJson(QJsonDocument::Compact))});
        setAppBackendClient(m_teacher.get());
    }

    QString storedText()
    {
        return m_pg->scalar(u"select coalesce(marked_assignment::text, '') from "
                            "public.assignment_submissions where assignment_id = $1"_s,
                            {m_assignmentId});
    }
    bool released()
    {
        return m_pg->scalar(u"select is_marked::text from public.assignment_submissions where "
                            "assignment_id = $1"_s,
                            {m_assignmentId}) == u"true"_s;
    }
    MarkedAssignment stored()
    {
        return MarkedAssignment::fromMap(
            QJsonDocument::fromJson(storedText().toUtf8()).toVariant().toMap());
    }

    MarkAssignmentList *openList(std::optional<QList<AnsweredAssignmentQuestion>> answers)
    {
        auto *page =
            new MarkAssignmentList(std::move(answers), m_studentId, u"STU-9"_s, m_assignmentId);
        m_navigator->push(page);
        EXPECT_TRUE(processUntil([page] { return !page->isLoading(); }, 20000));
        return page;
    }

    MarkAssignment *openEntry(MarkAssignmentList *list, int index)
    {
        list->markEntry(index);
        processUntil([this] { return qobject_cast<MarkAssignment *>(m_navigator->currentWidget()); });
        return qobject_cast<MarkAssignment *>(m_navigator->currentWidget());
    }

    // Types the score, saves, and waits for the save to end.
    void scoreAndSave(MarkAssignment *page, const QString &score)
    {
        page->scoreField()->clear();
        QTest::keyClicks(page->scoreField(), score);
        press(page, u"saveMarking"_s);
        ASSERT_TRUE(processUntil([page] { return !page->isSaving(); }, 20000));
    }

    void closePage(MarkAssignment *page, MarkAssignmentList *list)
    {
        page->closeWithMarking();
        ASSERT_TRUE(processUntil([this, list] { return m_navigator->currentWidget() == list; }));
        ManualTimers::settle();
    }

    std::unique_ptr<HttpBackendClient> m_teacher;
    QString m_teacherId;
    QString m_studentId;
    QString m_assignmentId;
    std::unique_ptr<Navigator> m_navigator;
    SnackCapture m_snacks;
};

TEST_F(AssignmentMarkingBackend, MarkingTotalsAndReleasesTheRow)
{
    makeSubmission();
    MarkAssignmentList *list = openList(threeAssignmentAnswers());
    ASSERT_EQ(list->cards()->count(), 3);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 0.00 out of 17.5"_s);
    EXPECT_EQ(stored(), unmarkedAssignment(threeAssignmentAnswers()));
    EXPECT_TRUE(storedText().startsWith(u"{\"finalScore\": 0.0, "_s)) << storedText().toStdString();
    EXPECT_FALSE(released());

    // Reopened, the stored marking is read back.
    m_navigator->removeRoute(list);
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
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 6.00 out of 17.5"_s);
    EXPECT_EQ(stored().finalScore, 6.0);
    EXPECT_FALSE(released());

    list->confirmAndSave();
    press(openDialog(*m_navigator, u"confirmDialog"_s), u"confirm"_s);
    ASSERT_TRUE(processUntil([this] { return !m_navigator->isDialogOpen(); }));
    ManualTimers::settle();
    ASSERT_TRUE(processUntil([list] { return !list->isSaving(); }, 20000));
    EXPECT_EQ(m_snacks.lastMessage(), u"Saved Successfully"_s);
    EXPECT_TRUE(released());
    EXPECT_EQ(stored(), list->marking());
    EXPECT_EQ(stored().markedAssignmentQuestions.at(2).finalScore, std::nullopt);
}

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
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    makeSubmission(server.url());
    MarkAssignmentList *list = openList(threeAssignmentAnswers());
    MarkAssignment *page = openEntry(list, 0);
    ASSERT_NE(page, nullptr);
    scoreAndSave(page, u"4"_s);
    server.stop();
    scoreAndSave(page, u"5"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Failed to save. Check your connection."_s);
    closePage(page, list);
    EXPECT_EQ(list->marking().markedAssignmentQuestions.at(0).finalScore, 4.0);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 4.00 out of 17.5"_s);
    EXPECT_EQ(stored().markedAssignmentQuestions.at(0).finalScore, 4.0);

    // Opened again while the server is down: Done stays disabled.
    m_navigator->removeRoute(list);
    list = openList(threeAssignmentAnswers());
    EXPECT_TRUE(list->loadFailed());
    EXPECT_FALSE(list->doneButton()->isEnabled());
    EXPECT_FALSE(released());
}

} // namespace
