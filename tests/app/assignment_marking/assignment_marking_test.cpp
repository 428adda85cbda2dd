/*
 * Drives the pages for marking an assignment and for viewing a marked one through their widgets,
 * over a fake backend. The fixture answers queries from a handler that reads its members, so a
 * test chooses the outcome of a save through m_failing and looks in on the moment of sending
 * through m_onUpdate. Tests push a page, wait with processUntil for its load or save to end, then
 * leave through closeWithMarking and examine what the route hands back. Two parameterised suites
 * take the overview through a refused first store and through a back press during a running save.
 */
#include "assignment_support.h"
#include "ui_test_support.h"

#include "assignments/marking_assignment/mark_assignment.h"
#include "assignments/marking_assignment/mark_assignment_list.h"
#include "assignments/marking_assignment/view_marked_assignment.h"
#include "controls/general_comment_field.h"
#include "controls/lazy_card_list.h"
#include "providers/question_panel.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "richtext/controller.h"
#include "richtext/viewer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using richtext::Delta;

namespace {

// The comment sits in the same attribute map as the colour, so it travels with the run of text
// that the map is inserted with.
QJsonObject highlight(const QString &colour, const QString &comment)
{
    return {{u"background"_s, colour}, {u"comment"_s, comment}};
}

// A backend whose selects find no marking and whose updates change one row, or fail while
// m_failing is set.
class AssignmentMarkingScreens : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // The handler captures the fixture rather than copies of its flags, so a change of
        // m_failing or m_onUpdate between two saves takes effect at the next query.
        m_backend.setHandler([this](const Query &query) {
            // Selects return before the hook and the failure check. A test can therefore refuse
            // the stores while the overview still loads.
            if (query.method() == Query::Method::Select) {
                return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
            }
            // Most tests set no hook, and calling an empty std::function throws. The hook runs
            // before m_failing is read, while the sender is still waiting for its answer.
            if (m_onUpdate) {
                m_onUpdate();
            }
            if (m_failing) {
                BackendError error;
                error.kind = BackendError::Kind::Socket;
                error.message = u"connection refused"_s;
                return QueryResult(error);
            }
            return QueryResult(QueryResponse{{}, 1, {}});
        });
        setAppBackendClient(&m_backend);
    }
    void TearDown() override
    {
        // The client is a member of the fixture and dies with it, so it is withdrawn from the
        // application before that happens.
        setAppBackendClient(nullptr);
        ViewerFixture::TearDown();
    }

    // Pushes a page for a single question worth the given marks, which makes the marking's total
    // equal to that question's score. A test that needs the value handed back passes a result,
    // which has to outlive the route because it is filled in when the page closes.
    MarkAssignment *markPage(double worth, RouteResult *result = nullptr)
    {
        auto *page = new MarkAssignment(
            unmarkedAssignment({assignmentAnswer(u"Q"_s, worth, doc(u"An answer"_s))}), 0,
            u"student-1"_s, u"assignment-1"_s);
        QCoro::Task<QVariant> route = navigator().push(page);
        if (result) {
            awaitRoute(std::move(route), result);
        }
        settle();
        return page;
    }

    // Sends key events instead of setting the text, so that input the field refuses, such as
    // letters, does not land in it. Clearing first makes the new text replace the old score rather
    // than extend it.
    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    // The wait ends for a refused save as well as for a stored one, so callers check the outcome
    // themselves. ASSERT_TRUE needs a function returning void and leaves this helper alone: after
    // a timeout the failure is recorded, but the calling test goes on.
    void saveAndWait(MarkAssignment *page)
    {
        press(page, u"saveMarking"_s);
        ASSERT_TRUE(processUntil([page] { return !page->isSaving(); }));
    }

    FakeBackendClient m_backend;
    bool m_failing = false;
    std::function<void()> m_onUpdate; // runs while an update is being answered
};

struct ScoreCase
{
    const char *name;
    const char *typed;
    // Expected score() on a question worth 10.
    double score;
    // Expected text of the field, held apart from the score because the two can differ: refused
    // letters leave the field empty while the score is 0.
    const char *field;
};

// googletest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the bytes of the struct.
void PrintTo(const ScoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class AssignmentScoreField : public AssignmentMarkingScreens,
                             public testing::WithParamInterface<ScoreCase>
{};

TEST_P(AssignmentScoreField, TypedScoresAreClampedToTheMarks)
{
    const ScoreCase &c = GetParam();
    MarkAssignment *page = markPage(10);
    type(page->scoreField(), QString::fromUtf8(c.typed));
    EXPECT_DOUBLE_EQ(page->score(), c.score);
    // A score outside the range is also rewritten in the field: 12 on a question worth 10 becomes
    // "10.0" and -3 becomes "0.0". A score within the range keeps the typed form, so "7.25" is not
    // rounded to one decimal.
    EXPECT_EQ(page->scoreField()->text(), QString::fromUtf8(c.field));
}

INSTANTIATE_TEST_SUITE_P(Typing, AssignmentScoreField,
                         testing::Values(ScoreCase{"AboveTheMarks", "12", 10.0, "10.0"},
                                         ScoreCase{"Negative", "-3", 0.0, "0.0"},
                                         ScoreCase{"KeptAsTyped", "7.25", 7.25, "7.25"},
                                         ScoreCase{"LettersAreRefusedAsTyped", "abc", 0.0, ""}),
                         [](const testing::TestParamInfo<ScoreCase> &info) {
                             // The name becomes part of the test's name, where googletest accepts
                             // letters, digits and underscores, so the case names are written
                             // without spaces.
                             return std::string(info.param.name);
                         });

TEST_F(AssignmentMarkingScreens, TheSliderShowsTwoDecimalsAndASaveCoversThePage)
{
    MarkAssignment *page = markPage(10);
    // On this page worth 10, position 45000 stands for 4.5, which is 10000 steps to a mark. The
    // slider writes two decimals, unlike the clamped texts with their one.
    page->slider()->setValue(45000);
    EXPECT_EQ(page->scoreField()->text(), u"4.50"_s);
    EXPECT_DOUBLE_EQ(page->score(), 4.5);
    ASSERT_NE(page->savingCover(), nullptr);
    EXPECT_FALSE(page->savingCover()->isVisible());
    bool coveredWhileSending = false;
    // The cover is hidden again by the time the wait below ends, so its visibility has to be
    // sampled from inside the update.
    m_onUpdate = [&] {
        coveredWhileSending = page->savingCover()->isVisible();
    };
    press(page, u"saveMarking"_s);
    ASSERT_TRUE(processUntil([page] { return !page->isSaving(); }));
    EXPECT_TRUE(coveredWhileSending);
    EXPECT_FALSE(page->savingCover()->isVisible());
    EXPECT_EQ(page->marking().markedAssignmentQuestions.at(0).finalScore, 4.5);
    // Comparing the whole list also rules out a second message from the same save.
    EXPECT_EQ(m_snackBars, QStringList{u"Saved Successfully"_s});
}

TEST_F(AssignmentMarkingScreens, TheBackArrowHandsBackTheLastSuccessfulSaveOnly)
{
    // Never saved: nothing.
    RouteResult unsaved;
    MarkAssignment *page = markPage(10, &unsaved);
    type(page->scoreField(), u"3"_s);
    page->closeWithMarking();
    ASSERT_TRUE(processUntil([&unsaved] { return unsaved.closed; }));
    // The typed 3 was not sent, so the route closes with an invalid QVariant rather than with a
    // marking whose total is 0.
    EXPECT_FALSE(unsaved.value.isValid());

    // Saved with 4, then a failed save of 6 and a change never saved: the marking with 4.
    RouteResult result;
    page = markPage(10, &result);
    type(page->scoreField(), u"4"_s);
    saveAndWait(page);
    // Set after the save of 4 has ended, so the refusal hits the save of 6 alone.
    m_failing = true;
    type(page->scoreField(), u"6"_s);
    saveAndWait(page);
    EXPECT_EQ(m_snackBars.last(), u"Failed to save. Check your connection."_s);
    type(page->scoreField(), u"8"_s);
    page->closeWithMarking();
    ASSERT_TRUE(processUntil([&result] { return result.closed; }));
    const std::optional<MarkedAssignment> back = assignmentHandedBack(result);
    ASSERT_TRUE(back.has_value());
    // The page keeps the last stored marking apart from the one being edited: neither the refused
    // 6 nor the typed 8 may show up here.
    EXPECT_EQ(back->markedAssignmentQuestions.at(0).finalScore, 4.0);
    EXPECT_EQ(back->finalScore, 4.0);
}

TEST_F(AssignmentMarkingScreens, TheOverviewTicksAnswersByTheirExactText)
{
    QList<AnsweredAssignmentQuestion> answers = threeAssignmentAnswers();
    // This document holds nothing but a line break, yet its text differs from the one form that
    // counts as empty, so its card is ticked. The blanks in the next answer do not count as an
    // answer. Both are worth 1, which leaves 17.5 of the 19.5 marks below to the three shared
    // answers.
    answers.append(assignmentAnswer(u"Four"_s, 1, u"[{\"insert\":\"\\n\"}]"_s));
    answers.append(assignmentAnswer(u"Five"_s, 1, u"   "_s));
    auto *list =
        push(new MarkAssignmentList(answers, u"student-1"_s, u"STU-9"_s, u"assignment-1"_s));
    ASSERT_TRUE(processUntil([list] { return !list->isLoading(); }));
    settle();
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 0.00 out of 19.5"_s);
    QList<bool> ticks;
    for (int i = 0; i < 5; ++i) {
        QWidget *card = list->cards()->card(i);
        ASSERT_NE(card, nullptr);
        // The tick is a label found by its object name, and an unticked card has no such label at
        // all.
        ticks << (card->findChild<QLabel *>(u"essayCardAnswered"_s) != nullptr);
    }
    // Text; the one empty-document text; never opened; an empty document written as a list of
    // operations; blanks.
    EXPECT_EQ(ticks, (QList<bool>{true, false, false, true, false}));
}

TEST_F(AssignmentMarkingScreens, AnOverviewWithoutQuestionsCannotBeReleased)
{
    RouteResult result;
    auto *list =
        new MarkAssignmentList(std::nullopt, u"student-1"_s, u"STU-9"_s, u"assignment-1"_s);
    // Awaits the route itself instead of using push, because the value handed back is examined at
    // the end.
    awaitRoute(navigator().push(list), &result);
    ASSERT_TRUE(processUntil([list] { return !list->isLoading(); }));
    EXPECT_EQ(list->finalScoreText(), u"Final Score: 0.00 out of 0.0"_s);
    EXPECT_FALSE(list->doneButton()->isEnabled());
    list->closeWithMarking();
    ASSERT_TRUE(processUntil([&result] { return result.closed; }));
    // No marking was stored, so the caller gets an invalid value and can tell this from a marking
    // with total 0.
    EXPECT_FALSE(result.value.isValid());
    EXPECT_TRUE(m_backend.executed().size() == 1); // the load, nothing written
}

// What the teacher does on the overview after the first store of the new marking failed.
enum class AfterFailedStore { Nothing, SaveAQuestion, Release };

struct AfterFailedStoreCase
{
    const char *name;
    AfterFailedStore step;
    std::optional<double> handedBackTotal; // none: nothing handed back
};

void PrintTo(const AfterFailedStoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailedFirstStore : public AssignmentMarkingScreens,
                         public testing::WithParamInterface<AfterFailedStoreCase>
{};

// The overview hands a marking back to the submission tile only once one has reached the row.
TEST_P(FailedFirstStore, TheOverviewHandsBackOnlyAMarkingThatReachedTheRow)
{
    const AfterFailedStoreCase &c = GetParam();
    // Set before the push because the overview stores a new marking as part of opening, once its
    // select has found none. That store is the one refused here.
    m_failing = true;
    RouteResult result;
    auto *list = new MarkAssignmentList(threeAssignmentAnswers(), u"student-1"_s, u"STU-9"_s,
                                        u"assignment-1"_s);
    awaitRoute(navigator().push(list), &result);
    ASSERT_TRUE(processUntil([list] { return !list->isLoading(); }));
    settle();
    EXPECT_EQ(m_snackBars, QStringList{u"An unexpected error occured."_s});
    ASSERT_EQ(list->cards()->count(), 3);
    // The refused store leaves the button enabled, since releasing is one of the ways to get the
    // marking into the row afterwards.
    EXPECT_TRUE(list->doneButton()->isEnabled());

    // Updates succeed from here on, so the step chosen by the case alone decides whether a marking
    // reaches the row.
    m_failing = false;
    if (c.step == AfterFailedStore::SaveAQuestion) {
        list->markEntry(0);
        settle();
        auto *page = qobject_cast<MarkAssignment *>(top());
        ASSERT_NE(page, nullptr);
        type(page->scoreField(), u"4"_s);
        saveAndWait(page);
        page->closeWithMarking();
        // The page closes through the event loop, and the overview has to be on top again before
        // it can be closed in its turn.
        ASSERT_TRUE(processUntil([this, list] { return top() == list; }));
        settle();
    } else if (c.step == AfterFailedStore::Release) {
        list->confirmAndSave();
        press(openDialog(navigator(), u"confirmDialog"_s), u"confirm"_s);
        // Waits in stages: the dialog closes, pending events run, and then the save has to end.
        // Without the first two, a false isSaving could mean that the save had not started yet.
        ASSERT_TRUE(processUntil([this] { return !navigator().isDialogOpen(); }));
        settle();
        ASSERT_TRUE(processUntil([list] { return !list->isSaving(); }));
        EXPECT_EQ(m_snackBars.last(), u"Saved Successfully"_s);
    }
    list->closeWithMarking();
    ASSERT_TRUE(processUntil([&result] { return result.closed; }));
    const std::optional<MarkedAssignment> back = assignmentHandedBack(result);
    // Presence is compared before the total, because a marking released without scores has total 0
    // and must not be confused with nothing handed back.
    ASSERT_EQ(back.has_value(), c.handedBackTotal.has_value());
    if (back) {
        EXPECT_EQ(back->finalScore, c.handedBackTotal);
    }
}

// Closing straight away hands back nothing, as no store got through. Saving 4 on the first
// question gives total 4, since the two unmarked questions add nothing. Releasing stores the
// marking without scores, so a marking with total 0 comes back.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailedFirstStore,
    testing::Values(
        AfterFailedStoreCase{"NothingSavedSince", AfterFailedStore::Nothing, std::nullopt},
        AfterFailedStoreCase{"AQuestionSavedSince", AfterFailedStore::SaveAQuestion, 4.0},
        AfterFailedStoreCase{"ReleasedSince", AfterFailedStore::Release, 0.0}),
    [](const testing::TestParamInfo<AfterFailedStoreCase> &info) {
        return std::string(info.param.name);
    });

// The two flags cover their four combinations. The expected entry is 3 if the running save landed,
// otherwise 2 if that was saved before, and otherwise no score.
struct BackDuringSaveCase
{
    const char *name;
    bool savedBefore; // 2 was saved before the save of 3 during which the back arrow is pressed
    bool landed;      // the save of 3 reaches the row
    std::optional<double> entryScore; // the overview's score of the entry afterwards
};

void PrintTo(const BackDuringSaveCase &c, std::ostream *os)
{
    *os << c.name;
}

class BackDuringSave : public AssignmentMarkingScreens,
                       public testing::WithParamInterface<BackDuringSaveCase>
{};

// The back arrow pressed while a save runs closes the page once the save ends, and the
// overview then holds, releases and hands back what the row holds.
TEST_P(BackDuringSave, TheOverviewTakesWhatTheRunningSaveStored)
{
    const BackDuringSaveCase &c = GetParam();
    RouteResult result;
    auto *list = new MarkAssignmentList(threeAssignmentAnswers(), u"student-1"_s, u"STU-9"_s,
                                        u"assignment-1"_s);
    awaitRoute(navigator().push(list), &result);
    ASSERT_TRUE(processUntil([list] { return !list->isLoading(); }));
    settle();
    list->markEntry(0);
    settle();
    auto *page = qobject_cast<MarkAssignment *>(top());
    ASSERT_NE(page, nullptr);
    if (c.savedBefore) {
        type(page->scoreField(), u"2"_s);
        saveAndWait(page);
    }
    type(page->scoreField(), u"3"_s);
    // Set after the earlier save of 2, which has to succeed in the cases that make it.
    m_failing = !c.landed;
    bool backPressed = false;
    m_onUpdate = [&] {
        // The hook stays installed and runs again for the update sent by "Done", when the page has
        // already closed. The flag keeps it from reaching for that page a second time.
        if (!backPressed) {
            backPressed = true;
            page->closeWithMarking();
        }
    };
    press(page, u"saveMarking"_s);
    // Nothing presses back again here: the press made during the save has to close the page by
    // itself.
    ASSERT_TRUE(processUntil([this, list] { return top() == list; }));
    settle();
    EXPECT_TRUE(backPressed);
    EXPECT_EQ(list->markingSheet().entries.at(0).finalScore, c.entryScore);

    // "Done" stores the overview's marking.
    m_failing = false;
    // Counted just before the release, so the check below shows that it sends exactly one query,
    // an update, with no reload in between.
    const qsizetype queries = m_backend.executed().size();
    list->confirmAndSave();
    press(openDialog(navigator(), u"confirmDialog"_s), u"confirm"_s);
    ASSERT_TRUE(processUntil([this] { return !navigator().isDialogOpen(); }));
    settle();
    ASSERT_TRUE(processUntil([list] { return !list->isSaving(); }));
    ASSERT_EQ(m_backend.executed().size(), queries + 1);
    EXPECT_EQ(m_backend.executed().last().method(), Query::Method::Update);
    EXPECT_EQ(list->markingSheet().entries.at(0).finalScore, c.entryScore);
    list->closeWithMarking();
    ASSERT_TRUE(processUntil([&result] { return result.closed; }));
    const std::optional<MarkedAssignment> back = assignmentHandedBack(result);
    ASSERT_TRUE(back.has_value());
    // The marking is handed back even when the save of 3 was refused and nothing preceded it,
    // because "Done" has stored it. An entry without a score then counts as 0 in the total.
    EXPECT_EQ(back->finalScore, c.entryScore.value_or(0));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, BackDuringSave,
    testing::Values(BackDuringSaveCase{"AfterAnEarlierSaveLanded", true, true, 3.0},
                    BackDuringSaveCase{"AfterAnEarlierSaveFailed", true, false, 2.0},
                    BackDuringSaveCase{"FirstSaveLanded", false, true, 3.0},
                    BackDuringSaveCase{"FirstSaveFailed", false, false, std::nullopt}),
    [](const testing::TestParamInfo<BackDuringSaveCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(AssignmentMarkingScreens, TheMarkedViewShowsScoresCommentsAndEachRunsOwnText)
{
    MarkedAssignment marked = unmarkedAssignment(threeAssignmentAnswers());
    marked.markedAssignmentQuestions[0].answered.answer =
        Delta()
            .insert(u"One "_s)
            .insert(u"two"_s, highlight(u"green"_s, u"First"_s))
            .insert(u" three "_s)
            .insert(u"four"_s, highlight(u"red"_s, u"<b>Second</b>"_s))
            .insert(u" five "_s)
            .insert(u"six"_s, highlight(u"blue"_s, u"Third"_s))
            .insert(u"\n"_s)
            .toJson();
    marked.markedAssignmentQuestions[0].finalScore = 7.5;
    marked.markedAssignmentQuestions[1].finalScore = 7.5;
    // An empty comment is set here, while the first entry keeps the one it was built with. The
    // view tells them apart: the first shows "No Comment Available" and this one an empty field.
    marked.markedAssignmentQuestions[1].generalComment = u""_s;
    // The total is a field of its own, so it is set to 7.5 + 7.5 by hand.
    marked.finalScore = 15.0;
    auto *list = push(new ViewMarkedAssignmentList(marked));
    EXPECT_EQ(list->totalText(), u"Total Score:  15.00"_s);
    ASSERT_NE(list->cards()->card(0), nullptr);
    EXPECT_EQ(list->cards()->card(0)->findChild<QLabel *>(u"essayCardMarks"_s)->text(),
              u"Total Available Marks: 5.0"_s);

    list->openEntry(0);
    settle();
    auto *view = qobject_cast<ViewMarkedAssignment *>(top());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->scoreText(), u"7.50"_s);
    EXPECT_EQ(view->commentField()->text(), u"No Comment Available"_s);
    EXPECT_EQ(view->questionPanel()->scoreText(), u"Score Possible: 5.0"_s);
    richtext::Viewer *answer = view->answerView();
    const QStringList expected{u"First"_s, u"<b>Second</b>"_s, u"Third"_s};
    // Each position lies behind the first letter of a commented run. "One " takes 0 to 3, so "two"
    // starts at 4; " three " takes 7 to 13, so "four" starts at 14; " five " takes 18 to 23, so
    // "six" starts at 24.
    const QList<int> positions{5, 15, 25};
    for (int i = 0; i < 3; ++i) {
        QTextCursor cursor(answer->document());
        cursor.setPosition(positions[i]);
        const QRect rect = answer->cursorRect(cursor);
        // cursorRect gives the caret's place in viewport coordinates, so a point two pixels to its
        // right falls on the run's second letter.
        QTest::mouseClick(answer->viewport(), Qt::LeftButton, {},
                          QPoint(rect.right() + 2, rect.center().y()));
        settle();
        QWidget *dialog = openDialog(navigator(), u"commentDialog"_s);
        ASSERT_NE(dialog, nullptr) << i;
        const auto *text = dialog->findChild<QLabel *>(u"commentText"_s);
        EXPECT_EQ(text->text(), expected[i]);
        // The second comment contains tags, which have to appear as typed instead of turning the
        // text bold.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        // The marked view is for reading, so its dialog offers no way to delete a comment.
        EXPECT_EQ(dialog->findChild<QPushButton *>(u"delete"_s), nullptr);
        // Closed before the next round, so that the next lookup finds the dialog of the next run
        // and not this one.
        press(dialog, u"close"_s);
        settle();
    }
    // Text without a comment opens nothing.
    QTextCursor plain(answer->document());
    // Position 1 lies inside "One ", which was inserted without attributes.
    plain.setPosition(1);
    QTest::mouseClick(answer->viewport(), Qt::LeftButton, {}, answer->cursorRect(plain).center());
    settle();
    EXPECT_FALSE(navigator().isDialogOpen());

    auto *emptied = push(new ViewMarkedAssignment(marked.markedAssignmentQuestions.at(1)));
    EXPECT_EQ(emptied->commentField()->text(), QString());
    EXPECT_EQ(emptied->scoreText(), u"7.50"_s);
}

} // namespace
