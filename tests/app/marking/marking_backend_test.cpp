#include "backend_test_env.h"
#include "manual_timers.h"
#include "marking_support.h"
#include "ui_test_support.h"

#include "controls/general_comment_field.h"
#include "controls/lazy_card_list.h"
#include "marking/mark_essay.h"
#include "marking/mark_essay_list.h"
#include "supabase_service/backend_access.h"

#include "richtext/controller.h"
#include "ui/snack_bar_host.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPassword = u"Secret-pass-123"_s;

// A teacher's exam with an essay part and one student's submission of three essay answers,
// made straight in the database; the pages run as the teacher through the API.
class MarkingBackend : public LocalBackendTest
{
protected:
    void SetUp() override
    {
        LocalBackendTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        m_teacher = signInNewAccount(u"teacher"_s, kPassword, &m_teacherId);
        m_studentId = createConfirmedAccount(*m_pg, uniqueEmail(u"student"_s), kPassword,
                                             {{"role", "student"}});
        m_examId = makeExam(m_teacherId);
        const QJsonObject essayAnswers{
            {u"name"_s, u"Biology essays"_s},
            {u"answers"_s, QJsonArray{QJsonObject::fromVariantMap(threeAnswers()[0].toMap()),
                                      QJsonObject::fromVariantMap(threeAnswers()[1].toMap()),
                                      QJsonObject::fromVariantMap(threeAnswers()[2].toMap())}},
            {u"daytaken"_s, u"2030-01-01T10:00:00.000"_s},
            {u"score"_s, QJsonValue::Null},
            {u"duration"_s, 30},
            {u"instruction"_s, QJsonValue::Null}};
        m_pg->exec(
            u"insert into public.submissions (exam_id, submitted_by, student_id, "
            "student_name, essay_answers) values ($1, $2::uuid, 'STU-7', 'Ada', $3::jsonb)"_s,
            {m_examId, m_studentId,
             QString::fromUtf8(QJsonDocument(essayAnswers).toJson(QJsonDocument::Compact))});
        setAppBackendClient(m_teacher.get());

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

    QString makeExam(const QString &creator)
    {
        return m_pg->scalar(
            u"insert into public.exams (name, duration, start_date, pin, type, has_essay, "
            "created_by, access_key, access_password, latest_time, obj_result) values "
            "('Biology', 60, now() - interval '1 hour', '1234', 'madebyuser', true, $1::uuid, "
            "$2, 'Password12', now() + interval '1 hour', now()) returning id"_s,
            {creator, QUuid::createUuid().toString(QUuid::Id128).left(8)});
    }

    // The row's marked_essay as PostgreSQL writes it ("" for null) and essay_is_marked.
    QString storedText()
    {
        return m_pg->scalar(u"select coalesce(marked_essay::text, '') from public.submissions "
                            "where exam_id = $1"_s,
                            {m_examId});
    }
    bool released()
    {
        return m_pg->scalar(u"select essay_is_marked::text from public.submissions where "
                            "exam_id = $1"_s,
                            {m_examId}) == u"true"_s;
    }

    MarkEssayList *openList(std::optional<QList<AnsweredEssayquestion>> answers,
                            RouteResult *result = nullptr)
    {
        auto *page = new MarkEssayList(std::move(answers), m_studentId, u"STU-7"_s, m_examId);
        QCoro::Task<QVariant> route = m_navigator->push(page);
        if (result) {
            awaitRoute(std::move(route), result);
        }
        EXPECT_TRUE(processUntil([page] { return !page->isLoading(); }, 20000));
        return page;
    }

    MarkEssay *openEntry(MarkEssayList *list, int index)
    {
        list->markEssay(index);
        processUntil([this] { return qobject_cast<MarkEssay *>(m_navigator->currentWidget()); });
        return qobject_cast<MarkEssay *>(m_navigator->currentWidget());
    }

    static void typeScore(MarkEssay *page, const QString &text)
    {
        page->scoreField()->clear();
        QTest::keyClicks(page->scoreField(), text);
    }

    void waitSaved(MarkEssay *page)
    {
        ASSERT_TRUE(processUntil([page] { return !page->isSaving(); }, 20000));
    }

    // Back on page, once it has taken what the closed page handed back.
    void backTo(QWidget *page)
    {
        ASSERT_TRUE(processUntil([this, page] { return m_navigator->currentWidget() == page; }));
        ManualTimers::settle();
    }

    // "Done", then "Save", until the final save has ended.
    void release(MarkEssayList *list)
    {
        list->confirmAndSave();
        press(openDialog(*m_navigator, u"confirmDialog"_s), u"confirm"_s);
        ASSERT_TRUE(processUntil([this] { return !m_navigator->isDialogOpen(); }));
        ManualTimers::settle();
        ASSERT_TRUE(processUntil([list] { return !list->isSaving(); }, 20000));
    }

    std::unique_ptr<HttpBackendClient> m_teacher;
    QString m_teacherId;
    QString m_studentId;
    QString m_examId;
    std::unique_ptr<Navigator> m_navigator;
    SnackCapture m_snacks;
};

TEST_F(MarkingBackend, AFirstOpeningStoresTheNewMarkingWithoutReleasingIt)
{
    MarkEssayList *list = openList(threeAnswers());
    EXPECT_FALSE(list->loadFailed());
    ASSERT_EQ(list->cards()->count(), 3);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 0.00 out of 27.5"_s);
    EXPECT_TRUE(list->doneButton()->isEnabled());
    EXPECT_TRUE(m_snacks.messages().isEmpty());

    const QJsonObject stored = QJsonDocument::fromJson(storedText().toUtf8()).object();
    const QJsonArray entries = stored[u"markedEssayQuestions"_s].toArray();
    ASSERT_EQ(entries.size(), 3);
    for (const QJsonValue &entry : entries) {
        EXPECT_TRUE(entry[u"generalComment"_s].isNull());
        EXPECT_TRUE(entry[u"finalScore"_s].isNull());
    }
    EXPECT_EQ(entries[2][u"answered"_s][u"answer"_s], QJsonValue(u""_s));
    // PostgreSQL keeps the number as written: the total stays a real.
    EXPECT_TRUE(storedText().startsWith(u"{\"finalScore\": 0.0, "_s)) << storedText().toStdString();
    EXPECT_FALSE(released());

    // Opened again, the stored marking wins over answers passed in.
    m_navigator->removeRoute(list);
    QList<AnsweredEssayquestion> other = threeAnswers().mid(0, 1);
    MarkEssayList *again = openList(other);
    EXPECT_EQ(again->cards()->count(), 3);
    EXPECT_EQ(again->marking(), unmarked(threeAnswers()));
}

TEST_F(MarkingBackend, WithNeitherAStoredMarkingNorAnswersNothingIsWritten)
{
    MarkEssayList *list = openList(std::nullopt);
    EXPECT_FALSE(list->loadFailed());
    EXPECT_EQ(list->cards()->count(), 0);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 0.00 out of 0.0"_s);
    EXPECT_EQ(storedText(), QString());
}

TEST_F(MarkingBackend, SavedMarksAreStoredAsRealsAndReleasedOnlyOnSave)
{
    MarkEssayList *list = openList(threeAnswers());
    MarkEssay *first = openEntry(list, 0);
    ASSERT_NE(first, nullptr);
    first->answerController()->setSelection({7, 12}); // "turn "
    first->highlightAndComment();
    QWidget *dialog = openDialog(*m_navigator, u"addCommentDialog"_s);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QPlainTextEdit *>(u"commentField"_s), u"Good verb"_s);
    press(dialog, u"colour_green"_s);
    press(dialog, u"add"_s);
    ASSERT_TRUE(processUntil([this] { return !m_navigator->isDialogOpen(); }));
    ManualTimers::settle();
    typeScore(first, u"7.5"_s);
    QTest::keyClicks(first->commentField()->editor(), u" Well argued. "_s);
    press(first, u"saveMarking"_s);
    waitSaved(first);
    EXPECT_EQ(m_snacks.lastMessage(), u"Saved Successfully"_s);
    EXPECT_FALSE(released());
    first->closeWithMarking();
    backTo(list);

    MarkEssay *second = openEntry(list, 1);
    ASSERT_NE(second, nullptr);
    typeScore(second, u"10"_s); // clamped to the 7.5 the question carries
    QTest::keyClicks(second->commentField()->editor(), u"   "_s);
    press(second, u"saveMarking"_s);
    waitSaved(second);
    second->closeWithMarking();
    backTo(list);

    MarkEssay *third = openEntry(list, 2);
    ASSERT_NE(third, nullptr);
    typeScore(third, u"10"_s);
    press(third, u"saveMarking"_s);
    waitSaved(third);
    third->closeWithMarking();
    backTo(list);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 25.00 out of 27.5"_s);

    // "Done", then "Cancel" or a click beside the dialog: nothing is written.
    const QString beforeDone = storedText();
    for (bool beside : {false, true}) {
        list->confirmAndSave();
        QWidget *confirm = openDialog(*m_navigator, u"confirmDialog"_s);
        ASSERT_NE(confirm, nullptr);
        if (beside) {
            QTest::mouseClick(confirm->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            press(confirm, u"cancel"_s);
        }
        processUntil([this] { return !m_navigator->isDialogOpen(); });
        ManualTimers::settle(); // the dialog's answer reaches the overview on a later turn
        EXPECT_FALSE(list->isSaving());
        EXPECT_FALSE(released());
        EXPECT_EQ(storedText(), beforeDone);
    }

    release(list);
    EXPECT_EQ(m_snacks.lastMessage(), u"Saved Successfully"_s);
    EXPECT_TRUE(released());
    EXPECT_EQ(m_navigator->currentWidget(), list);

    // The row holds exactly the expected marking, member by member.
    MarkedEssay expected = unmarked(threeAnswers());
    expected.markedEssayQuestions[0].answered.answer =
        richtext::Delta()
            .insert(u"Plants "_s)
            .insert(u"turn "_s, {{u"background"_s, u"green"_s}, {u"comment"_s, u"Good verb"_s}})
            .insert(u"light into sugar.\n"_s)
            .toJson();
    expected.markedEssayQuestions[0].finalScore = 7.5;
    expected.markedEssayQuestions[0].generalComment = u"Well argued."_s;
    expected.markedEssayQuestions[1].finalScore = 7.5;
    expected.markedEssayQuestions[1].generalComment = u""_s;
    expected.markedEssayQuestions[2].finalScore = 10.0;
    expected.markedEssayQuestions[2].generalComment = u""_s;
    expected.finalScore = 25.0;
    const QString text = storedText();
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(),
              QJsonObject::fromVariantMap(expected.toMap()));
    EXPECT_EQ(MarkedEssay::fromMap(QJsonDocument::fromJson(text.toUtf8()).toVariant().toMap()),
              expected);
    EXPECT_TRUE(text.contains(u"\"finalScore\": 7.5, "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\"finalScore\": 10.0, "_s)) << text.toStdString();
    EXPECT_TRUE(text.startsWith(u"{\"finalScore\": 25.0, "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\"score\": 10.0, "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\"generalComment\": \"\""_s)) << text.toStdString();
}

TEST_F(MarkingBackend, AnUnreadableStoredMarkingLeavesDoneDisabledAndTheRowAlone)
{
    m_pg->exec(u"update public.submissions set marked_essay = "
               "'{\"markedEssayQuestions\": [{\"generalComment\": null}]}' where exam_id = $1"_s,
               {m_examId});
    const QString before = storedText();
    SnackBarHost *host = m_navigator->snackBarHost();
    QSignalSpy shown(host, &SnackBarHost::snackBarShown);
    RouteResult result;
    MarkEssayList *list = openList(threeAnswers(), &result);
    EXPECT_TRUE(list->loadFailed());
    EXPECT_FALSE(list->doneButton()->isEnabled());
    EXPECT_EQ(list->cards()->count(), 0);
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 0.00 out of 0.0"_s);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().first().toString(), u"Check your network connection and try again"_s);
    list->confirmAndSave();
    EXPECT_FALSE(m_navigator->isDialogOpen());

    list->closeWithMarking();
    ASSERT_TRUE(processUntil([&result] { return result.closed; }));
    EXPECT_FALSE(result.value.isValid());
    EXPECT_EQ(storedText(), before);
    EXPECT_FALSE(released());
}

TEST_F(MarkingBackend, AStoppedServerLeavesDoneDisabledAndTheRowAlone)
{
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QString teacherId;
    auto teacher = signInNewAccount(u"teacher"_s, kPassword, &teacherId, server.url());
    setAppBackendClient(teacher.get());
    server.stop();

    MarkEssayList *list = openList(threeAnswers());
    EXPECT_TRUE(list->loadFailed());
    EXPECT_FALSE(list->doneButton()->isEnabled());
    EXPECT_EQ(storedText(), QString());
    EXPECT_FALSE(released());
}

TEST_F(MarkingBackend, ATeacherWhoDidNotCreateTheExamIsToldEverySaveFailed)
{
    QString otherId;
    auto other = signInNewAccount(u"teacher"_s, kPassword, &otherId);
    setAppBackendClient(other.get());

    // The row is not visible to this teacher: the marking is made from the answers, and its
    // first store changes no row.
    MarkEssayList *list = openList(threeAnswers());
    EXPECT_EQ(m_snacks.lastMessage(), u"An unexpected error occured."_s);

    MarkEssay *page = openEntry(list, 0);
    ASSERT_NE(page, nullptr);
    typeScore(page, u"5"_s);
    press(page, u"saveMarking"_s);
    waitSaved(page);
    EXPECT_EQ(m_snacks.lastMessage(), u"Failed to save. Check your connection."_s);
    page->closeWithMarking();
    backTo(list);

    release(list);
    EXPECT_EQ(m_snacks.lastMessage(), u"Failed to save. Check your connection."_s);
    EXPECT_FALSE(m_snacks.messages().contains(u"Saved Successfully"_s));
    EXPECT_EQ(storedText(), QString());
    EXPECT_FALSE(released());
}

TEST_F(MarkingBackend, AFailedSaveMarkingSaysSoAndClearsTheSavingFlag)
{
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QString teacherId;
    auto teacher = signInNewAccount(u"teacher"_s, kPassword, &teacherId, server.url());
    setAppBackendClient(teacher.get());
    server.stop();

    auto *page = new MarkEssay(unmarked(threeAnswers()), 0, m_studentId, m_examId);
    m_navigator->push(page);
    typeScore(page, u"4"_s);
    press(page, u"saveMarking"_s);
    EXPECT_TRUE(page->isSaving());
    waitSaved(page);
    EXPECT_EQ(m_snacks.lastMessage(), u"Failed to save. Check your connection."_s);
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(page->saveButton()->text(), u"Save Marking"_s);
}

TEST_F(MarkingBackend, TwoQuickPressesLandInOrder)
{
    MarkEssayList *list = openList(threeAnswers());
    MarkEssay *page = openEntry(list, 0);
    ASSERT_NE(page, nullptr);
    typeScore(page, u"3"_s);
    press(page, u"saveMarking"_s);
    ASSERT_TRUE(page->isSaving());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    typeScore(page, u"8"_s);
    press(page, u"saveMarking"_s);
    waitSaved(page);
    EXPECT_EQ(m_snacks.messages(), (QStringList{u"Saved Successfully"_s, u"Saved Successfully"_s}));
    const MarkedEssay stored =
        MarkedEssay::fromMap(QJsonDocument::fromJson(storedText().toUtf8()).toVariant().toMap());
    EXPECT_EQ(stored.markedEssayQuestions.at(0).finalScore, 8.0);
    EXPECT_EQ(stored.finalScore, 8.0);
}

} // namespace
