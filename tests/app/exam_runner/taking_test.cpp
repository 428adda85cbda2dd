// Taking an exam on the runner: opening an attempt, what each entry shows, and answering with
// the keyboard and the mouse, each move read back from the in-progress store.

#include "runner_fixture.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/optimized_memory_image.h"
#include "controls/snack_bar_helper.h"
#include "controls/square_and_circle_buttons.h"
#include "large_screens/taking_tests/countdown_display.h"

#include "richtext/controller.h"
#include "richtext/delta.h"
#include "richtext/viewer.h"
#include "ui/snack_bar_host.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <functional>
#include <variant>

using namespace std::chrono_literals;

namespace {

// Only the second question has an option E, which the answering cases rely on: the E key must do
// nothing on entry 0 and select on entry 1.
QList<Question> threeQuestions()
{
    return {normalQuestion(QStringLiteral("q1"), QStringLiteral("A")),
            normalQuestion(QStringLiteral("q2"), QStringLiteral("B"), true),
            normalQuestion(QStringLiteral("q3"), QStringLiteral("C"))};
}

// open() first puts the exam into the downloads, so its later absence there is the page's doing.
// The attempt is stored before the download is removed, so the exam is held in at least one of the
// two stores throughout.
TEST_F(RunnerTest, OpeningStoresTheAttemptAndTakesTheExamOutOfTheDownloads)
{
    Exam exam = downloadedExam(threeQuestions());
    exam.hasEssay = true;
    exam.essay =
        Essay{QStringLiteral("Essay"),
              {EssayQuestion{std::nullopt, doc(QStringLiteral("Explain")), std::nullopt, true, 10}},
              20,
              QStringLiteral("Answer all")};
    open(exam);

    const std::optional<TakenExam> attempt = stored();
    ASSERT_TRUE(attempt);
    ASSERT_EQ(attempt->answers.size(), 3);
    for (const Answer &answer : attempt->answers) {
        EXPECT_EQ(answer.useranswer, QStringLiteral("F"));
        EXPECT_FALSE(answer.isanswered);
    }
    EXPECT_EQ(attempt->studentId, QStringLiteral("S-17"));
    EXPECT_EQ(attempt->studentName, QStringLiteral("Ada Obi"));
    ASSERT_TRUE(attempt->essayAnswers);
    EXPECT_EQ(attempt->essayAnswers->answers.size(), 1);
    // Compares the whole record, so the page and the store must agree on more than the fields
    // checked above.
    EXPECT_EQ(m_page->takenExam(), *attempt);
    // The downloaded copy goes once the attempt's write has finished, which the store does off
    // the page's thread: a loaded machine may take a few more turns.
    EXPECT_TRUE(processUntil(
        [this] { return !downloaded()->containsKey(StoreKey(QStringLiteral("exam-1"))); }));

    // Locked down, and the first entry shown.
    EXPECT_TRUE(m_fakes.window.isFullScreen());
    EXPECT_FALSE(m_fakes.window.isClosable());
    EXPECT_TRUE(m_fakes.window.isAlwaysOnTop());
    EXPECT_EQ(m_page->currentIndex(), 0);
    EXPECT_TRUE(m_page->focusGuard()->isArmed());
}

// Both refusals run on the same fixture, so the first must leave no page, attempt or window call
// behind for the second to pass.
TEST_F(RunnerTest, AnExamWithoutServerIdOrQuestionsStoresNothingAndCloses)
{
    Exam noId = downloadedExam(threeQuestions());
    // With the id gone, open() skips its put into the downloads; only exam-2 is stored there
    // before its page opens.
    noId.id.reset();
    Exam noQuestions = downloadedExam({}, QStringLiteral("exam-2"));
    for (const Exam &exam : {noId, noQuestions}) {
        std::vector<QString> messages;
        // The presenter holds a reference to this round's messages, so it has to be removed again
        // before the vector goes out of scope at the end of the loop body.
        SnackBarHelper::setPresenter([&messages](QWidget *, const SnackBarRequest &request) {
            messages.push_back(request.message);
        });
        open(exam);
        SnackBarHelper::setPresenter({});
        EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("This exam cannot be opened.")});
        // Only the home page is left on the navigator: the refused page has closed itself.
        EXPECT_EQ(m_navigator.depth(), 1);
        EXPECT_TRUE(pending()->isEmpty());
        // The fake window records its calls; an empty list shows that lock-down was not even
        // started, not merely undone.
        EXPECT_TRUE(m_fakes.window.calls.isEmpty())
            << m_fakes.window.calls.join(u", ").toStdString();
    }
    // The exam with an id but no questions stays where it was.
    EXPECT_TRUE(downloaded()->containsKey(StoreKey(QStringLiteral("exam-2"))));
}

TEST_F(RunnerTest, ShowsNumbersSectionsOptionsAndTextsAsTheExamHasThem)
{
    // The text is not valid JSON. The entry must still count as a question, show its options and
    // accept an answer.
    Question unreadable = normalQuestion(QStringLiteral("q3"), QStringLiteral("C"));
    unreadable.question = QStringLiteral("{not a document");
    Question other = normalQuestion(QStringLiteral("x"), QStringLiteral("A"));
    // A type that is neither "normal" nor "section". It gets a place in the walk and in the grid
    // but is left out of both the question and the section counts.
    other.type = QStringLiteral("break");
    open(downloadedExam({normalQuestion(QStringLiteral("q1"), QStringLiteral("A")),
                         sectionHeader(QStringLiteral("Algebra")),
                         normalQuestion(QStringLiteral("q2"), QStringLiteral("B"), true),
                         unreadable, other, sectionHeader(QStringLiteral("Geometry"))}));
    ObjectiveWalkView *v = view();

    struct Shown
    {
        QString left, right, badge, sectionTitle;
        int options;
        bool sectionView;
    };
    // One row for each entry, in order. Six entries give "of 3" because only normal questions are
    // counted, so the entry at index 2 is "Question 2". Badge and option count are compared only
    // in rows where the section view is off.
    const std::vector<Shown> expected = {
        {"Question 1 of 3", "Answered: 0/3", "Question 1", "", 4, false},
        {"", "", "Question 1", "Section 1 of 2", 4, true},
        {"Question 2 of 3", "Answered: 0/3", "Question 2", "", 5, false},
        {"Question 3 of 3", "Answered: 0/3", "Question 3", "", 4, false},
        {"", "", "Question 3", "", 4, true},
        {"", "", "Question 3", "Section 2 of 2", 4, true},
    };
    for (int i = 0; i < int(expected.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_page->currentIndex(), i);
        EXPECT_EQ(v->headerLeftText(), expected[i].left);
        EXPECT_EQ(v->headerRightText(), expected[i].right);
        EXPECT_EQ(v->sectionTitleText(), expected[i].sectionTitle);
        EXPECT_EQ(v->isSectionViewShown(), expected[i].sectionView);
        if (!expected[i].sectionView) {
            EXPECT_EQ(v->badgeText(), expected[i].badge);
            EXPECT_EQ(v->visibleOptionRows(), expected[i].options);
        }
        // The press after the last row finds no further entry, so the walk stays at index 5 and
        // the checks below still see "Geometry".
        key(Qt::Key_Right);
    }
    // The unreadable question opens empty; the other type shows nothing; a section shows its
    // text; a section as the last entry shows "Next", not "Done".
    EXPECT_FALSE(v->isDoneShown());
    // isVisibleTo() asks whether the button would show if its view did, so the result does not
    // depend on the state of the window.
    EXPECT_TRUE(v->nextButton()->isVisibleTo(v));
    EXPECT_EQ(v->questionController()->plainText().trimmed(), QStringLiteral("Geometry"));
    EXPECT_EQ(v->previousButton()->property("text").toString(), QStringLiteral("Back"));
    // Index 4 is the "break" entry and index 3 the unreadable question; both must replace the
    // "Geometry" text left in the shared controller with nothing.
    v->goTo(4);
    EXPECT_TRUE(v->questionController()->plainText().trimmed().isEmpty());
    v->goTo(3);
    EXPECT_TRUE(v->questionController()->plainText().trimmed().isEmpty());

    // The grid: numbers for questions, "SE" for sections, "BR" for anything else; answered
    // questions filled.
    key(Qt::Key_B);
    v->goTo(1);
    key(Qt::Key_A); // letters act on a section too, which has no cell and counts nowhere
    // So far entry 3 has B. With C on entry 2 there are two answered questions, and q1 at entry 0
    // stays open.
    v->goTo(2);
    key(Qt::Key_C);
    static_cast<QAbstractButton *>(v->gridButton())->click();
    ManualTimers::settle();
    QStringList labels;
    QList<QColor> fills;
    const auto cells = m_navigator.findChildren<QAbstractButton *>(QStringLiteral("gridCell"));
    for (QAbstractButton *cell : cells) {
        labels << cell->text();
        // Only question cells are of this class, so fills gets three colors for six cells: white
        // for the open q1 and the filled color for the two answered ones.
        if (auto *square = qobject_cast<CustomSquareButton *>(cell)) {
            fills << square->fillColor();
        }
    }
    EXPECT_EQ(labels, (QStringList{"1", "SE", "2", "3", "BR", "SE"}));
    EXPECT_EQ(fills, (QList<QColor>{Colors::white, Colors::secondary, Colors::secondary}));
    // Two questions answered of three: the letter on the section header is no answer.
    EXPECT_EQ(v->headerRightText(), QStringLiteral("Answered: 2/3"));
    m_navigator.pop();
    ManualTimers::settle();
}

// x² stays x² while the exam is taken: in a section's text, a question's text and its options.
TEST_F(RunnerTest, RaisedAndLoweredMarksShowAsTheEditorDrawsThem)
{
    // One marked document is used for the section, the question and options A and E, so a single
    // expected value serves all four places.
    Question section = sectionHeader(QStringLiteral("S"));
    section.question = markedDoc();
    Question question = normalQuestion(QStringLiteral("q1"), QStringLiteral("A"), true);
    question.question = markedDoc();
    question.options->a = markedDoc();
    question.options->e = markedDoc();
    open(downloadedExam({section, question}));
    ObjectiveWalkView *v = view();
    EXPECT_EQ(drawnMarks(v->questionController()), kMarksShown) << "section";
    // Section text and question text go through the same controller, so moving on also shows that
    // the marks survive loading a new document into it.
    key(Qt::Key_Right);
    EXPECT_EQ(drawnMarks(v->questionController()), kMarksShown) << "question";
    EXPECT_EQ(drawnMarks(v->optionController(0)), kMarksShown) << "option A";
    EXPECT_EQ(drawnMarks(v->optionController(4)), kMarksShown) << "option E";
    m_navigator.pop();
    ManualTimers::settle();
}

// An option holding a fraction is as tall as the fraction: no scroll bar inside the option, and
// nothing of it hidden.
TEST_F(RunnerTest, AnOptionHoldingAFractionShowsWhole)
{
    Question question = normalQuestion(QStringLiteral("q1"), QStringLiteral("A"));
    // The raw string keeps both backslashes, and reading the embed's JSON turns them into one,
    // giving \frac{1}{2}. Option A stays plain text for comparison.
    question.options->b =
        richtext::Delta()
            .insert(QStringLiteral("half: "))
            .insert(richtext::Embed(QStringLiteral("fraction"),
                                    QStringLiteral(R"({"latex":"\\frac{1}{2}"})")))
            .insert(QStringLiteral("\n"))
            .toJson();
    open(downloadedExam({question}));
    ObjectiveWalkView *v = view();
    ManualTimers::settle();
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        richtext::Viewer *viewer = v->optionRow(option)->view();
        EXPECT_FALSE(viewer->verticalScrollBar()->isVisible());
        // A maximum of 0 means there is nothing to scroll to. The visibility check alone would
        // miss content that is cut off while the bar is hidden.
        EXPECT_EQ(viewer->verticalScrollBar()->maximum(), 0);
        // The document height can be fractional and is rounded up: 31.25 needs 32 pixels, and
        // comparing with 31 would let a cut-off edge pass.
        EXPECT_GE(viewer->height(), int(std::ceil(viewer->document()->size().height())));
    }
    // Heights are whole pixels, so being greater than the other height minus one means at least as
    // tall; equal rows pass.
    EXPECT_GT(v->optionRow(1)->view()->height(), v->optionRow(0)->view()->height() - 1);
    m_navigator.pop();
    ManualTimers::settle();
}

// Repeats the steps of open() by hand, because that helper always passes "S-17" and this test
// needs a student id with markup in it.
TEST_F(RunnerTest, TheTopBarShowsTheStudentAsTextAndTheCountdown)
{
    Exam exam = downloadedExam(threeQuestions());
    exam.duration = 90;
    m_user.put(UserStore::DownloadedExams, QStringLiteral("exam-1"), exam);
    TaketestSetup setup;
    setup.services = m_fakes.services();
    setup.now = m_fakes.localClock();
    setup.submit = m_submission.function();
    m_page = new Taketest(exam, QStringLiteral("<b>S-17</b>"), setup);
    m_navigator.push(m_page, Routes::takeTest);
    ManualTimers::settle();

    EXPECT_EQ(m_page->studentIdLabel()->textFormat(), Qt::PlainText);
    // The tags must appear as typed. With automatic text detection the label would treat them as
    // bold markup and hide them.
    EXPECT_EQ(m_page->studentIdLabel()->text(), QStringLiteral("<b>S-17</b>"));
    EXPECT_EQ(m_page->appBar()->titleWidget(), m_page->countdown());
    EXPECT_EQ(m_page->countdown()->display()->text(), QStringLiteral("01:30:00"));
    // 90 minutes are 5400 seconds; less 61 this leaves 5339, which is 1 hour, 28 minutes and 59
    // seconds. Going past a full minute checks the carry as well.
    advance(61s);
    EXPECT_EQ(m_page->countdown()->display()->text(), QStringLiteral("01:28:59"));
}

TEST_F(RunnerTest, PicturesAreDecodedAtTheirFixedWidths)
{
    Question pictured = normalQuestion(QStringLiteral("q1"), QStringLiteral("A"));
    // The picture is wider than both target widths, so each result shows a reduction: 2400 to 1024
    // on the page and to 1600 when enlarged.
    pictured.image = pngBytes(2400, 1200);
    open(downloadedExam({pictured, normalQuestion(QStringLiteral("q2"), QStringLiteral("B"))}));
    OptimizedMemoryImage *box = view()->imageBox();
    ASSERT_NE(box, nullptr);
    ManualTimers::settle();
    EXPECT_EQ(box->image().width(), 1024);

    view()->enlargeImage();
    ManualTimers::settle();
    // Searched from the navigator and not from the view, by object name, since the enlarged
    // picture is opened over the page.
    auto *zoom = m_navigator.findChild<OptimizedMemoryImage *>(QStringLiteral("walkZoom"));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->image().width(), 1600);
    m_navigator.pop();
    ManualTimers::settle();
}

// ---- answering ---------------------------------------------------------------------------

// One thing the student does.
struct Act
{
    // Value is read for Key, Click, Strike and Grid only; the other kinds leave it at 0.
    enum Kind { Key, Click, Strike, Next, Previous, Grid, Done } kind;
    int value = 0; // the key, the option, or the grid cell
};

// These small makers let a case read as a script. Options and grid cells count from zero, so
// click(2) picks option C and grid(2) the third entry.
Act press(Qt::Key k)
{
    return {Act::Key, k};
}
Act click(int option)
{
    return {Act::Click, option};
}
Act strike(int option)
{
    return {Act::Strike, option};
}
Act next()
{
    return {Act::Next};
}
Act previous()
{
    return {Act::Previous};
}
Act grid(int cell)
{
    return {Act::Grid, cell};
}
Act done()
{
    return {Act::Done};
}

// A script of acts with the expected store content after each one. Both lists must have the same
// length, which the test asserts before it starts.
struct AnswerCase
{
    const char *name;
    std::vector<Act> acts;
    // After each act: the letters the in-progress store holds, entry by entry.
    std::vector<QString> storedAfterEach;
    int finalIndex;
    // 0 to 4 stand for options A to E, and 5 means that nothing is selected.
    int finalSelection;
    // Strikes of the entry at finalIndex, not of the whole attempt. The default lets cases without
    // a strike leave it out.
    QList<bool> strikesOfShown = {false, false, false, false, false};
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

// Uses WithParamInterface and not TestWithParam, because RunnerTest already derives from
// ::testing::Test and a second such base would be ambiguous.
class Answering : public RunnerTest, public ::testing::WithParamInterface<AnswerCase>
{
protected:
    // Drives the real widgets, then settles so that queued work has run before the caller reads
    // the store. It returns void because a fatal assertion is used inside.
    void act(const Act &a)
    {
        ObjectiveWalkView *v = view();
        switch (a.kind) {
        case Act::Key:
            key(Qt::Key(a.value));
            break;
        case Act::Click:
            QTest::mouseClick(v->optionRow(a.value), Qt::LeftButton);
            break;
        case Act::Strike:
            QTest::mouseClick(v->strikeBadge(a.value), Qt::LeftButton);
            break;
        case Act::Next:
            static_cast<QAbstractButton *>(v->nextButton())->click();
            break;
        case Act::Previous:
            static_cast<QAbstractButton *>(v->previousButton())->click();
            break;
        case Act::Grid: {
            static_cast<QAbstractButton *>(v->gridButton())->click();
            // The grid's cells have to exist before they can be looked up, so the event loop runs
            // between opening it and searching.
            ManualTimers::settle();
            const auto cells = m_navigator.findChildren<QWidget *>(QStringLiteral("gridCell"));
            // Guards the at() below. A failure leaves only this function; the test goes on and
            // compares the store after the act.
            ASSERT_GT(cells.size(), a.value);
            QTest::mouseClick(cells.at(a.value), Qt::LeftButton);
            break;
        }
        case Act::Done:
            static_cast<QAbstractButton *>(v->doneButton())->click();
            break;
        }
        ManualTimers::settle();
    }
};

// Squeezes an attempt into one letter per entry, with "F" for an open one: B on the first of three
// questions gives "BFF".
QString letters(const TakenExam &attempt)
{
    QString out;
    for (const Answer &answer : attempt.answers) {
        out += answer.useranswer;
    }
    return out;
}

// Reads the store after every single act, so an answer saved only on leaving an entry or at the
// end would fail at the act that made it.
TEST_P(Answering, EveryMoveSavesTheWholeAttempt)
{
    const AnswerCase &c = GetParam();
    m_submission.hold = true; // "Done" starts a submission that stays open
    open(downloadedExam(threeQuestions()));
    ASSERT_EQ(c.acts.size(), c.storedAfterEach.size());
    for (size_t i = 0; i < c.acts.size(); ++i) {
        act(c.acts[i]);
        const std::optional<TakenExam> attempt = stored();
        ASSERT_TRUE(attempt);
        EXPECT_EQ(letters(*attempt), c.storedAfterEach[i]) << "after act " << i;
        // What the store holds is what the page holds (the last save wins).
        for (qsizetype k = 0; k < attempt->answers.size(); ++k) {
            // The flag and the letter must not drift apart: an entry is answered exactly when its
            // letter is not "F", also after a strike or a second click clears it.
            EXPECT_EQ(attempt->answers.at(k).isanswered,
                      attempt->answers.at(k).useranswer != QLatin1String("F"));
        }
    }
    EXPECT_EQ(m_page->currentIndex(), c.finalIndex);
    EXPECT_EQ(m_page->selectedOption(), c.finalSelection);
    EXPECT_EQ(m_page->takenExam().answers.at(c.finalIndex).boolsforstrikethrough, c.strikesOfShown);
    // Set before the release, because the held submission reads the result only once it resumes.
    m_submission.result = OperationResult<>::failure(QStringLiteral("stopped"));
    // Lets a submission started by "Done" finish before the fixture is torn down. In cases without
    // "Done" nothing is waiting, and the signal has no effect.
    Q_EMIT m_submission.released();
    ManualTimers::settle();
}

// Clicking a selected option again clears it: in a_click_is_saved_at_once the second click(1)
// turns "CBF" back into "CFF". Pressing a letter replaces the earlier one, as "BFF" becomes "DFF".
// Striking option C clears a selected B, so a strike drops the selection even when it hits another
// option. A second strike restores the option, after which click(0) gives "AFF". Picking the shown
// entry in the grid stays on it and keeps its answer.
INSTANTIATE_TEST_SUITE_P(
    RunnerTest, Answering,
    ::testing::Values(AnswerCase{"keys_a_to_d_save_at_once",
                                 {press(Qt::Key_B), press(Qt::Key_D), next(), press(Qt::Key_A)},
                                 {"BFF", "DFF", "DFF", "DAF"},
                                 1,
                                 0},
                      AnswerCase{"e_does_nothing_without_option_e",
                                 {press(Qt::Key_C), press(Qt::Key_E), next(), press(Qt::Key_E)},
                                 {"CFF", "CFF", "CFF", "CEF"},
                                 1,
                                 4},
                      AnswerCase{"a_click_is_saved_at_once",
                                 {click(2), next(), click(1), click(1), previous()},
                                 {"CFF", "CFF", "CBF", "CFF", "CFF"},
                                 0,
                                 2},
                      AnswerCase{"a_click_then_done_is_saved",
                                 {next(), next(), click(3), done()},
                                 {"FFF", "FFF", "FFD", "FFD"},
                                 2,
                                 3},
                      AnswerCase{"a_strike_clears_the_selection",
                                 {press(Qt::Key_B), strike(2), next(), previous()},
                                 {"BFF", "FFF", "FFF", "FFF"},
                                 0,
                                 5,
                                 {false, false, true, false, false}},
                      AnswerCase{"a_struck_option_ignores_clicks_until_restored",
                                 {strike(0), click(0), strike(0), click(0), next()},
                                 {"FFF", "FFF", "FFF", "AFF", "AFF"},
                                 1,
                                 5},
                      AnswerCase{"a_grid_pick_saves_the_entry_shown",
                                 {click(1), grid(2), press(Qt::Key_C), grid(2), grid(0)},
                                 {"BFF", "BFF", "BFC", "BFC", "BFC"},
                                 0,
                                 1},
                      AnswerCase{"next_on_the_last_entry_saves_and_stays",
                                 {grid(2), click(0), next(), press(Qt::Key_Right)},
                                 {"FFF", "FFA", "FFA", "FFA"},
                                 2,
                                 0},
                      AnswerCase{"previous_on_the_first_entry_saves_and_stays",
                                 {click(3), previous(), press(Qt::Key_Left)},
                                 {"DFF", "DFF", "DFF"},
                                 0,
                                 3}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

TEST_F(RunnerTest, PreviousOnTheFirstEntrySaysSoOncePerTwoSeconds)
{
    std::vector<QString> messages;
    SnackBarHelper::setPresenter([&messages](QWidget *, const SnackBarRequest &request) {
        messages.push_back(request.message);
    });
    qint64 nowMs = 0;
    // A clock driven by the test replaces real waiting. It refers to a local variable, so it is
    // reset below together with the presenter.
    SnackBarHelper::setClock([&nowMs] { return std::chrono::milliseconds(nowMs); });
    open(downloadedExam(threeQuestions()));
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    // The second press came at 0 ms like the first and was suppressed. Exactly 2000 ms later the
    // message may appear again, so three presses give two messages.
    nowMs = 2000;
    key(Qt::Key_Left);
    SnackBarHelper::setPresenter({});
    SnackBarHelper::setClock({});
    EXPECT_EQ(messages, std::vector<QString>(2, QStringLiteral("This is the first question")));
}

// The store is read straight after each key press, with no settling in between, so a save must
// already be visible there when the key handler returns.
TEST_F(RunnerTest, TheKeysActOnKeyDownOnlyAndTheOptionsTakeNoFocus)
{
    open(downloadedExam(threeQuestions()));
    QTest::keyPress(view(), Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("A"));
    QTest::keyPress(view(), Qt::Key_B, Qt::NoModifier);
    EXPECT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("B"));
    // A repeat of a held key does nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"), true);
    // The event's last argument marks it as an auto-repeat. C is a valid option here, so the
    // stored B shows that the repeat was ignored.
    QCoreApplication::sendEvent(view(), &repeat);
    EXPECT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("B"));
    // A release with no press before it; D would have been stored if the view acted on key up.
    QTest::keyRelease(view(), Qt::Key_D, Qt::NoModifier);
    EXPECT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("B"));
    // Ctrl+A is no answer.
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("B"));

    // A click is the usual way for a child widget to take the focus. If the option took it, later
    // letter and arrow keys would no longer reach the view.
    QTest::mouseClick(view()->optionRow(2), Qt::LeftButton);
    // All five rows exist even though this question has no option E, so the fifth is checked too.
    for (int option = 0; option < 5; ++option) {
        EXPECT_EQ(view()->optionRow(option)->view()->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(m_navigator.focusWidget(), view());
}

} // namespace
