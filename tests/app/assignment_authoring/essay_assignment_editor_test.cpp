/*
 * Drives the essay question editor as a teacher would, by typing, buttons, dialogs and shortcuts,
 * and checks both what the page shows and what the store holds afterwards. In most tests a record
 * is stored, an editor is pushed over the first screen, the fields are changed, a button is
 * pressed, and the record is read back by name. The fixture remembers the current name and editor,
 * so these must be set before its helpers are used. Moving between questions saves the one being
 * left, which is why many checks look at the store after NEXT or BACK. The score parser is tested
 * on its own, without a page.
 */
#include "../create_assignment/assignment_fixture.h"

#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/finish_assignment.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/square_and_circle_buttons.h"
#include "providers/math_input_kit.h"
#include "utils/score_input.h"

#include "richtext/controller.h"
#include "richtext/editor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Holds the state the helpers share: m_name selects the record that saved() reads, and m_editor is
// the page that type() and press() act on. A test that builds its editor without open() has to set
// whichever of the two it relies on.
class EditorTest : public AssignmentScreenTest
{
protected:
    // Stores the assignment, opens the editor over the first screen, as the set-up screen and
    // the list do, and waits for its navigation dialog.
    CreateAssignmentQuestions *open(const Assignment &assignment, bool closeNavigation = true)
    {
        m_name = assignment.name;
        // The record goes in before the page is built, so saved() finds something even when the
        // editor has written nothing yet. Tests can then tell an untouched record from a changed
        // one.
        m_user.put(UserStore::Assignments, assignment.name, assignment);
        m_editor = new CreateAssignmentQuestions(assignment, heldTimers());
        m_navigator.push(m_editor);
        m_navigator.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
        // The dialog appears some time after the push, so its arrival is waited for. EXPECT is
        // used here because a function that returns a value cannot use ASSERT; a failure is
        // recorded and the test carries on.
        EXPECT_TRUE(processUntil([this] { return dialog(u"navigationDialog"_s) != nullptr; }));
        // With closeNavigation false the dialog stays on top and the test has to deal with it
        // before it can use the page.
        if (closeNavigation) {
            EXPECT_TRUE(pressInDialog(u"CLOSE"_s));
        }
        return m_editor;
    }

    // Reads the store anew on each call, so a result kept from earlier does not follow later
    // saves. A missing record fails the test but yields a default Assignment, which lets the
    // caller go on without dereferencing an empty optional.
    Assignment saved() const
    {
        const std::optional<Assignment> assignment = stored(m_name);
        EXPECT_TRUE(assignment.has_value());
        return assignment.value_or(Assignment{});
    }
    // An absent list and an empty one both come back as an empty list. A test that must tell them
    // apart has to compare saved() instead.
    QList<AssignmentQuestion> savedQuestions() const
    {
        return saved().essayQuestions.value_or(QList<AssignmentQuestion>{});
    }

    // Types at the end of the question field, as the teacher would.
    void type(const QString &text)
    {
        editor()->setFocus();
        // The text ends in a line break of its own, so the caret goes one place before the end.
        // Typing " typed" after "first\n" then gives "first typed\n" and not a second line.
        m_editor->controller()->setCaret(m_editor->controller()->length() - 1);
        QTest::keyClicks(editor(), text);
    }
    // Finds the button by its present label, so asking for PASTE fails while the button still
    // reads COPY. The ASSERT leaves this helper but not the calling test, which continues after
    // the recorded failure.
    void press(const QString &label)
    {
        QPushButton *button = m_editor->button(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        button->click();
        settle();
    }
    richtext::Editor *editor() const { return m_editor->findChild<richtext::Editor *>(); }
    QString shownText() const { return m_editor->controller()->plainText(); }
    QString shownScore() const { return m_editor->scoreField()->text(); }
    // Looks through the whole stack of routes, not just the top one, so an editor covered by a
    // dialog still counts as open.
    bool editorIsOpen() const { return m_navigator.routeWidgets().contains(m_editor); }

    QString m_name;
    // A QPointer turns null when the page is destroyed, so editorIsOpen() can still be asked after
    // a leave without touching a dangling pointer.
    QPointer<CreateAssignmentQuestions> m_editor;
};

// One question has a mark and the other has none. That gives two tile colours to compare and makes
// FINISH refuse until the second question is scored.
Assignment twoQuestions()
{
    return essayAssignment(u"Essays"_s,
                           {{storedLine(u"first"_s), 2}, {storedLine(u"second"_s), 0}});
}

TEST_F(EditorTest, OpensOnTheFirstQuestionWithTheNavigationDialog)
{
    Assignment assignment = twoQuestions();
    (*assignment.essayQuestions)[0].instruction = u"Answer briefly"_s;
    {
        // The first question is in the fields before the page is ever shown.
        CreateAssignmentQuestions unshown(assignment, heldTimers());
        EXPECT_EQ(unshown.controller()->plainText(), u"first\n"_s);
        EXPECT_EQ(unshown.scoreField()->text(), u"2.0"_s);
    }
    open(assignment, false);
    EXPECT_EQ(shownText(), u"first\n"_s);
    EXPECT_EQ(shownScore(), u"2.0"_s);
    EXPECT_EQ(m_editor->headerText(), u"Question 1 of 2"_s);

    // One tile per question, coloured by the stored flag.
    QWidget *navigation = dialog(u"navigationDialog"_s);
    ASSERT_NE(navigation, nullptr);
    auto *tile1 = navigation->findChild<CustomSquareButton *>(u"tile1"_s);
    auto *tile2 = navigation->findChild<CustomSquareButton *>(u"tile2"_s);
    ASSERT_TRUE(tile1 && tile2);
    EXPECT_EQ(tile1->fillColor(), Colors::secondary);
    EXPECT_EQ(tile2->fillColor(), Colors::accent);

    // The current question's tile only closes the dialog: nothing is saved.
    type(u" typed"_s);
    tile1->click();
    settle();
    EXPECT_FALSE(m_navigator.isDialogOpen());
    // The typed text is now in the field but not in the store. It is still there when the other
    // tile is tapped below, and that move is what writes "first typed".
    EXPECT_EQ(savedQuestions().at(0).question, storedLine(u"first"_s));

    // Another tile saves the shown question (with its instruction) and loads the tapped one.
    m_editor->showquestions();
    settle();
    navigation = dialog(u"navigationDialog"_s);
    ASSERT_NE(navigation, nullptr);
    navigation->findChild<CustomSquareButton *>(u"tile2"_s)->click();
    settle();
    EXPECT_EQ(m_editor->currentIndex(), 1);
    EXPECT_EQ(shownText(), u"second\n"_s);
    EXPECT_EQ(shownScore(), u"0.0"_s);
    EXPECT_EQ(savedQuestions().at(0).question, storedLine(u"first typed"_s));
    EXPECT_EQ(savedQuestions().at(0).instruction, u"Answer briefly"_s);
}

TEST_F(EditorTest, NextOnTheLastQuestionAppendsAndStoresOne)
{
    // With a single question, index 0 is also the last, so the first NEXT has to append.
    open(essayAssignment(u"Essays"_s, {{storedLine(u"only"_s), 3}}));
    press(u"NEXT"_s);
    ASSERT_EQ(savedQuestions().size(), 2);
    // The new question is written at once, blank, incomplete and with no mark, without waiting for
    // a SAVE.
    EXPECT_EQ(savedQuestions().at(1), (AssignmentQuestion{QString(), QString(), {}, false, 0}));
    EXPECT_EQ(m_editor->currentIndex(), 1);
    EXPECT_EQ(m_editor->headerText(), u"Question 2 of 2"_s);
    EXPECT_EQ(shownText(), u"\n"_s);
    EXPECT_EQ(shownScore(), u"0.0"_s);

    // Not on the last question: no question is added.
    press(u"BACK"_s);
    press(u"NEXT"_s);
    EXPECT_EQ(savedQuestions().size(), 2);
}

// Each row is checked twice: the number in the store right after SAVE, and the text in the field
// after the question has been left and loaded again.
TEST_F(EditorTest, ScoresAreStoredAsTypedAndShownWithADecimal)
{
    struct Row
    {
        QString typed;
        double stored;
        QString shown;
    };
    const QList<Row> rows = {{u"2.5"_s, 2.5, u"2.5"_s},
                             {u"5"_s, 5, u"5.0"_s},
                             {u"5."_s, 5, u"5.0"_s},
                             {u"0"_s, 0, u"0.0"_s}};
    open(twoQuestions());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        m_editor->scoreField()->setText(row.typed);
        press(u"SAVE"_s);
        EXPECT_EQ(savedQuestions().at(0).marksAvailable, row.stored);
        // The text is not blank in any row, so the mark alone decides the flag. The last row shows
        // the flag going back: a mark of 0 after one of 5 makes the question incomplete again.
        EXPECT_EQ(savedQuestions().at(0).iscomplete, row.stored > 0);
        // The field keeps what was typed until the question is reloaded. Going to question 2 and
        // back turns "5." into "5.0".
        press(u"NEXT"_s);
        press(u"BACK"_s);
        EXPECT_EQ(shownScore(), row.shown);
    }
}

TEST_F(EditorTest, AnEmptyScoreStopsSaveButNotAMove)
{
    open(twoQuestions());
    type(u" edited"_s);
    // From here the question has a valid edit and an invalid score together, which is what
    // separates SAVE from a move: SAVE rejects both, while NEXT keeps the edit.
    m_editor->scoreField()->clear();

    // SAVE: the message, nothing stored, the text stays in the field.
    press(u"SAVE"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Please enter a valid score"_s);
    EXPECT_EQ(savedQuestions().at(0).question, storedLine(u"first"_s));
    EXPECT_EQ(shownText(), u"first edited\n"_s);

    // NEXT: the message again, the typed text kept with the last saved score, and on it goes.
    m_snacks.clear();
    press(u"NEXT"_s);
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Please enter a valid score"_s});
    EXPECT_EQ(m_editor->currentIndex(), 1);
    EXPECT_EQ(savedQuestions().at(0).question, storedLine(u"first edited"_s));
    // The mark is still the stored 2, not 0, and so the question also stays complete.
    EXPECT_EQ(savedQuestions().at(0).marksAvailable, 2);
    EXPECT_TRUE(savedQuestions().at(0).iscomplete);
}

TEST_F(EditorTest, DeleteRemovesTheCurrentQuestionButNeverTheLastOne)
{
    open(essayAssignment(
        u"Essays"_s,
        {{storedLine(u"one"_s), 1}, {storedLine(u"two"_s), 2}, {storedLine(u"three"_s), 3}}));
    // The first of several: the new first question is current.
    press(u"DELETE"_s);
    // The index stays 0 while the list shrinks from three to two, so the page has to load "two"
    // into the same position.
    EXPECT_EQ(m_editor->currentIndex(), 0);
    EXPECT_EQ(shownText(), u"two\n"_s);
    ASSERT_EQ(savedQuestions().size(), 2);
    EXPECT_EQ(savedQuestions().at(0).question, storedLine(u"two"_s));

    // Another one: the question before it is current.
    press(u"NEXT"_s);
    press(u"DELETE"_s);
    // NEXT went to "three" at index 1. Deleting it leaves just "two", so the index has to step
    // back to 0 to stay within the list.
    EXPECT_EQ(m_editor->currentIndex(), 0);
    EXPECT_EQ(m_editor->headerText(), u"Question 1 of 1"_s);
    ASSERT_EQ(savedQuestions().size(), 1);

    // The only question stays.
    const Assignment before = saved();
    // The whole record is compared, so a refused delete may not change any other compared field
    // either.
    press(u"DELETE"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"There has to be atleast one question"_s);
    EXPECT_EQ(saved(), before);
}

TEST_F(EditorTest, CopyKeepsTheLastSavedVersionAndPasteRepeats)
{
    open(essayAssignment(u"Essays"_s, {{storedLine(u"one"_s), 1},
                                       {storedLine(u"two"_s), 2},
                                       {storedLine(u"three"_s), 3},
                                       {storedLine(u"four"_s), 4}}));
    press(u"NEXT"_s);
    type(u" unsaved"_s);
    press(u"COPY"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Copied Successfully"_s);
    ASSERT_TRUE(m_editor->copiedQuestion().has_value());
    // The slot holds "two" although the field reads "two unsaved", because COPY takes the stored
    // version and does not save the edit first.
    EXPECT_EQ(m_editor->copiedQuestion()->question, storedLine(u"two"_s));
    EXPECT_NE(m_editor->button(u"PASTE"_s), nullptr);
    // Taken from the store before NEXT writes the edit. Read any later, it would hold "two
    // unsaved" and no longer match what is pasted.
    const AssignmentQuestion copied = savedQuestions().at(1);

    // Paste on question 4, twice in a row: the slot keeps the question.
    press(u"NEXT"_s);
    press(u"NEXT"_s);
    for (int round = 0; round < 2; ++round) {
        press(u"PASTE"_s);
        ASSERT_NE(dialog(u"pasteOptions"_s), nullptr);
        ASSERT_TRUE(pressInDialog(u"Paste"_s));
        EXPECT_EQ(shownText(), u"two\n"_s);
        EXPECT_EQ(savedQuestions().at(3), copied);
        // Numbers are positions: the pasted duplicate is question 4, not 2.
        EXPECT_EQ(m_editor->headerText(), u"Question 4 of 4"_s);
    }
    // From index 3, two steps back lead to index 1, the question that was copied. Its own text has
    // to differ from the pasted one by now.
    press(u"BACK"_s);
    press(u"BACK"_s);
    EXPECT_EQ(m_editor->headerText(), u"Question 2 of 4"_s);
    // The question copied from was saved with its edit when NEXT left it.
    EXPECT_EQ(savedQuestions().at(1).question, storedLine(u"two unsaved"_s));
    EXPECT_EQ(savedQuestions().at(3).question, storedLine(u"two"_s));

    // Cancel changes nothing; Delete empties the slot.
    press(u"PASTE"_s);
    ASSERT_TRUE(pressInDialog(u"Cancel"_s));
    EXPECT_TRUE(m_editor->copiedQuestion().has_value());
    press(u"PASTE"_s);
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    EXPECT_FALSE(m_editor->copiedQuestion().has_value());
    EXPECT_NE(m_editor->button(u"COPY"_s), nullptr);
}

// The first FINISH fails on the unscored second question, although the first one is on show and
// complete. The check therefore covers the whole list and not just the current question.
TEST_F(EditorTest, FinishNeedsEveryQuestionScored)
{
    open(twoQuestions());
    press(u"FINISH"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Some questions are incomplete"_s);
    EXPECT_TRUE(editorIsOpen());
    EXPECT_FALSE(saved().isFinished);

    press(u"NEXT"_s);
    type(u" scored"_s);
    m_editor->scoreField()->setText(u"4"_s);
    press(u"FINISH"_s);
    // The finish screen opens once the finished assignment is on disk.
    EXPECT_TRUE(processUntil([this] { return !editorIsOpen(); }));
    auto *finish = qobject_cast<FinishAssignment *>(m_navigator.currentWidget());
    ASSERT_NE(finish, nullptr);
    EXPECT_TRUE(finish->assignment().isFinished);
    EXPECT_EQ(m_navigator.depth(), 2) << "the finish screen takes the editor's place";
    const Assignment finished = saved();
    EXPECT_TRUE(finished.isFinished);
    // SAVE was not pressed after the typing, so FINISH itself must have stored the current
    // question's text and mark before finishing.
    EXPECT_EQ(finished.essayQuestions->at(1).question, storedLine(u"second scored"_s));
    EXPECT_EQ(finished.essayQuestions->at(1).marksAvailable, 4);
    EXPECT_EQ(finish->assignment(), finished);
}

TEST_F(EditorTest, OnlyAWrittenQuestionIsComplete)
{
    // Each row has a mark of 5, so the text alone decides. Spaces and a tab count as nothing
    // written, while " x " counts as written.
    const struct
    {
        const char *row;
        QString stored;
        bool complete;
    } rows[] = {
        {"empty document", storedLine(QString()), false},
        {"blanks only", storedLine(u"   \t "_s), false},
        {"a word", storedLine(u" x "_s), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        open(essayAssignment(u"Scored"_s, {{row.stored, 5}}));
        press(u"FINISH"_s);
        // A complete row closes the editor some time after the press, so that is waited for. A
        // refused one stays open and there is no such change to wait for.
        if (row.complete) {
            EXPECT_TRUE(processUntil([this] { return !editorIsOpen(); }));
        }
        EXPECT_EQ(saved().isFinished, row.complete);
        EXPECT_EQ(saved().essayQuestions->first().iscomplete, row.complete);
        EXPECT_EQ(editorIsOpen(), !row.complete);
        // Returns to the first screen so that the next row opens its own editor on a clean stack,
        // under the same assignment name.
        m_navigator.popUntil(u"/"_s);
        settle();
    }
}

TEST_F(EditorTest, AFailedWriteKeepsTheEditorOpen)
{
    // The store refuses a key of more than 255 bytes: every write of this assignment fails.
    m_editor = new CreateAssignmentQuestions(
        essayAssignment(QString(300, u'n'), {{storedLine(u"written"_s), 5}}), heldTimers());
    // The page is pushed by hand because open() would first put the record in the store itself,
    // under the same 300-byte name. With no record to read, the checks below use the page's own
    // copy.
    m_navigator.push(m_editor);
    ASSERT_TRUE(processUntil([this] { return dialog(u"navigationDialog"_s) != nullptr; }));
    ASSERT_TRUE(pressInDialog(u"CLOSE"_s));
    // SAVE stays on the page anyway, but BACK on the first question and FINISH would normally
    // leave it. Those two show that leaving depends on the write having succeeded.
    for (const QString &button : {u"SAVE"_s, u"BACK"_s, u"FINISH"_s}) {
        SCOPED_TRACE(button.toStdString());
        // Without clearing, the message from the previous button would satisfy the wait below.
        m_snacks.clear();
        press(button);
        EXPECT_TRUE(processUntil(
            [this] { return m_snacks.lastMessage().startsWith(u"Failed to save: "_s); }));
        settle();
        EXPECT_TRUE(editorIsOpen());
        EXPECT_EQ(m_navigator.currentWidget(), m_editor.data());
        // A flag that was never written stays out of the record, so no later write takes it.
        EXPECT_FALSE(m_editor->exam().isFinished);
    }
}

TEST_F(EditorTest, EveryLeaveStoresTheAssignmentUnfinished)
{
    // The actions are stored as functions because they must run after open() in each row. They
    // capture the fixture and so reach the editor of that row through m_editor.
    const QList<std::pair<const char *, std::function<void()>>> leaves = {
        {"back arrow",
         [this] {
             for (QToolButton *button :
                  m_editor->findChild<AppBar *>()->findChildren<QToolButton *>()) {
                 if (button->toolTip() == u"Back"_s) {
                     button->click();
                 }
             }
         }},
        {"back request",
         [this] {
             m_navigator.maybePop();
         }},
        {"BACK on the first question",
         [this] {
             press(u"BACK"_s);
         }},
        {"Left arrow on the first question",
         [this] {
             // The arrow keys are left to the text fields while one has the focus, so the page
             // itself must have it for Left to count as a move.
             m_editor->setFocus();
             QTest::keyClick(m_editor, Qt::Key_Left);
         }},
    };
    for (const auto &[name, leave] : leaves) {
        SCOPED_TRACE(name);
        Assignment assignment = twoQuestions();
        // Starting from a finished record makes the later check mean something: the flag can only
        // be false if the leave wrote it.
        assignment.isFinished = true;
        open(assignment);
        type(u" more"_s);
        leave();
        EXPECT_TRUE(processUntil([this] { return !editorIsOpen(); }));
        EXPECT_EQ(m_navigator.depth(), 1);
        EXPECT_FALSE(saved().isFinished);
        EXPECT_EQ(savedQuestions().at(0).question, storedLine(u"first more"_s));
    }
}

TEST_F(EditorTest, ShortcutsRunTheirActions)
{
    open(twoQuestions());
    // The arrows move between questions only while no text field has the focus.
    editor()->setFocus();
    // At the end of this block the same key moves from index 0 to 1, so an unchanged index here
    // shows that the focus made the difference.
    QTest::keyClick(editor(), Qt::Key_Right);
    EXPECT_EQ(m_editor->currentIndex(), 0);
    m_editor->scoreField()->setFocus();
    QTest::keyClick(m_editor->scoreField(), Qt::Key_Right);
    EXPECT_EQ(m_editor->currentIndex(), 0);
    m_editor->setFocus();
    QTest::keyClick(m_editor, Qt::Key_Right);
    EXPECT_EQ(m_editor->currentIndex(), 1);
    m_editor->setFocus();
    QTest::keyClick(m_editor, Qt::Key_Left);
    EXPECT_EQ(m_editor->currentIndex(), 0);

    // The typing modes.
    editor()->setFocus();
    QTest::keyClick(editor(), Qt::Key_Period, kCtrl);
    EXPECT_TRUE(m_editor->kit()->superscriptMode());
    // Switching subscript on has to switch superscript off, as the two modes exclude each other.
    // Pressing the same shortcut once more ends the mode.
    QTest::keyClick(editor(), Qt::Key_Comma, kCtrl);
    EXPECT_TRUE(m_editor->kit()->subscriptMode());
    EXPECT_FALSE(m_editor->kit()->superscriptMode());
    QTest::keyClick(editor(), Qt::Key_Comma, kCtrl);
    EXPECT_FALSE(m_editor->kit()->subscriptMode());

    // The four equation dialogs.
    const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> dialogs = {
        {Qt::Key_Slash, kCtrl},
        {Qt::Key_Question, kCtrlShift},
        {Qt::Key_M, kCtrl},
        {Qt::Key_I, kCtrlShift},
    };
    for (const auto &[key, modifiers] : dialogs) {
        // Closing a dialog does not have to give the focus back to the question, so it is set
        // again before each shortcut.
        editor()->setFocus();
        QTest::keyClick(editor(), key, modifiers);
        EXPECT_TRUE(m_editor->kit()->dialogOpen())
            << QKeySequence(key | modifiers).toString().toStdString();
        EXPECT_TRUE(m_navigator.isDialogOpen());
        // This local name hides the fixture's open() inside the loop.
        QWidget *open = m_navigator.currentWidget();
        auto *cancel = open ? open->findChild<QPushButton *>(u"cancel"_s) : nullptr;
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        settle();
        // The kit's flag may drop a little after the dialog is gone. The next shortcut must not be
        // sent before that, or its own check could pass on the old dialog.
        EXPECT_TRUE(processUntil([this] { return !m_editor->kit()->dialogOpen(); }));
    }
    // Four cancelled dialogs and the typing modes leave no trace in the text.
    EXPECT_EQ(shownText(), u"first\n"_s);
}

TEST_F(EditorTest, ShiftEnterInTheQuestionMovesToTheScore)
{
    open(twoQuestions());
    editor()->setFocus();
    // Plain Enter belongs to the editor and adds a line. The break lands after "first", so the
    // caret stands at the end of the text here.
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_EQ(shownText(), u"first\n\n"_s);

    QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(m_editor->scoreField()->hasFocus());
    EXPECT_EQ(shownText(), u"first\n\n"_s) << "no line break on the way";
}

TEST(ScoreInput, AMarkIsOneDecimalNumberWithAPointOrACommaAndNothingElse)
{
    // Surrounding blanks are dropped, and either separator may lack digits on one side but not on
    // both. Signs, exponents, a second separator and digits outside 0 to 9 are refused. 400 nines
    // are digits throughout but exceed the largest double, about 1.8e308, so they give no mark
    // instead of infinity.
    const QList<std::pair<QString, std::optional<double>>> rows = {
        {u"0"_s, 0},
        {u"12"_s, 12},
        {u"2.5"_s, 2.5},
        {u"5."_s, 5},
        {u".5"_s, 0.5},
        {u" 7 "_s, 7},
        {u""_s, std::nullopt},
        {u"."_s, std::nullopt},
        {u"1.2.3"_s, std::nullopt},
        {u"-1"_s, std::nullopt},
        {u"+1"_s, std::nullopt},
        {u"1e3"_s, std::nullopt},
        {u"1,5"_s, 1.5},
        {u",5"_s, 0.5},
        {u","_s, std::nullopt},
        {u"1.2,3"_s, std::nullopt},
        {u"٣"_s, std::nullopt},
        {QString(400, u'9'), std::nullopt},
    };
    for (const auto &[text, mark] : rows) {
        // Comparing optionals keeps "0", a real mark of zero, apart from text that gives no mark
        // at all.
        EXPECT_EQ(readMark(text), mark) << text.toStdString();
    }
}

TEST_F(EditorTest, ImagesAndUnreadableTextsSurviveASave)
{
    Assignment assignment = essayAssignment(u"Essays"_s, {{u"{not json"_s, 1}, {QString(), 2}});
    (*assignment.essayQuestions)[0].image = QByteArray("\x89PNG-bytes");
    open(assignment);
    // The text cannot be read, so the field shows an empty document. Saving that view as it stands
    // would wipe the stored text, which is what the next checks guard against.
    EXPECT_EQ(shownText(), u"\n"_s);
    press(u"SAVE"_s);
    EXPECT_EQ(savedQuestions().at(0).image, QByteArray("\x89PNG-bytes"));
    EXPECT_EQ(savedQuestions().at(0).question, u"{not json"_s)
        << "an unreadable text is kept until the question is edited";

    type(u"new"_s);
    press(u"SAVE"_s);
    // Once the teacher has typed, the new document replaces the unreadable text, while the image,
    // which was not edited, stays.
    EXPECT_EQ(savedQuestions().at(0).question, storedLine(u"new"_s));
    EXPECT_EQ(savedQuestions().at(0).image, QByteArray("\x89PNG-bytes"));
}

TEST_F(EditorTest, WithoutQuestionsNothingIsSavedAndNextStartsOne)
{
    const QList<std::pair<const char *, std::optional<QList<AssignmentQuestion>>>> rows = {
        {"absent list", std::nullopt},
        {"empty list", QList<AssignmentQuestion>{}},
    };
    for (const auto &[name, questions] : rows) {
        SCOPED_TRACE(name);
        Assignment assignment = essayAssignment(u"Empty"_s, {});
        assignment.essayQuestions = questions;
        m_name = assignment.name;
        m_user.put(UserStore::Assignments, assignment.name, assignment);
        // Built by hand because open() waits for the navigation dialog, which does not come up
        // when there are no questions.
        m_editor = new CreateAssignmentQuestions(assignment, heldTimers());
        m_navigator.push(m_editor);
        settle();
        EXPECT_FALSE(m_navigator.isDialogOpen()) << "no navigation without questions";
        EXPECT_EQ(m_editor->headerText(), u"No questions available"_s);
        press(u"SAVE"_s);
        press(u"DELETE"_s);
        m_editor->findChild<QToolButton *>(u"showQuestions"_s)->click();
        settle();
        EXPECT_FALSE(m_navigator.isDialogOpen());
        // The full record is compared after three actions that must do nothing. savedQuestions()
        // would not do here, since it reads an absent list as an empty one.
        EXPECT_EQ(saved(), assignment);

        // NEXT has to work from either starting point: it creates the list if there is none and
        // stores one blank question in it.
        press(u"NEXT"_s);
        EXPECT_EQ(m_editor->headerText(), u"Question 1 of 1"_s);
        EXPECT_EQ(savedQuestions(),
                  (QList<AssignmentQuestion>{{QString(), QString(), {}, false, 0}}));
        m_navigator.popUntil(u"/"_s);
        settle();
    }
}

} // namespace
