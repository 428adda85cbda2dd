// The objective question editor: what a save stores, when an item is complete, moving between
// items, copy and paste, leaving and FINISH, its fields and keys, and its math input.

#include "authoring_fixture.h"
#include "kit_fixture.h"

#include "constants/colors.h"
#include "controls/editor_toolbar.h"
#include "controls/square_and_circle_buttons.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "large_screens/creating_tests/finish_exam_large.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/equation_dialog_frame.h"
#include "providers/fraction_dialog.h"
#include "providers/math_input_kit.h"
#include "providers/rich_text_field.h"
#include "providers/symbol_palette.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using namespace std::chrono_literals;

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
// The superscript attribute as it appears in a document, with the same word as key and value.
const QJsonObject kSup{{QStringLiteral("sup"), QStringLiteral("sup")}};

// Items store their texts as JSON strings, so expected values are built as documents and
// serialised the same way.
QString doc(const richtext::Delta &delta)
{
    return delta.toJson();
}
// A stored document of one line of text.
QString textDoc(const QString &text)
{
    return doc(richtext::Delta().insert(text + QStringLiteral("\n")));
}
richtext::Embed fraction()
{
    // The raw string contains two backslashes, which JSON reads as one, so the formula is
    // \frac{1}{2}.
    return richtext::Embed(QStringLiteral("fraction"),
                           QStringLiteral(R"({"latex":"\\frac{1}{2}"})"));
}

// A question with every text written and the answer given.
Question writtenQuestion(const QString &text, const QString &answer = QStringLiteral("B"))
{
    Question item = emptyItem(QStringLiteral("normal"));
    item.question = textDoc(text);
    item.options =
        Options{textDoc(QStringLiteral("a")), textDoc(QStringLiteral("b")),
                textDoc(QStringLiteral("c")), textDoc(QStringLiteral("d")), std::nullopt};
    item.correctanswer = answer;
    // Computed last, since it depends on the texts and the answer set above. With the answer "F"
    // it comes out false.
    item.iscomplete = isobjCompleted(item);
    return item;
}

// Runs the editor on a navigator with timers that the test moves by hand, so delayed work happens
// at a known point. The slot for a copied question outlives a screen, and is therefore emptied on
// both sides of each test.
class QuestionEditorTest : public AuthoringTest
{
protected:
    void SetUp() override
    {
        AuthoringTest::SetUp();
        copiedQuestion().reset();
        m_navigator.activateWindow();
        // Key presses and focus checks need an active window, so a test does not start without
        // one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    }
    void TearDown() override
    {
        copiedQuestion().reset();
        AuthoringTest::TearDown();
    }

    // Stores exam and opens the editor on it above the first screen.
    CreateQuestionsLarge *open(const Exam &exam)
    {
        // Storing comes first, so stored() finds the exam even before the editor has saved
        // anything.
        store(exam);
        m_screen = new CreateQuestionsLarge(exam, m_timers.factory());
        m_navigator.push(m_screen, Routes::createQuestions);
        settle();
        return m_screen;
    }
    // Reads from the store and not from the screen, so it shows what was really written. A missing
    // exam fails the expectation and gives an empty one, which has no questions to index.
    Exam stored(const QString &name = QStringLiteral("Biology")) const
    {
        const std::optional<Exam> exam = exams().get(name);
        EXPECT_TRUE(exam.has_value());
        return exam.value_or(Exam());
    }
    // Gives null when the form shown has no such field, for example an option while a section is
    // open.
    richtext::Editor *editorOf(const QString &fieldName) const
    {
        auto *field = m_screen->findChild<CustomQuillField *>(fieldName);
        return field ? field->editor() : nullptr;
    }
    // Gives the field the focus and types text into it.
    void typeInto(const QString &fieldName, const QString &text)
    {
        richtext::Editor *editor = editorOf(fieldName);
        ASSERT_NE(editor, nullptr) << fieldName.toStdString();
        editor->setFocus();
        // Lets the focus change be handled before the first key arrives, so that the keys and the
        // math input act on this field.
        QCoreApplication::processEvents();
        QTest::keyClicks(editor, text);
    }
    void pressOn(const QString &name) { press(m_screen, name); }
    // Looks at all routes and not just the top one, so a screen covered by another is counted too.
    int screensOf(const char *className) const
    {
        int count = 0;
        for (QWidget *route : m_navigator.routeWidgets()) {
            count += route->inherits(className) ? 1 : 0;
        }
        return count;
    }

    SteppedTimers m_timers;
    // Becomes null when the navigator destroys the screen, which some tests use to see that it has
    // closed.
    QPointer<CreateQuestionsLarge> m_screen;
};

Exam biology(QList<Question> items)
{
    Exam exam = madeExam(QStringLiteral("Biology"));
    exam.questions = std::move(items);
    return exam;
}

// ---- what a save stores ----------------------------------------------------------------------

TEST_F(QuestionEditorTest, SaveStoresOptionsFromOneLineBreakAndKeepsWhatItCannotRead)
{
    Question item = emptyItem(QStringLiteral("normal"));
    item.question = QStringLiteral("{not json");
    // One option for each case: never written, several leading blank lines, an embed first,
    // unreadable, and a text in E that is about to be switched off.
    item.options = Options{QString(), doc(richtext::Delta().insert(QStringLiteral("\n\n\nx\n"))),
                           doc(richtext::Delta().insert(fraction()).insert(QStringLiteral("\n"))),
                           QStringLiteral("[broken"), textDoc(QStringLiteral("gone"))};
    item.iseanoption = true;
    // The length counts \x89 as one byte, followed by 11 ordinary characters.
    item.image = QByteArray("\x89PNG picture", 12);
    open(biology({item}));

    typeInto(QStringLiteral("optionA"), QStringLiteral("x"));
    // Option E was on, so this switches it off; the save then replaces its text with an empty
    // document.
    m_screen->toggleOptionE();
    m_screen->save();
    const Question once = stored().questions.at(0);
    EXPECT_EQ(once.question, QStringLiteral("{not json")) << "unread and untouched";
    ASSERT_TRUE(once.options);
    // A saved option starts with exactly one line break: the typed x gets one added, while the
    // three in option B shrink to one.
    EXPECT_EQ(*once.options->a, doc(richtext::Delta().insert(QStringLiteral("\nx\n"))));
    EXPECT_EQ(*once.options->b, doc(richtext::Delta().insert(QStringLiteral("\nx\n"))))
        << "leading blank lines become one";
    EXPECT_EQ(*once.options->c, doc(richtext::Delta()
                                        .insert(QStringLiteral("\n"))
                                        .insert(fraction())
                                        .insert(QStringLiteral("\n"))))
        << "an embed first gets a line break before it";
    EXPECT_EQ(*once.options->d, QStringLiteral("[broken"));
    EXPECT_EQ(*once.options->e, doc(richtext::Delta().insert(QStringLiteral("\n"))))
        << "option E off";
    EXPECT_FALSE(once.iseanoption);
    EXPECT_EQ(once.image, item.image);
    EXPECT_EQ(once.instruction, QString());

    // Saved again untouched: the same texts.
    m_screen->check(0);
    // The item was loaded again before this save. A save that added its line break each time would
    // now store two.
    m_screen->save();
    EXPECT_EQ(stored().questions.at(0), once);

    // An option emptied by hand is the document of one line break.
    richtext::Controller *a = m_screen->optionController(0);
    // The final line break is left in place. The stored option must be that single break, without
    // the leading one that a written option gets.
    a->replaceText(0, a->length() - 1, QString());
    m_screen->save();
    EXPECT_EQ(*stored().questions.at(0).options->a,
              doc(richtext::Delta().insert(QStringLiteral("\n"))));
}

// ---- completeness ----------------------------------------------------------------------------

TEST(QuestionCompleteness, TextsCountAsWrittenOnlyWithSomethingVisible)
{
    // Each row starts from a complete question and changes one thing, so the expected value
    // depends on that change alone.
    const auto with = [](auto change) {
        Question item = writtenQuestion(QStringLiteral("What?"));
        change(item);
        return item;
    };
    const struct
    {
        const char *name;
        Question item;
        bool complete;
    } rows[] = {
        {"all written", with([](Question &) {}), true},
        {"a section", emptyItem(QStringLiteral("section")), true},
        {"empty question with a letter", with([](Question &q) {
             q.question = doc(richtext::Delta().insert(QStringLiteral("\n")));
         }),
         false},
        {"never written question", with([](Question &q) { q.question.clear(); }), false},
        {"white space only",
         with([](Question &q) { q.question = textDoc(QStringLiteral(" \t\u00a0")); }), false},
        {"an embed only", with([](Question &q) {
             // An embed counts as visible content even without a letter beside it.
             q.question = doc(richtext::Delta().insert(fraction()).insert(QStringLiteral("\n")));
         }),
         true},
        {"empty option B", with([](Question &q) {
             q.options->b = doc(richtext::Delta().insert(QStringLiteral("\n")));
         }),
         false},
        {"E on and empty", with([](Question &q) {
             // Option E is judged only while it is switched on. The row after this one has the
             // same empty text with E off and stays complete.
             q.iseanoption = true;
             q.options->e = doc(richtext::Delta().insert(QStringLiteral("\n")));
         }),
         false},
        {"E off and empty", with([](Question &q) {
             q.options->e = doc(richtext::Delta().insert(QStringLiteral("\n")));
         }),
         true},
        {"no answer", with([](Question &q) { q.correctanswer = QStringLiteral("F"); }), false},
        {"unreadable option", with([](Question &q) { q.options->c = QStringLiteral("[x"); }),
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Calls the function anew, because the iscomplete flag stored in the item dates from
        // before the change.
        EXPECT_EQ(isobjCompleted(row.item), row.complete);
    }
}

TEST_F(QuestionEditorTest, SwitchingOptionEOffClearsAnAnswerE)
{
    Question item = writtenQuestion(QStringLiteral("Pick"));
    item.iseanoption = true;
    item.options->e = textDoc(QStringLiteral("e"));
    item.correctanswer = QStringLiteral("E");
    open(biology({item}));
    EXPECT_EQ(m_screen->optionLetters().size(), 5);
    // Answers are indexed from 0, so E is 4.
    EXPECT_EQ(m_screen->selectedAnswer(), 4);
    press(m_screen, QStringLiteral("optionE"));
    EXPECT_EQ(m_screen->selectedAnswer(), CreateQuestionsLarge::noAnswer);
    EXPECT_EQ(m_screen->findChild<QWidget *>(QStringLiteral("answerE")), nullptr);
    m_screen->save();
    // "F" is what gets stored when no letter is chosen.
    EXPECT_EQ(stored().questions.at(0).correctanswer, QStringLiteral("F"));
    // The texts are all still written; the missing answer alone makes the question incomplete.
    EXPECT_FALSE(stored().questions.at(0).iscomplete);

    // Tapping the chosen letter again clears the choice.
    m_screen->tapAnswer(1);
    // The first tap chose B, index 1, and this second one takes it back.
    m_screen->tapAnswer(1);
    EXPECT_EQ(m_screen->selectedAnswer(), CreateQuestionsLarge::noAnswer);
}

// ---- moving ----------------------------------------------------------------------------------

TEST_F(QuestionEditorTest, OpensOnTheSectionWithTheNavigationDialogAndATapSavesAndMoves)
{
    open(biology({emptyItem(QStringLiteral("section")), emptyItem(QStringLiteral("normal")),
                  writtenQuestion(QStringLiteral("Done"))}));
    EXPECT_FALSE(m_navigator.isDialogOpen()) << "the dialog waits for the first frame";
    // The dialog is opened by a timer, so it appears only when the test moves the clock.
    m_timers.advance(50ms);
    settle();
    ASSERT_TRUE(m_navigator.isDialogOpen());
    QWidget *dialog = top();
    // A cell's number is the item's index. Sections are drawn as circles and questions as squares,
    // so the casts below also check the kind of each cell.
    auto *section = dialog->findChild<CircleButton *>(QStringLiteral("cell0"));
    auto *first = dialog->findChild<CustomSquareButton *>(QStringLiteral("cell1"));
    auto *second = dialog->findChild<CustomSquareButton *>(QStringLiteral("cell2"));
    ASSERT_TRUE(section && first && second);
    EXPECT_EQ(section->text(), QStringLiteral("SE"));
    EXPECT_EQ(first->fillColor(), Colors::accent) << "incomplete";
    EXPECT_EQ(second->fillColor(), Colors::secondary) << "complete";
    EXPECT_EQ(m_screen->header(), QString()) << "a section has no header";
    EXPECT_NE(m_screen->findChild<QWidget *>(QStringLiteral("sectionField")), nullptr);

    // Text written behind the dialog is saved before the move.
    m_screen->questionController()->replaceText(0, 0, QStringLiteral("Read all"));
    first->click();
    settle();
    EXPECT_FALSE(m_navigator.isDialogOpen());
    EXPECT_EQ(m_screen->currentIndex(), 1);
    // The header counts questions only: the item at index 1 is the first of two, since the section
    // before it is left out.
    EXPECT_EQ(m_screen->header(), QStringLiteral("Question 1 of 2"));
    EXPECT_TRUE(stored().questions.at(0).question.contains(QStringLiteral("Read all")));
}

TEST_F(QuestionEditorTest, NextAppendsBackLeavesDeleteShowsTheOneBefore)
{
    open(biology({emptyItem(QStringLiteral("section")), writtenQuestion(QStringLiteral("One"))}));
    m_screen->next();
    EXPECT_EQ(m_screen->currentIndex(), 1);
    EXPECT_EQ(m_screen->header(), QStringLiteral("Question 1 of 1"));
    // The item shown is the last one, so NEXT adds an empty question and moves to it: index 2,
    // with three items stored.
    pressOn(QStringLiteral("next"));
    EXPECT_EQ(m_screen->currentIndex(), 2);
    EXPECT_EQ(m_screen->header(), QStringLiteral("Question 2 of 2"));
    EXPECT_EQ(stored().questions.size(), 3);
    m_screen->next();
    EXPECT_EQ(stored().questions.size(), 4);
    EXPECT_EQ(m_screen->header(), QStringLiteral("Question 3 of 3"));

    // DELETE of another item shows the one before it; of the first, the new first.
    pressOn(QStringLiteral("delete"));
    EXPECT_EQ(m_screen->currentIndex(), 2);
    EXPECT_EQ(stored().questions.size(), 3);
    // Deletes the section while index 2 is shown; the editor moves to the new first item, "One".
    m_screen->deleteItem(0);
    EXPECT_EQ(m_screen->currentIndex(), 0);
    EXPECT_EQ(stored().questions.at(0).question, textDoc(QStringLiteral("One")));
    EXPECT_NE(m_screen->findChild<QWidget *>(QStringLiteral("questionForm")), nullptr);
    m_screen->deleteItem(0);
    // Two items were left. The first of these calls removes "One" and this one is refused, so one
    // item remains.
    m_screen->deleteItem(0);
    EXPECT_EQ(stored().questions.size(), 1) << "the only item stays";
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("There has to be atleast one question"));

    // BACK on the first item leaves, storing the completeness.
    pressOn(QStringLiteral("back"));
    EXPECT_EQ(screensOf("CreateQuestionsLarge"), 0);
    // The remaining item is an empty question, so the exam is stored as incomplete.
    EXPECT_FALSE(stored().isComplete);
}

TEST_F(QuestionEditorTest, SectionKeepsWhatWasTypedAndShowsTheNewSection)
{
    open(biology({emptyItem(QStringLiteral("normal"))}));
    typeInto(QStringLiteral("questionField"), QStringLiteral("Typed"));
    // Saves the open question, inserts the section right after it and shows it, all without a
    // separate save.
    pressOn(QStringLiteral("section"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Section inserted"));
    EXPECT_EQ(m_screen->currentIndex(), 1);
    EXPECT_NE(m_screen->findChild<QWidget *>(QStringLiteral("sectionField")), nullptr);
    const Exam exam = stored();
    ASSERT_EQ(exam.questions.size(), 2);
    EXPECT_EQ(exam.questions.at(0).question, textDoc(QStringLiteral("Typed")));
    EXPECT_EQ(exam.questions.at(1).type, QStringLiteral("section"));
    // An empty field still holds its one line break; any more would be text carried over from the
    // question.
    EXPECT_EQ(m_screen->questionController()->plainText(), QStringLiteral("\n"));
}

TEST_F(QuestionEditorTest, AnExamWithoutItemsOpensOnOneStoredEmptyQuestion)
{
    open(biology({}));
    EXPECT_EQ(m_screen->header(), QStringLiteral("Question 1 of 1"));
    // The question was added to the store while opening, before the test saved anything.
    ASSERT_EQ(stored().questions.size(), 1);
    EXPECT_EQ(stored().questions.at(0).type, QStringLiteral("normal"));
    m_timers.advance(50ms);
    settle();
    // A square cell at index 0 means the added item is a question and not a section.
    EXPECT_NE(top()->findChild<CustomSquareButton *>(QStringLiteral("cell0")), nullptr);
}

// ---- copy and paste --------------------------------------------------------------------------

TEST_F(QuestionEditorTest, PasteReplacesAndKeepsTheSlotDeleteEmptiesIt)
{
    open(biology({writtenQuestion(QStringLiteral("One")), writtenQuestion(QStringLiteral("Two")),
                  writtenQuestion(QStringLiteral("Three"))}));
    EXPECT_TRUE(m_screen->findChild<QWidget *>(QStringLiteral("copy"))->isVisible());
    pressOn(QStringLiteral("copy"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Copied Successfully"));
    // The copy button is hidden for as long as the slot is filled, and comes back once the slot is
    // emptied below.
    EXPECT_FALSE(m_screen->findChild<QWidget *>(QStringLiteral("copy"))->isVisible());
    m_screen->next();
    pressOn(QStringLiteral("paste"));
    answer(QStringLiteral("pastePaste"));
    // The paste is written to the store at once, and the field on screen is loaded with the same
    // text.
    EXPECT_EQ(stored().questions.at(1).question, textDoc(QStringLiteral("One")));
    EXPECT_EQ(m_screen->questionController()->plainText(), QStringLiteral("One\n"));
    ASSERT_TRUE(copiedQuestion());

    m_screen->next();
    pressOn(QStringLiteral("paste"));
    answer(QStringLiteral("pasteCancel"));
    EXPECT_EQ(stored().questions.at(2).question, textDoc(QStringLiteral("Three")));
    pressOn(QStringLiteral("paste"));
    // This deletes the copy in the slot, not the open question, which still reads "Three"
    // afterwards.
    answer(QStringLiteral("pasteDelete"));
    EXPECT_FALSE(copiedQuestion());
    EXPECT_TRUE(m_screen->findChild<QWidget *>(QStringLiteral("copy"))->isVisible());
    EXPECT_EQ(stored().questions.at(2).question, textDoc(QStringLiteral("Three")));
}

TEST_F(QuestionEditorTest, AnItemCopiedInOneExamIsPastedIntoAnotherAndStaysItsOwn)
{
    open(biology({writtenQuestion(QStringLiteral("Cell"))}));
    pressOn(QStringLiteral("copy"));
    // Leaves the Biology editor before the next one opens; only the slot carries the question
    // across.
    pressOn(QStringLiteral("back"));

    Exam chemistry = madeExam(QStringLiteral("Chemistry"));
    chemistry.questions = {emptyItem(QStringLiteral("normal"))};
    open(chemistry);
    pressOn(QStringLiteral("paste"));
    answer(QStringLiteral("pastePaste"));
    // The copy changes in Chemistry; Biology's item and the slot stay as they were.
    m_screen->questionController()->replaceText(0, 0, QStringLiteral("Atom "));
    m_screen->save();
    EXPECT_EQ(stored(QStringLiteral("Chemistry")).questions.at(0).question,
              textDoc(QStringLiteral("Atom Cell")));
    EXPECT_EQ(stored().questions.at(0).question, textDoc(QStringLiteral("Cell")));
    // The slot keeps its own value: neither the paste nor the later edit in Chemistry changes it.
    EXPECT_EQ(copiedQuestion()->question, textDoc(QStringLiteral("Cell")));
}

// ---- leaving and FINISH ----------------------------------------------------------------------

TEST_F(QuestionEditorTest, LeavingAndFinishJudgeTheEssayPartEachTheirWay)
{
    // Its single essay question has no text, which makes this part incomplete.
    const Essay incompleteEssay{QStringLiteral("Biology Essay"),
                                {EssayQuestion{std::nullopt, QString(), std::nullopt, false, 5}},
                                40,
                                QString()};
    // FINISH goes by the essay flag: with it on, a missing or incomplete essay part makes the exam
    // incomplete, and with it off the part is ignored. Leaving looks at the part itself, so a kept
    // incomplete essay counts even with the flag off. Two rows differ in nothing but the way out
    // and expect opposite results.
    const struct
    {
        const char *name;
        bool hasEssay;
        std::optional<Essay> essay;
        bool viaFinish;
        bool complete;
    } rows[] = {
        {"finish, essay flag on, incomplete essay", true, incompleteEssay, true, false},
        {"finish, essay flag on, no essay part", true, std::nullopt, true, false},
        {"finish, no essay", false, std::nullopt, true, true},
        {"finish, flag off, incomplete essay kept", false, incompleteEssay, true, true},
        {"leave, flag off, incomplete essay kept", false, incompleteEssay, false, false},
        {"leave, no essay", false, std::nullopt, false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Exam exam = biology({writtenQuestion(QStringLiteral("One"))});
        exam.hasEssay = row.hasEssay;
        exam.essay = row.essay;
        open(exam);
        if (row.viaFinish) {
            pressOn(QStringLiteral("finish"));
            EXPECT_EQ(screensOf("FinishExamLarge"), 1);
        } else {
            pressOn(QStringLiteral("back"));
            EXPECT_EQ(screensOf("FinishExamLarge"), 0);
        }
        // The editor is gone both ways; after FINISH the finish screen has taken its place.
        EXPECT_EQ(screensOf("CreateQuestionsLarge"), 0);
        EXPECT_EQ(stored().isComplete, row.complete);
        // Clears the screens of this row, so the counts in the next one start from zero.
        m_navigator.setRoot(new QWidget);
        settle();
    }
}

TEST_F(QuestionEditorTest, FinishRefusesIncompleteQuestionsAndOpensTheFinishScreenOnce)
{
    // Every text is written, and only the answer "F", no choice, keeps this question incomplete.
    open(biology({writtenQuestion(QStringLiteral("One"), QStringLiteral("F"))}));
    pressOn(QStringLiteral("finish"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Some questions are incomplete"));
    EXPECT_EQ(top(), m_screen.data());

    // Index 2 is the letter C, which is stored at the end.
    m_screen->tapAnswer(2);
    m_screen->finish();
    // Stands for a second press before the first has been handled. The pointer is checked because
    // the first call may already have destroyed the screen.
    if (m_screen) {
        m_screen->finish();
    }
    settle();
    EXPECT_EQ(screensOf("FinishExamLarge"), 1);
    EXPECT_EQ(screensOf("CreateQuestionsLarge"), 0);
    EXPECT_TRUE(stored().isComplete);
    EXPECT_EQ(stored().questions.at(0).correctanswer, QStringLiteral("C"));
}

// ---- fields and keys -------------------------------------------------------------------------

TEST_F(QuestionEditorTest, TheFocusedOptionTakesToolbarPaletteAndKeys)
{
    open(biology({emptyItem(QStringLiteral("normal"))}));
    EXPECT_FALSE(m_screen->questionController()->hasUndo()) << "a load leaves no undo step";
    typeInto(QStringLiteral("optionC"), QStringLiteral("ab"));
    richtext::Controller *c = m_screen->optionController(2);
    // Typing gave option C the focus, and with it the shared math input; the palette and the keys
    // below act on that field.
    EXPECT_EQ(m_screen->kit()->activeController(), c);

    // Emits the palette's signal directly in place of a tap. The symbol goes in at the caret,
    // after "ab", and the field must still have the focus.
    Q_EMIT m_screen->findChild<SymbolPalette *>()->symbolTapped(QStringLiteral("α"));
    EXPECT_EQ(c->plainText(), QStringLiteral("abα\n"));
    EXPECT_TRUE(editorOf(QStringLiteral("optionC"))->hasFocus());

    c->setSelection({0, 2});
    QTest::keyClick(editorOf(QStringLiteral("optionC")), Qt::Key_B, kCtrl);
    EXPECT_TRUE(c->attributesAt(0).value(QStringLiteral("bold")).toBool());
    QTest::keyClick(editorOf(QStringLiteral("optionC")), Qt::Key_Period, kCtrl);
    // The key formats the selected text and also turns on the typing mode, which is switched off
    // again below so that it does not affect later input.
    EXPECT_TRUE(m_screen->kit()->superscriptMode());
    EXPECT_EQ(c->attributesAt(1).value(QStringLiteral("sup")).toString(), QStringLiteral("sup"));
    m_screen->kit()->toggleSuperscript();

    // Compared as JSON, since list formatting would not show up in the plain text.
    const QString before = c->toJson();
    QTest::keyClick(editorOf(QStringLiteral("optionC")), Qt::Key_8, kCtrlShift);
    QTest::keyClick(editorOf(QStringLiteral("optionC")), Qt::Key_7, kCtrlShift);
    EXPECT_EQ(c->toJson(), before) << "the list keys do nothing here";

    // The toolbar's font size offers numbers; "18" is stored as "18".
    c->setSelection({0, 1});
    // The chooser is a task that waits for its dialog, so the entry has to be clicked before the
    // task is waited on.
    auto chooser = m_screen->kit()->chooseFontSize();
    settle();
    QPushButton *size18 = nullptr;
    for (QPushButton *entry : top()->findChildren<QPushButton *>()) {
        if (entry->text() == QStringLiteral("18")) {
            size18 = entry;
        }
    }
    ASSERT_NE(size18, nullptr);
    size18->click();
    QCoro::waitFor(chooser);
    m_screen->save();
    // The quotes around 18 are part of the check: the size is stored as a string and not as a
    // number.
    EXPECT_TRUE(stored().questions.at(0).options->c->contains(QStringLiteral(R"("size":"18")")));
    EXPECT_TRUE(c->hasUndo());
    // Loads the item again, which drops the undo steps of the edits made before.
    m_screen->check(0);
    EXPECT_FALSE(c->hasUndo());
}

TEST_F(QuestionEditorTest, ShiftEnterMovesFromTheQuestionToTheOptionsInTurn)
{
    open(biology({emptyItem(QStringLiteral("normal"))}));
    richtext::Editor *question = editorOf(QStringLiteral("questionField"));
    question->setFocus();
    QTest::keyClick(question, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(m_screen->optionFocus(0)->hasFocus());
    QTest::keyClick(editorOf(QStringLiteral("optionA")), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(m_screen->optionFocus(1)->hasFocus());
    editorOf(QStringLiteral("optionD"))->setFocus();
    QTest::keyClick(editorOf(QStringLiteral("optionD")), Qt::Key_Return, Qt::ShiftModifier);
    // With option E off, D is the last one and the focus has nowhere further to go.
    EXPECT_TRUE(m_screen->optionFocus(3)->hasFocus()) << "the last option shown keeps it";
}

TEST_F(QuestionEditorTest, ShiftEnterTypesNothingAndReachesOptionEWhileItIsOn)
{
    Question item = writtenQuestion(QStringLiteral("Pick"));
    item.iseanoption = true;
    item.options->e = textDoc(QStringLiteral("e"));
    open(biology({item}));
    // Option E stands at the end twice, because a key press there must leave the focus where it
    // is. The seven names make six presses.
    const QStringList order = {QStringLiteral("questionField"), QStringLiteral("optionA"),
                               QStringLiteral("optionB"),       QStringLiteral("optionC"),
                               QStringLiteral("optionD"),       QStringLiteral("optionE"),
                               QStringLiteral("optionE")};
    editorOf(order.first())->setFocus();
    for (int i = 0; i + 1 < order.size(); ++i) {
        QTest::keyClick(editorOf(order.at(i)), Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_TRUE(editorOf(order.at(i + 1))->hasFocus()) << order.at(i + 1).toStdString();
    }
    m_screen->save();
    const Question saved = stored().questions.at(0);
    EXPECT_EQ(saved.question, textDoc(QStringLiteral("Pick"))) << "no line break typed";
    // The one line break before e is the one that a save puts in front of an option; a break typed
    // by the key would make it two.
    EXPECT_EQ(*saved.options->e, doc(richtext::Delta().insert(QStringLiteral("\ne\n"))));
}

TEST_F(QuestionEditorTest, AfterTheFormChangesThePaletteActsOnTheShownField)
{
    // Option C had the kit when SECTION replaced the question form: the palette writes into
    // the section's field, not into the option that is no longer shown.
    open(biology({emptyItem(QStringLiteral("normal"))}));
    // Typing here makes option C the field that the palette writes to.
    typeInto(QStringLiteral("optionC"), QStringLiteral("c"));
    pressOn(QStringLiteral("section"));
    Q_EMIT m_screen->findChild<SymbolPalette *>()->symbolTapped(QStringLiteral("α"));
    EXPECT_EQ(m_screen->questionController()->plainText(), QStringLiteral("α\n"));
    m_screen->save();
    EXPECT_EQ(stored().questions.at(1).question, textDoc(QStringLiteral("α")));
    // What was typed before SECTION is saved with the old question, and the palette's symbol has
    // not reached it.
    EXPECT_EQ(*stored().questions.at(0).options->c,
              doc(richtext::Delta().insert(QStringLiteral("\nc\n"))));
}

TEST_F(QuestionEditorTest, AFailedWriteIsTold)
{
    // The store refuses a key of more than 255 bytes: every write of this exam fails.
    Exam exam = madeExam(QString(300, u'n'));
    exam.questions = {writtenQuestion(QStringLiteral("One"))};
    // Built here and not through open(), which would first store the exam itself. The name has 300
    // characters of one byte each, more than a key may have.
    m_screen = new CreateQuestionsLarge(exam, m_timers.factory());
    m_navigator.push(m_screen, Routes::createQuestions);
    settle();
    m_screen->save();
    // The failure is reported asynchronously, so the test runs the event loop until the message
    // appears.
    EXPECT_TRUE(processUntil(
        [this] { return m_snacks.lastMessage().startsWith(QStringLiteral("Failed to save: ")); }));
    // A failed save leaves the editor open, with the work still in it.
    EXPECT_EQ(top(), m_screen.data());
}

// ---- math input ------------------------------------------------------------------------------

TEST_F(QuestionEditorTest, TheTypingModeFollowsTheFocusIntoTheNextField)
{
    open(biology({emptyItem(QStringLiteral("normal"))}));
    typeInto(QStringLiteral("questionField"), QStringLiteral("x"));
    m_screen->kit()->toggleSuperscript();
    // The mode was switched on while the question had the focus. It belongs to the shared kit and
    // not to a field, so this digit is raised too.
    typeInto(QStringLiteral("optionA"), QStringLiteral("2"));
    // The field's own document has no line break in front; that one is added when the option is
    // saved.
    EXPECT_EQ(m_screen->optionController(0)->document(),
              richtext::Delta().insert(QStringLiteral("2"), kSup).insert(QStringLiteral("\n")));
}

TEST_F(QuestionEditorTest, OneFormattingRunForTheWholeScreen)
{
    open(biology({emptyItem(QStringLiteral("normal"))}));
    // Uses up the timer of the navigation dialog and closes the dialog. Otherwise it would cover
    // the fields, and a pending timer could not be put down to formatting.
    m_timers.advance(50ms);
    settle();
    press(top(), QStringLiteral("navigationClose"));

    // x^2 in B, then C within the delay: B stays as typed.
    typeInto(QStringLiteral("optionB"), QStringLiteral("x^2"));
    // Shorter than the formatting delay, so the run for option B is still waiting when typing in C
    // begins.
    m_timers.advance(100ms);
    typeInto(QStringLiteral("optionC"), QStringLiteral("H-H"));
    // Fires what is still pending. There is one run for the whole screen, so typing in C replaced
    // the one for B, and x^2 is never converted.
    m_timers.settle();
    EXPECT_EQ(m_screen->optionController(1)->plainText(), QStringLiteral("x^2\n"));
    EXPECT_EQ(m_screen->optionController(2)->plainText(), QStringLiteral("H-H\n"));

    // With auto-format off nothing is scheduled.
    m_screen->kit()->toggleAutoFormat();
    typeInto(QStringLiteral("optionD"), QStringLiteral("a^2"));
    // Holds only because the earlier runs were settled above.
    EXPECT_FALSE(m_timers.anyPending());
    // Switched on again, as the last part needs a pending run.
    m_screen->kit()->toggleAutoFormat();

    // Ctrl+/ twice opens one dialog; its fraction lands in the field active when it opened.
    editorOf(QStringLiteral("optionA"))->setFocus();
    QTest::keyClick(editorOf(QStringLiteral("optionA")), Qt::Key_Slash, kCtrl);
    // Pressed again before the events are processed, when a second dialog could slip in.
    QTest::keyClick(editorOf(QStringLiteral("optionA")), Qt::Key_Slash, kCtrl);
    settle();
    auto *dialog = qobject_cast<FractionDialog *>(top());
    ASSERT_NE(dialog, nullptr);
    // Counts over all routes, since a second dialog could lie beneath the top one.
    int dialogs = 0;
    for (QWidget *route : m_navigator.routeWidgets()) {
        dialogs += qobject_cast<FractionDialog *>(route) ? 1 : 0;
    }
    EXPECT_EQ(dialogs, 1);
    dialog->numerator()->setText(QStringLiteral("1"));
    dialog->denominator()->setText(QStringLiteral("2"));
    press(dialog, QStringLiteral("insert"));
    // The fraction is one embed, shown in plain text as the object replacement character, followed
    // by the field's line break.
    EXPECT_EQ(m_screen->optionController(0)->plainText(), QString(QChar(0xFFFC)) + u'\n');

    // Closing the screen with a run pending converts nothing and touches no field.
    typeInto(QStringLiteral("optionB"), QStringLiteral(" y^2"));
    ASSERT_TRUE(m_timers.anyPending());
    // Becomes null when the controller is destroyed, so the test can see that it went with the
    // screen.
    QPointer<richtext::Controller> b = m_screen->optionController(1);
    // Replacing the root closes the editor while its formatting run is still waiting.
    m_navigator.setRoot(new QWidget);
    settle();
    EXPECT_FALSE(m_screen);
    EXPECT_FALSE(b);
    EXPECT_FALSE(m_timers.anyPending());
    // Moves the clock on after the screen is gone; a run left behind would now reach for destroyed
    // fields.
    m_timers.advance(300ms);
}

} // namespace
