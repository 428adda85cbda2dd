// The objective assignment editor: what a save stores, when an item is complete, moving,
// deleting, leaving and FINISH, awaited writes, and the keys of its fields.

#include "assignment_editor_fixture.h"

#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "assignments/create_assigment/finish_assignment.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/square_and_circle_buttons.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/rich_text_field.h"

#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An item that is not text. It lets the tests check that a field holding nothing but a formula
// counts as written and is normalised like text.
richtext::Embed fraction()
{
    return richtext::Embed(u"fraction"_s, uR"({"latex":"\\frac{1}{2}"})"_s);
}

// A question with every text written and the answer given.
ObjAssignmentQuestion written(const QString &text, const QString &answer = u"B"_s)
{
    ObjAssignmentQuestion item;
    item.instruction = QString();
    item.question = storedLine(text);
    item.options = Options{storedLine(u"a"_s), storedLine(u"b"_s), storedLine(u"c"_s),
                           storedLine(u"d"_s), std::nullopt};
    item.correctAnswer = answer;
    // Uses the rule under test in the completeness table, so the flag of a sample item agrees with
    // its texts and its letter.
    item.iscomplete = isObjAssignmentItemComplete(item);
    return item;
}

// An introduction between questions. The letter "F" is what the editor stores for "no answer".
ObjAssignmentQuestion section(const QString &intro)
{
    ObjAssignmentQuestion item = written(intro, u"F"_s);
    item.type = u"section"_s;
    return item;
}

// The list is optional because an absent list and an empty one are both valid inputs, and the
// editor is tested with each.
Assignment quiz(std::optional<QList<ObjAssignmentQuestion>> items, const QString &name = u"Quiz"_s)
{
    Assignment assignment;
    assignment.name = name;
    assignment.type = u"objective"_s;
    assignment.dueDate = DateTime::fromLocal(2031, 5, 6, 10, 0);
    assignment.accessKey = QString();
    assignment.accessPassword = QString();
    assignment.objectiveQuestions = std::move(items);
    return assignment;
}

class ObjectiveEditorTest : public AssignmentEditorTest
{
protected:
    // Stores the assignment and opens the editor over the first screen; the navigation dialog
    // that opens 50 ms later is closed unless keepNavigation.
    CreateObjAssignmentQuestions *open(const Assignment &assignment, bool keepNavigation = false,
                                       bool storeFirst = true)
    {
        if (storeFirst) {
            put(assignment);
        }
        // saved() looks the assignment up under this name, so it has to follow the assignment most
        // recently opened.
        m_name = assignment.name;
        m_editor = new CreateObjAssignmentQuestions(assignment, m_timers.factory());
        m_navigator.push(m_editor);
        settle();
        // Lets the delay of the navigation dialog pass. An assignment without items opens no
        // dialog, which is why the next step first asks whether one is there.
        m_timers.advance(50ms);
        settle();
        if (!keepNavigation && m_navigator.isDialogOpen()) {
            EXPECT_TRUE(clickInDialog(u"CLOSE"_s));
        }
        return m_editor;
    }
    Assignment saved()
    {
        // Every write started so far has landed.
        settle();
        const std::optional<Assignment> assignment = stored(m_name);
        EXPECT_TRUE(assignment.has_value());
        // A missing entry has already been reported above; the default value just lets the test
        // run on without reading an empty optional.
        return assignment.value_or(Assignment{});
    }
    QList<ObjAssignmentQuestion> savedItems()
    {
        // An absent list reads as an empty one here, so a test that has to tell the two apart must
        // compare the whole assignment.
        return saved().objectiveQuestions.value_or(QList<ObjAssignmentQuestion>{});
    }
    richtext::Editor *editorOf(const QString &field) const
    {
        auto *found = m_editor->findChild<CustomQuillField *>(field);
        // Returns null for a field that is not on the screen, such as the question field while a
        // section is shown; typeInto checks for that.
        return found ? found->editor() : nullptr;
    }
    // Types at the end of a field, as the teacher would.
    void typeInto(const QString &field, const QString &text)
    {
        richtext::Editor *editor = editorOf(field);
        ASSERT_NE(editor, nullptr) << field.toStdString();
        editor->setFocus();
        settle();
        // No caret is set: the text goes where focusing leaves the caret, which for loaded text is
        // the end, so "first" followed by " typed" gives "first typed".
        QTest::keyClicks(editor, text);
    }
    void press(const QString &label) { ASSERT_TRUE(click(m_editor, label)) << label.toStdString(); }
    QString shownQuestion() const { return m_editor->questionController()->plainText(); }
    // Searches the whole route list and not just the top, so an editor covered by a dialog still
    // counts as open.
    bool editorIsOpen() const { return m_navigator.routeWidgets().contains(m_editor); }

    SteppedTimers m_timers;
    QString m_name;
    QPointer<CreateObjAssignmentQuestions> m_editor;
};

// ---- pure rules -----------------------------------------------------------------------------

TEST(OptionNormalisation, OneLeadingLineBreakAndIdempotent)
{
    struct Row
    {
        const char *name;
        richtext::Delta document;
        richtext::Delta expected;
    };
    // Whatever the document starts with, the result has exactly one leading line break: none is
    // filled up to one, and "\r\n\n" shrinks to one. An empty document becomes a single break.
    const QList<Row> rows = {
        {"text first", richtext::Delta().insert(u"four\n"_s),
         richtext::Delta().insert(u"\nfour\n"_s)},
        {"embed first", richtext::Delta().insert(fraction()).insert(u"\n"_s),
         richtext::Delta().insert(u"\n"_s).insert(fraction()).insert(u"\n"_s)},
        {"empty", richtext::Delta(), richtext::Delta().insert(u"\n"_s)},
        {"leading breaks", richtext::Delta().insert(u"\r\n\nx\n"_s),
         richtext::Delta().insert(u"\nx\n"_s)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString once = normalisedOption(row.document);
        EXPECT_EQ(once, row.expected.toJson());
        // Options pass through this rule again on later saves, so applying it to its own result
        // must change nothing; otherwise the breaks would pile up.
        EXPECT_EQ(normalisedOption(*richtext::Delta::fromJson(once)), once);
    }
}

TEST(ObjAssignmentCompleteness, WrittenTextsAndALetter)
{
    // Spaces and a tab do not count as written, although the stored document is not empty.
    const QString blankDoc = storedLine(u"  \t"_s);
    const QString embedOnly = richtext::Delta().insert(fraction()).insert(u"\n"_s).toJson();
    struct Row
    {
        const char *name;
        std::function<void(ObjAssignmentQuestion &)> change;
        bool complete;
    };
    // Each row spoils one thing in a complete item. An embed counts as content, a bare line break
    // does not, and an answer must be one of A to D, so both "E" and "F" fail. A section is
    // complete even without texts.
    const QList<Row> rows = {
        {"all written", [](ObjAssignmentQuestion &) {}, true},
        {"question empty text", [](ObjAssignmentQuestion &q) { q.question = QString(); }, false},
        {"question white space", [&](ObjAssignmentQuestion &q) { q.question = blankDoc; }, false},
        {"question an embed", [&](ObjAssignmentQuestion &q) { q.question = embedOnly; }, true},
        {"option C missing", [](ObjAssignmentQuestion &q) { q.options.c.reset(); }, false},
        {"option D only a line break",
         [](ObjAssignmentQuestion &q) { q.options.d = storedLine(QString()); }, false},
        {"no answer", [](ObjAssignmentQuestion &q) { q.correctAnswer = u"F"_s; }, false},
        {"answer E", [](ObjAssignmentQuestion &q) { q.correctAnswer = u"E"_s; }, false},
        {"section without texts",
         [](ObjAssignmentQuestion &q) {
             q = ObjAssignmentQuestion{};
             q.type = u"section"_s;
         },
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh complete item for each row, so the single change of the row decides the result.
        ObjAssignmentQuestion item = written(u"Q"_s);
        row.change(item);
        EXPECT_EQ(isObjAssignmentItemComplete(item), row.complete);
    }
}

// ---- opening, loading, numbering ------------------------------------------------------------

TEST_F(ObjectiveEditorTest, OpensOnTheFirstItemAndShowsTheGridFiftyMillisecondsLater)
{
    // Does the steps of open() by hand, because the state has to be checked before the editor is
    // pushed and again within the 50 ms.
    put(quiz(QList{written(u"first"_s), written(u"second"_s)}));
    m_name = u"Quiz"_s;
    m_editor = new CreateObjAssignmentQuestions(*stored(m_name), m_timers.factory());
    // The first item is in the fields before any frame.
    EXPECT_EQ(shownQuestion(), u"first\n"_s);
    // Answers are held as positions counted from 0, so the stored "B" is 1.
    EXPECT_EQ(m_editor->selectedAnswer(), 1);
    m_navigator.push(m_editor);
    settle();
    // The delay is tested from both sides: nothing at 49 ms, the dialog at 50 ms.
    m_timers.advance(49ms);
    EXPECT_FALSE(m_navigator.isDialogOpen());
    m_timers.advance(1ms);
    settle();
    EXPECT_NE(dialog(u"navigationDialog"_s), nullptr);
}

TEST_F(ObjectiveEditorTest, NumbersArePositionsAmongTheQuestions)
{
    // A section, then the same question twice: the copy has a number of its own.
    const ObjAssignmentQuestion same = written(u"same"_s);
    // The list has four items but three questions, since the section is not counted. The last
    // question has no answer, so its tile must have a different colour. The dialog stays open for
    // the checks.
    open(quiz(QList{section(u"intro"_s), same, same, written(u"open"_s, u"F"_s)}), true);
    QWidget *navigation = dialog(u"navigationDialog"_s);
    ASSERT_NE(navigation, nullptr);
    // A section gets a round tile with letters in place of a number.
    EXPECT_EQ(navigation->findChild<CircleButton *>(u"tile0"_s)->text(), u"SE"_s);
    const QList<std::pair<QString, QColor>> tiles = {
        {u"1"_s, Colors::secondary}, {u"2"_s, Colors::secondary}, {u"3"_s, Colors::accent}};
    for (int i = 0; i < tiles.size(); ++i) {
        // Tiles are named by their place in the list, while their text is the question number. The
        // two agree here because one section at index 0 makes up for counting questions from 1.
        auto *tile = navigation->findChild<CustomSquareButton *>(u"tile%1"_s.arg(i + 1));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->text(), tiles.at(i).first);
        EXPECT_EQ(tile->fillColor(), tiles.at(i).second);
    }
    // The section shows its introduction field; the tile of the copy shows "Question 2 of 3".
    EXPECT_NE(m_editor->findChild<CustomQuillField *>(u"sectionField"_s), nullptr);
    navigation->findChild<CustomSquareButton *>(u"tile2"_s)->click();
    settle();
    EXPECT_EQ(m_editor->currentIndex(), 2);
    EXPECT_EQ(m_editor->headerText(), u"Question 2 of 3"_s);
    EXPECT_EQ(m_editor->findChild<QLabel *>(u"questionHeader"_s)->text(), u"Question 2 of 3"_s);
}

TEST_F(ObjectiveEditorTest, TheCurrentTileOnlyClosesTheDialog)
{
    open(quiz(QList{written(u"first"_s), written(u"second"_s)}), true);
    typeInto(u"questionField"_s, u" typed"_s);
    // The first item is the one shown, so its tile has nowhere to go.
    ASSERT_TRUE(clickInDialog(u"tile0"_s));
    EXPECT_FALSE(m_navigator.isDialogOpen());
    // The typed words are missing from the store: closing the dialog through the current tile does
    // not save.
    EXPECT_EQ(savedItems().at(0).question, storedLine(u"first"_s));
}

TEST_F(ObjectiveEditorTest, TheGridButtonSavesTheShownItemFirst)
{
    // On the introduction as on a question: what was typed is stored before the dialog opens.
    open(quiz(QList{section(u"intro"_s), written(u"first"_s)}));
    // The first pass runs on the section at index 0, and its last step moves on to the question
    // for the second pass.
    for (const QString &field : {u"sectionField"_s, u"questionField"_s}) {
        SCOPED_TRACE(field.toStdString());
        typeInto(field, u" typed"_s);
        press(u"showQuestions"_s);
        ASSERT_NE(dialog(u"navigationDialog"_s), nullptr);
        // Read before the tile is clicked, because that click changes the current item in the
        // first pass.
        const int shown = m_editor->currentIndex();
        EXPECT_EQ(savedItems().at(shown).question,
                  storedLine(shown == 0 ? u"intro typed"_s : u"first typed"_s));
        // In the first pass this opens the question. In the second it is the current item already,
        // and the click simply closes the dialog.
        ASSERT_TRUE(clickInDialog(u"tile1"_s));
    }
}

// ---- answers and saving ---------------------------------------------------------------------

TEST_F(ObjectiveEditorTest, AnswerLettersAndWhatASaveStores)
{
    // A fifth letter for which this editor has no button, used below to see what becomes of it.
    ObjAssignmentQuestion withE = written(u"old"_s, u"E"_s);
    withE.image = QByteArray("picture");
    open(quiz(QList{written(u"first"_s, u"C"_s), withE}));

    // A second tap on the chosen letter clears it: the item is stored with "F", incomplete.
    EXPECT_EQ(m_editor->selectedAnswer(), 2);
    press(u"answerC"_s);
    EXPECT_EQ(m_editor->selectedAnswer(), CreateObjAssignmentQuestions::noAnswer);
    press(u"SAVE"_s);
    // The flag beside the letter is worked out again at each save: the texts are all there, so the
    // missing letter makes the item incomplete, and choosing "A" makes it complete again.
    EXPECT_EQ(savedItems().at(0).correctAnswer, u"F"_s);
    EXPECT_FALSE(savedItems().at(0).iscomplete);
    press(u"answerA"_s);
    press(u"SAVE"_s);
    EXPECT_EQ(savedItems().at(0).correctAnswer, u"A"_s);
    EXPECT_TRUE(savedItems().at(0).iscomplete);

    // A stored "E" shows no letter and is saved as "F"; the image stays with its item.
    press(u"NEXT"_s);
    EXPECT_EQ(m_editor->selectedAnswer(), CreateObjAssignmentQuestions::noAnswer);
    press(u"SAVE"_s);
    const ObjAssignmentQuestion second = savedItems().at(1);
    EXPECT_EQ(second.correctAnswer, u"F"_s);
    // The fields of the screen do not show this picture, so a save has to carry it over from the
    // loaded item.
    EXPECT_EQ(second.image, QByteArray("picture"));
    EXPECT_EQ(second.instruction, QString());
    // The save rewrites the option in its normalised form, with one leading line break, although
    // its text was not edited.
    EXPECT_EQ(second.options.a, normalisedOption(richtext::Delta().insert(u"a\n"_s)));
    EXPECT_FALSE(second.options.e.has_value());
}

TEST_F(ObjectiveEditorTest, UnreadableTextsAreWrittenBackUntilEdited)
{
    ObjAssignmentQuestion item = written(u"Q"_s);
    // Neither this text nor the broken option is a readable document, so their fields open empty.
    item.question = u"not a document"_s;
    item.options.b = u"{broken"_s;
    open(quiz(QList{item}));
    EXPECT_EQ(shownQuestion(), u"\n"_s);
    press(u"SAVE"_s);
    // The raw text must come back unchanged. Storing the empty field in its place would destroy
    // content that was never shown.
    EXPECT_EQ(savedItems().at(0).question, u"not a document"_s);
    EXPECT_EQ(savedItems().at(0).options.b, u"{broken"_s);

    // The decision is made per field: the edited option is replaced, while the untouched question
    // keeps its unreadable text.
    typeInto(u"optionB"_s, u"new"_s);
    press(u"SAVE"_s);
    EXPECT_EQ(savedItems().at(0).options.b, richtext::Delta().insert(u"\nnew\n"_s).toJson());
    EXPECT_EQ(savedItems().at(0).question, u"not a document"_s);
}

// ---- moving, adding, deleting ---------------------------------------------------------------

TEST_F(ObjectiveEditorTest, NextOnTheLastAppendsAndQuickMovesKeepEachText)
{
    open(quiz(QList{written(u"first"_s)}));
    EXPECT_EQ(m_editor->headerText(), u"Question 1 of 1"_s);
    // NEXT, type, NEXT with nothing in between: each text lands in its own question.
    press(u"NEXT"_s);
    // The only item was also the last, so NEXT added a new one behind it and moved there.
    EXPECT_EQ(m_editor->headerText(), u"Question 2 of 2"_s);
    EXPECT_EQ(shownQuestion(), u"\n"_s);
    typeInto(u"questionField"_s, u"second"_s);
    // This NEXT stores "second" and appends a third item; the one after it appends a fourth, so
    // the index ends at 3. An item changed too early or too late would put the text into the wrong
    // question.
    press(u"NEXT"_s);
    press(u"NEXT"_s);
    EXPECT_EQ(m_editor->currentIndex(), 3);
    EXPECT_EQ(m_editor->headerText(), u"Question 4 of 4"_s);
    const QList<ObjAssignmentQuestion> items = savedItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0).question, storedLine(u"first"_s));
    EXPECT_EQ(items.at(1).question, storedLine(u"second"_s));
    // Never edited: the blank texts stay as they were.
    EXPECT_EQ(items.at(2).question, QString());
    EXPECT_EQ(items.at(3).question, QString());

    // BACK saves and shows the one before; on the first it does nothing.
    press(u"BACK"_s);
    press(u"BACK"_s);
    // The third step back goes from index 3 to 0, and the next press finds nothing before the
    // first item.
    press(u"BACK"_s);
    EXPECT_EQ(shownQuestion(), u"first\n"_s);
    press(u"BACK"_s);
    EXPECT_EQ(m_editor->currentIndex(), 0);
    EXPECT_TRUE(editorIsOpen());
}

TEST_F(ObjectiveEditorTest, Delete)
{
    struct Row
    {
        const char *name;
        int count;
        int at;
        int expectedIndex;
        QString shown;
        QStringList left;
    };
    // After deleting the first item the index stays 0 and shows the former second. Deleting index
    // 2 of 3 moves back to 1. A single item is not deleted, so index, text and list all stay.
    const QList<Row> rows = {
        {"the first", 3, 0, 0, u"q1\n"_s, {u"q1"_s, u"q2"_s}},
        {"item k", 3, 2, 1, u"q1\n"_s, {u"q0"_s, u"q1"_s}},
        {"the only one", 1, 0, 0, u"q0 unsaved\n"_s, {u"q0"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QList<ObjAssignmentQuestion> items;
        for (int i = 0; i < row.count; ++i) {
            items.append(written(u"q%1"_s.arg(i)));
        }
        // The row name becomes the assignment name, so each row works on a store entry of its own.
        open(quiz(items, QString::fromUtf8(row.name)));
        m_snacks.clear();
        // The editor opens on the first item, so this many steps lead to the one to delete. The
        // count stays below the length of the list, so no item is appended on the way.
        for (int i = 0; i < row.at; ++i) {
            press(u"NEXT"_s);
        }
        // Text typed into the item just before it is deleted must vanish with it and not slip into
        // the neighbour that is shown next.
        typeInto(u"questionField"_s, u" unsaved"_s);
        press(u"DELETE"_s);
        EXPECT_EQ(m_editor->currentIndex(), row.expectedIndex);
        EXPECT_EQ(shownQuestion(), row.shown);
        QStringList left;
        for (const ObjAssignmentQuestion &item : savedItems()) {
            // Stored questions are documents, so they are read back as plain text and trimmed of
            // the closing line break for the comparison.
            left << richtext::readStoredDocument(item.question).document.plainText().trimmed();
        }
        if (row.count == 1) {
            EXPECT_EQ(m_snacks.lastMessage(), u"There has to be at least one question"_s);
            // The refused deletion kept the typed text in the field, unsaved.
            EXPECT_EQ(left, QStringList{u"q0"_s});
        } else {
            EXPECT_EQ(left, row.left);
        }
        m_navigator.popUntil(u"/"_s);
        settle();
    }
}

TEST_F(ObjectiveEditorTest, WithoutItemsOnlyNextDoesSomething)
{
    // An absent list and an empty one must behave alike, although they are different values in the
    // store.
    for (const auto &list : {std::optional<QList<ObjAssignmentQuestion>>(),
                             std::optional(QList<ObjAssignmentQuestion>())}) {
        SCOPED_TRACE(list ? "empty list" : "absent list");
        const Assignment original = quiz(list);
        open(original);
        // With no items there are no tiles to show, so the dialog does not appear after the usual
        // delay either.
        EXPECT_FALSE(m_navigator.isDialogOpen());
        EXPECT_EQ(m_editor->headerText(), u"No questions available"_s);
        press(u"SAVE"_s);
        press(u"DELETE"_s);
        press(u"showQuestions"_s);
        EXPECT_FALSE(m_navigator.isDialogOpen());
        // None of the three buttons may write anything, not even an empty list in place of an
        // absent one.
        EXPECT_EQ(saved(), original);
        // FINISH refuses an assignment without questions.
        press(u"FINISH"_s);
        EXPECT_EQ(m_snacks.lastMessage(), u"Some questions are incomplete"_s);
        EXPECT_TRUE(editorIsOpen());

        press(u"NEXT"_s);
        EXPECT_EQ(m_editor->currentIndex(), 0);
        EXPECT_EQ(m_editor->headerText(), u"Question 1 of 1"_s);
        // The new question is in the store without a press of SAVE, with "F" as its letter.
        ASSERT_EQ(savedItems().size(), 1);
        EXPECT_EQ(savedItems().first().correctAnswer, u"F"_s);
        m_navigator.popUntil(u"/"_s);
        settle();
    }
}

// ---- leaving and finishing ------------------------------------------------------------------

TEST_F(ObjectiveEditorTest, LeavingStoresWhetherEveryItemIsComplete)
{
    struct Row
    {
        const char *name;
        QList<ObjAssignmentQuestion> items;
        bool finishedBefore;
        bool finished;
    };
    // The flag starts out as the opposite of what is expected, so leaving has to set it in one row
    // and clear it in the other.
    const QList<Row> rows = {
        {"all complete", {written(u"a"_s), written(u"b"_s)}, false, true},
        {"one unanswered", {written(u"a"_s), written(u"b"_s, u"F"_s)}, true, false},
    };
    for (const Row &row : rows) {
        for (const bool systemBack : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (systemBack ? ", system back" : ", back arrow"));
            Assignment assignment = quiz(row.items);
            assignment.isFinished = row.finishedBefore;
            open(assignment);
            if (systemBack) {
                m_navigator.maybePop();
            } else {
                ASSERT_TRUE(click(m_editor->findChild<AppBar *>(), u"←"_s));
            }
            // The editor goes away once its write is done, so the test waits for that instead of
            // checking straight after the click.
            ASSERT_TRUE(processUntil([this] { return !editorIsOpen(); }));
            EXPECT_EQ(saved().isFinished, row.finished);
        }
    }
}

TEST_F(ObjectiveEditorTest, FinishRefusesIncompleteItemsThenOpensTheFinishScreen)
{
    open(quiz(QList{written(u"a"_s), written(u"b"_s, u"F"_s)}));
    // Pressed on the first item, which is complete; the refusal comes from the second, so the
    // whole list is checked and not just the item shown.
    press(u"FINISH"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Some questions are incomplete"_s);
    EXPECT_TRUE(editorIsOpen());
    EXPECT_FALSE(saved().isFinished);

    press(u"NEXT"_s);
    press(u"answerD"_s);
    // No SAVE before this: FINISH itself has to store the letter chosen a moment ago and judge the
    // list with it.
    press(u"FINISH"_s);
    ASSERT_TRUE(processUntil([this] { return !editorIsOpen(); }));
    auto *finish = qobject_cast<FinishAssignment *>(m_navigator.currentWidget());
    ASSERT_NE(finish, nullptr);
    EXPECT_TRUE(saved().isFinished);
    // The finish screen must receive the assignment as it was stored, with the finished flag and
    // the last answer in it.
    EXPECT_EQ(finish->assignment(), saved());
    EXPECT_EQ(m_navigator.depth(), 2) << "in the editor's place";
}

TEST_F(ObjectiveEditorTest, AFailedWriteIsToldAndKeepsTheEditorOpen)
{
    // The store refuses a key of more than 255 bytes: every write of this assignment fails.
    open(quiz(QList{written(u"a"_s)}, QString(300, u'n')), false, false);
    // The actions share one editor and run in this order, so a finished flag wrongly kept after
    // "back" would still be noticed when FINISH runs.
    const QList<std::pair<const char *, std::function<void()>>> actions = {
        {"SAVE",
         [this] {
             press(u"SAVE"_s);
         }},
        {"back",
         [this] {
             m_navigator.maybePop();
         }},
        {"FINISH",
         [this] {
             press(u"FINISH"_s);
         }},
    };
    for (const auto &[name, action] : actions) {
        SCOPED_TRACE(name);
        // Each action must bring its own message; without this the one from the action before
        // would satisfy the wait at once.
        m_snacks.clear();
        action();
        EXPECT_TRUE(processUntil(
            [this] { return m_snacks.lastMessage().startsWith(u"Failed to save: "_s); }));
        settle();
        EXPECT_TRUE(editorIsOpen());
        // The editor must also be on top, so neither a dialog nor the finish screen may have been
        // opened over it.
        EXPECT_EQ(m_navigator.currentWidget(), m_editor.data());
        // A flag that was not written is not kept for a later save.
        EXPECT_FALSE(m_editor->assignment().isFinished);
    }
}

// ---- keys -----------------------------------------------------------------------------------

TEST_F(ObjectiveEditorTest, ArrowKeysMoveOnlyOutsideTheTextFields)
{
    open(quiz(QList{written(u"a"_s), written(u"b"_s)}));
    richtext::Editor *question = editorOf(u"questionField"_s);
    question->setFocus();
    settle();
    // Inside a text field the arrow belongs to the caret, so the question must not change.
    QTest::keyClick(question, Qt::Key_Right);
    settle();
    EXPECT_EQ(m_editor->currentIndex(), 0);

    // With the focus on the editor itself, the same key moves through the questions.
    m_editor->setFocus();
    settle();
    QTest::keyClick(m_editor, Qt::Key_Right);
    settle();
    EXPECT_EQ(m_editor->currentIndex(), 1);
    QTest::keyClick(m_editor, Qt::Key_Left);
    settle();
    EXPECT_EQ(m_editor->currentIndex(), 0);
}

TEST_F(ObjectiveEditorTest, ShiftEnterMovesFromTheQuestionThroughTheOptions)
{
    open(quiz(QList{written(u"a"_s)}));
    // Option D stands twice because it is the end of the chain: Shift+Enter there keeps the focus
    // where it is and does not wrap round to the question.
    const QStringList order = {u"questionField"_s, u"optionA"_s, u"optionB"_s,
                               u"optionC"_s,       u"optionD"_s, u"optionD"_s};
    editorOf(order.first())->setFocus();
    settle();
    // Compares each entry with the one after it, so five presses are checked with six names.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QTest::keyClick(editorOf(order.at(i)), Qt::Key_Return, Qt::ShiftModifier);
        settle();
        EXPECT_TRUE(editorOf(order.at(i + 1))->hasFocus()) << order.at(i + 1).toStdString();
    }
    // The key moved the focus and typed nothing.
    press(u"SAVE"_s);
    // A line break typed by the key would show up in this option, which received the last press.
    EXPECT_EQ(savedItems().at(0).options.d, normalisedOption(richtext::Delta().insert(u"d\n"_s)));
}

} // namespace
