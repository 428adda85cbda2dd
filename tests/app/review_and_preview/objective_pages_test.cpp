/*
 * Exercises the preview and the review of an exam, two pages that show its entries through the
 * same ObjectiveWalkView. Many tests run the same steps on both pages, with open() choosing the
 * page and returning its view. They move through the entries by calls, keys, buttons or the
 * question grid, then compare headers, option colours, focus, pictures and messages. Messages
 * collect in the fixture's m_snackBars, and time is moved by hand through m_now, so nothing waits
 * for a real clock. The counting functions are also tested alone, without a page.
 */
#include "viewer_fixture.h"

#include "ui_test_support.h"

#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "controls/optimized_memory_image.h"
#include "controls/square_and_circle_buttons.h"
#include "large_screens/review_and_preview/preview_large.h"
#include "large_screens/review_and_preview/review_exam_large.h"
#include "providers/embed_data.h"
#include "providers/objective_walk_view.h"
#include "providers/table_editor_dialog.h"
#include "providers/table_embed.h"

#include "richtext/controller.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The options are told apart by their texts, such as "q A" to "q E". Option E always has a text;
// the flag alone decides whether it is in use, which lets a test set E as the correct letter while
// the option is switched off.
Question question(const QString &text, const QString &correct = QStringLiteral("C"),
                  bool optionE = false)
{
    Question q;
    q.type = QStringLiteral("normal");
    q.question = doc(text);
    q.options = Options{doc(text + QStringLiteral(" A")), doc(text + QStringLiteral(" B")),
                        doc(text + QStringLiteral(" C")), doc(text + QStringLiteral(" D")),
                        doc(text + QStringLiteral(" E"))};
    q.iseanoption = optionE;
    q.correctanswer = correct;
    return q;
}

// A section gets an instruction and a text but neither options nor a correct letter. For "S1" the
// instruction is "S1 instructions".
Question section(const QString &text)
{
    Question q;
    q.type = QStringLiteral("section");
    q.instruction = doc(text + QStringLiteral(" instructions"));
    q.question = doc(text);
    return q;
}

// The chosen letter and the answered flag are independent here, so a test can describe an
// unanswered question that holds "F" as well as one that holds an empty letter.
Answer answer(const Question &q, const QString &chosen, bool answered)
{
    Answer a;
    a.question = q;
    a.useranswer = chosen;
    a.isanswered = answered;
    return a;
}

// Ten questions Q1..Q10 with sections before the question numbers listed.
QList<Question> examWithSectionsBefore(const QList<int> &beforeQuestion)
{
    QList<Question> list;
    int sections = 0;
    for (int n = 1; n <= 10; ++n) {
        if (beforeQuestion.contains(n)) {
            // The counter is raised before it is used, so the first section is S1. For {1, 6} the
            // list is S1, Q1 to Q5, S2, Q6 to Q10: twelve entries.
            list << section(QStringLiteral("S%1").arg(++sections));
        }
        list << question(QStringLiteral("Q%1").arg(n));
    }
    return list;
}

QList<Answer> answersOf(const QList<Question> &questions)
{
    QList<Answer> answers;
    for (const Question &q : questions) {
        // "F" with the flag off is an unanswered entry, as the status table further down also
        // expects.
        answers << answer(q, QStringLiteral("F"), false);
    }
    return answers;
}

// Builds the event by hand so that it can be marked as coming from a held key. sendEvent()
// delivers it before returning and does not take ownership, which is why it can live on the stack.
// No release follows.
void pressKey(QWidget *target, int key, bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &press);
}

// Adds two helpers: one opens either page by a flag, the other reads the grid of questions as a
// list of labels.
class ObjectivePages : public ViewerFixture
{
protected:
    // The page of either kind over a list of questions (the review with unanswered answers).
    ObjectiveWalkView *open(bool review, const QList<Question> &questions)
    {
        if (review) {
            // The review needs answers, so the questions are wrapped as unanswered ones first;
            // both branches then hand back the same kind of view.
            return push(new ReviewExamLarge(answersOf(questions)))->view();
        }
        return push(new PreviewLarge(questions))->view();
    }

    // The grid's cells: the label of each and whether it is round.
    QStringList gridLabels(ObjectiveWalkView *view)
    {
        // Opens the grid and leaves it open, so the caller has to close it, for example with
        // popUntil().
        view->showQuestions();
        settle();
        QStringList labels;
        const auto cells = top()->findChildren<QWidget *>(QStringLiteral("gridCell"));
        for (QWidget *cell : cells) {
            if (auto *button = qobject_cast<QAbstractButton *>(cell)) {
                labels << button->text();
            } else {
                // A cell that is no button still takes a place in the list, so the labels stay in
                // line with the entries.
                labels << QString();
            }
        }
        return labels;
    }
};

} // namespace

TEST_F(ObjectivePages, PositionLineCountsQuestionsAndSectionsApart)
{
    // A leading section and an inner one among ten questions, in three arrangements.
    const QList<QList<int>> arrangements = {{1, 6}, {1, 3}, {1, 4}};
    for (bool review : {false, true}) {
        for (const QList<int> &arrangement : arrangements) {
            SCOPED_TRACE(testing::Message()
                         << (review ? "review" : "preview") << " sections before Q"
                         << arrangement.at(0) << " and Q" << arrangement.at(1));
            // In all three arrangements the exam has twelve entries, ten questions and two
            // sections; just the place of the second section changes.
            const QList<Question> exam = examWithSectionsBefore(arrangement);
            ObjectiveWalkView *view = open(review, exam);
            ASSERT_NE(view, nullptr);
            int sectionsSeen = 0;
            for (int i = 0; i < exam.size(); ++i) {
                view->goTo(i);
                // Ten questions: the two section headers are not counted as questions.
                EXPECT_EQ(view->headerRightText(), QStringLiteral("Total Questions: 10"));
                if (exam.at(i).type == QLatin1String("section")) {
                    // Sections are counted as the walk meets them, which gives the number that the
                    // header and the instruction must show at this entry.
                    ++sectionsSeen;
                    EXPECT_TRUE(view->isSectionViewShown());
                    EXPECT_EQ(view->headerLeftText(),
                              QStringLiteral("Section %1 of 2").arg(sectionsSeen));
                    EXPECT_EQ(DOC_TEXT(view->instructionController()),
                              QStringLiteral("S%1 instructions").arg(sectionsSeen));
                } else if (DOC_TEXT(view->questionController()) == QLatin1String("Q3")) {
                    // Q3 sits at index 3 when the second section comes before Q6 or Q4, but at
                    // index 4 when it comes right before Q3. Its number must be 3 in all of them,
                    // so the index cannot be used as the number.
                    EXPECT_EQ(view->headerLeftText(), QStringLiteral("Question 3 of 10"));
                    EXPECT_EQ(view->badgeText(), QStringLiteral("Question 3"));
                }
            }
            // After the walk to the end, the jump back shows that the counters follow from the
            // current index and are not added up along the way.
            view->goTo(0);
            EXPECT_EQ(view->headerLeftText(), QStringLiteral("Section 1 of 2"));
            view->goTo(1);
            EXPECT_EQ(view->headerLeftText(), QStringLiteral("Question 1 of 10"));
            QStringList expected;
            int number = 0;
            for (const Question &q : exam) {
                // Only questions use up a number. With sections before Q1 and Q3 the labels run
                // SE, 1, 2, SE, 3 and on to 10.
                expected << (q.type == QLatin1String("section") ? QStringLiteral("SE")
                                                                : QString::number(++number));
            }
            EXPECT_EQ(gridLabels(view), expected);
            // Closes the grid left open by gridLabels() together with the page below it.
            navigator().popUntil(QStringLiteral("/"));
            settle();
        }
    }
}

TEST(WalkCounters, AreClampedToTheirTotals)
{
    QList<WalkEntry> entries(3);
    // One section, one question and one entry of another type, which adds to neither count.
    entries[0].type = QStringLiteral("section");
    entries[1].type = QStringLiteral("normal");
    entries[2].type = QStringLiteral("break");
    struct Row
    {
        int index;
        int visible;
        int sections;
    };
    // Index -1 counts nothing, and 0 counts the section alone. From 1 on both counts are 1: the
    // last entry adds nothing at 2, and 9, past the end, gives the same as the last valid index.
    for (const Row row : {Row{-1, 0, 0}, Row{0, 0, 1}, Row{1, 1, 1}, Row{2, 1, 1}, Row{9, 1, 1}}) {
        EXPECT_EQ(visibleCountUpToIndex(entries, row.index), row.visible) << row.index;
        EXPECT_EQ(sectionCountUpToIndex(entries, row.index), row.sections) << row.index;
    }
}

// Each row opens a review with a single answer and checks the status line, the two answer lines,
// the options and the grid cell together, since all of them have to agree on whether the answer
// was right.
TEST_F(ObjectivePages, ReviewStatusOptionColoursAndGridCells)
{
    const QColor black = Colors::black;
    const QColor green = WalkColors::green;
    const QColor red = WalkColors::red;
    struct Row
    {
        const char *name;
        Question question;
        QString chosen;
        bool answered;
        QString status;
        QColor statusColor;
        QString yourAnswer;
        // The length of this list is also the expected number of option rows: four, or five when
        // option E is in use.
        QList<QColor> options; // the rows shown, A first
        QColor cellFill;
        QColor cellLabel;
    };
    // Green goes to the correct letter whether or not it was chosen, red to a wrong choice. If E
    // is chosen but absent, no row can turn red, yet the status and the cell still say incorrect.
    // With "F" as the correct letter no row is green.
    const Row rows[] = {
        {"correct",
         question("q"),
         "C",
         true,
         "Correct",
         Colors::secondary,
         "C",
         {black, black, green, black},
         green,
         Colors::white},
        {"B where C is correct",
         question("q"),
         "B",
         true,
         "Incorrect",
         Colors::accent,
         "B",
         {black, red, green, black},
         red,
         Colors::white},
        {"unanswered F",
         question("q"),
         "F",
         false,
         "NO OPTION SELECTED",
         Colors::extra,
         "None",
         {black, black, green, black},
         Colors::white,
         black},
        {"unanswered empty letter",
         question("q"),
         "",
         false,
         "NO OPTION SELECTED",
         Colors::extra,
         "None",
         {black, black, green, black},
         Colors::white,
         black},
        {"option E absent, E chosen",
         question("q", "A"),
         "E",
         true,
         "Incorrect",
         Colors::accent,
         "E",
         {green, black, black, black},
         red,
         Colors::white},
        {"option E present and chosen",
         question("q", "A", true),
         "E",
         true,
         "Incorrect",
         Colors::accent,
         "E",
         {green, black, black, black, red},
         red,
         Colors::white},
        {"no correct letter set, unanswered",
         question("q", "F"),
         "F",
         false,
         "NO OPTION SELECTED",
         Colors::extra,
         "None",
         {black, black, black, black},
         Colors::white,
         black},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *page = push(new ReviewExamLarge({answer(row.question, row.chosen, row.answered)}));
        ObjectiveWalkView *view = page->view();
        EXPECT_EQ(page->statusText(), QStringLiteral("Status: ") + row.status);
        EXPECT_EQ(page->statusColor(), row.statusColor);
        // Whatever its colour, the status reads against what it is drawn on.
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("Status: "))) {
                EXPECT_GE(drawnContrastOnWindow(label), 3.0) << label->text().toStdString();
            }
        }
        EXPECT_EQ(page->yourAnswerText(), QStringLiteral("Your answer: ") + row.yourAnswer);
        EXPECT_EQ(page->correctAnswerText(),
                  QStringLiteral("Correct answer: ") + row.question.correctanswer);
        // Must hold before the loop, which asks the view for the look of each expected row.
        ASSERT_EQ(view->visibleOptionRows(), row.options.size());
        for (int k = 0; k < row.options.size(); ++k) {
            const OptionLook look = view->optionLookAt(k);
            EXPECT_EQ(look.border, row.options.at(k)) << k;
            // Black means unmarked: a white badge with a black letter. Any other border colour
            // also fills the badge, and its letter turns white.
            const bool marked = row.options.at(k) != black;
            EXPECT_EQ(look.badgeFill, marked ? row.options.at(k) : Colors::white) << k;
            EXPECT_EQ(look.letterColor, marked ? Colors::white : black) << k;
        }
        view->showQuestions();
        settle();
        // The exam has one entry, so the first cell found is the one that belongs to this answer.
        auto *cell = top()->findChild<CustomSquareButton *>(QStringLiteral("gridCell"));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->fillColor(), row.cellFill);
        EXPECT_EQ(cell->look().caption, row.cellLabel);
        EXPECT_FALSE(cell->look().pinBadge); // the current item is not marked
        // Removes the grid and the page, so that top() in the next row cannot find this row's
        // cell.
        navigator().popUntil(QStringLiteral("/"));
        settle();
    }
}

TEST_F(ObjectivePages, ReviewSectionAndOtherItems)
{
    // Built like a section and then given a type that is neither a question nor a section, to see
    // how such an entry is shown.
    Question other = section(QStringLiteral("break"));
    other.type = QStringLiteral("pagebreak");
    const Answer sectionAnswer = answer(section(QStringLiteral("S")), QStringLiteral("F"), false);
    EXPECT_EQ(statusdeterminer(sectionAnswer), QString());
    // There is one colour for each letter from A to E, and for a section all five stay black.
    EXPECT_EQ(colorchoser(sectionAnswer), QList<QColor>(5, Colors::black));

    auto *page =
        push(new ReviewExamLarge({sectionAnswer, answer(other, QStringLiteral("F"), false)}));
    EXPECT_TRUE(page->view()->isSectionViewShown());
    page->view()->showQuestions();
    settle();
    // The search is limited to CircleButton, so finding two cells also proves that both are round;
    // question cells are looked up as CustomSquareButton elsewhere.
    const auto cells = top()->findChildren<CircleButton *>(QStringLiteral("gridCell"));
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells.at(0)->text(), QStringLiteral("SE"));
    EXPECT_EQ(cells.at(1)->text(), QStringLiteral("BR"));
}

TEST_F(ObjectivePages, PreviewMarksTheCorrectOptionOnly)
{
    struct Row
    {
        const char *name;
        Question question;
        int rows;
        int green; // -1: none
    };
    // C is the third row, index 2. E is correct in the last two cases, but can only be marked when
    // the option is on, as the fifth row, index 4. "F" matches no row.
    const Row rows[] = {
        {"correct C", question("q", "C"), 4, 2},
        {"not set", question("q", "F"), 4, -1},
        {"option E present but off", question("q", "E", false), 4, -1},
        {"option E on", question("q", "E", true), 5, 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *page = push(new PreviewLarge({row.question}));
        ObjectiveWalkView *view = page->view();
        ASSERT_EQ(view->visibleOptionRows(), row.rows);
        for (int k = 0; k < row.rows; ++k) {
            const OptionLook look = view->optionLookAt(k);
            // Rows count from 0, so a green value of -1 matches none of them.
            const bool isGreen = k == row.green;
            // Unmarked rows have a dark grey border in the preview, where the review draws them
            // black.
            EXPECT_EQ(look.border, isGreen ? WalkColors::green : WalkColors::darkGrey) << k;
            EXPECT_EQ(look.badgeFill, isGreen ? WalkColors::green : Colors::white) << k;
            EXPECT_EQ(look.letterColor, isGreen ? Colors::white : Colors::black) << k;
        }
        view->showQuestions();
        settle();
        auto *cell = top()->findChild<CustomSquareButton *>(QStringLiteral("gridCell"));
        ASSERT_NE(cell, nullptr);
        // The preview has no chosen answer to judge, so the cell stays white with a black label
        // even when a correct letter is set.
        EXPECT_EQ(cell->fillColor(), Colors::white);
        EXPECT_EQ(cell->look().caption, Colors::black);
        navigator().popUntil(QStringLiteral("/"));
        settle();
    }
}

TEST_F(ObjectivePages, EmptyListsShowNothingHereAndBackCloses)
{
    for (bool review : {false, true}) {
        // The two pages have different types, so one branch is cast to QWidget to give the
        // conditional a common type.
        QWidget *page = review ? static_cast<QWidget *>(push(new ReviewExamLarge({})))
                               : push(new PreviewLarge({}));
        auto *empty = page->findChild<EmptyStatePage *>();
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->title(), review ? QStringLiteral("Review") : QStringLiteral("Preview"));
        // With no entries the walk view must not be created at all; the empty state page takes its
        // place.
        EXPECT_EQ(page->findChild<ObjectiveWalkView *>(), nullptr);
        // Becomes null once the page is destroyed, so the check after the click tells deletion
        // from mere hiding.
        QPointer<QWidget> guard(page);
        empty->backButton()->click();
        settle();
        EXPECT_TRUE(guard.isNull());
    }
}

TEST_F(ObjectivePages, MovesAtTheEndsAndDone)
{
    for (bool review : {false, true}) {
        SCOPED_TRACE(review ? "review" : "preview");
        // The messages belong to the fixture and outlive the page, so the first round's have to be
        // cleared before the second.
        m_snackBars.clear();
        ObjectiveWalkView *view = open(review, {question("one"), question("two")});
        QPointer<QWidget> page = top();
        // The view needs the focus from the start, or the arrow keys would do nothing until the
        // user clicked into it.
        EXPECT_TRUE(view->hasFocus());
        EXPECT_FALSE(view->isDoneShown());

        pressKey(view, Qt::Key_Left);
        // A move past the start leaves the index alone and tells the user why.
        EXPECT_EQ(m_snackBars, QStringList{"This is the first question"});
        EXPECT_EQ(view->currentIndex(), 0);

        pressKey(view, Qt::Key_Right, /*autoRepeat=*/true); // a held key repeats nothing
        EXPECT_EQ(view->currentIndex(), 0);
        pressKey(view, Qt::Key_Right);
        EXPECT_EQ(view->currentIndex(), 1);
        EXPECT_EQ(DOC_TEXT(view->questionController()), QStringLiteral("two"));
        EXPECT_EQ(DOC_TEXT(view->optionController(1)), QStringLiteral("two B"));
        // Done appears on the last entry; on the first of the two it was still hidden.
        EXPECT_TRUE(view->isDoneShown());

        // Twice within 2 s on the last item: one message.
        pressKey(view, Qt::Key_Right);
        // Moves the fixture's clock on without waiting, to a point still inside the two seconds in
        // which the same message is held back.
        m_now += std::chrono::milliseconds(1500);
        pressKey(view, Qt::Key_Right);
        // The whole list is compared, so it also shows that the ordinary step from the first to
        // the second question produced no message.
        EXPECT_EQ(m_snackBars,
                  (QStringList{"This is the first question", "This is the last question"}));
        EXPECT_EQ(view->currentIndex(), 1);

        // One step back and one forward again, this time with the buttons, so that Done is pressed
        // on the last entry, where it is shown.
        static_cast<QAbstractButton *>(view->previousButton())->click();
        EXPECT_EQ(view->currentIndex(), 0);
        static_cast<QAbstractButton *>(view->nextButton())->click();
        static_cast<QAbstractButton *>(view->doneButton())->click();
        settle();
        // Done closes the page for good, in the preview as in the review.
        EXPECT_TRUE(page.isNull());
    }
}

TEST_F(ObjectivePages, AGridCellJumpsToItsEntryAndCloses)
{
    // The entries are S1 at 0, Q1 to Q5 at 1 to 5, S2 at 6 and Q6 at 7. Cell 7 therefore carries
    // the number 6, which tells a jump by index from a jump by question number.
    const QList<Question> exam = examWithSectionsBefore({1, 6});
    ObjectiveWalkView *view = open(false, exam);
    view->showQuestions();
    settle();
    const auto cells = top()->findChildren<QAbstractButton *>(QStringLiteral("gridCell"));
    ASSERT_EQ(cells.size(), 12);
    cells.at(7)->click(); // the question numbered 6, after the second section
    settle();
    EXPECT_FALSE(navigator().isDialogOpen());
    EXPECT_EQ(view->currentIndex(), 7);
    EXPECT_EQ(DOC_TEXT(view->questionController()), QStringLiteral("Q6"));
    EXPECT_EQ(view->headerLeftText(), QStringLiteral("Question 6 of 10"));
    // The focus has to come back from the closed dialog, or the arrow keys would stop working
    // after a jump.
    EXPECT_TRUE(view->hasFocus());
}

// x² stays x² in the preview and the review: in the instruction, the question and the options of
// a question and in both texts of a section.
TEST_F(ObjectivePages, RaisedAndLoweredMarksShowAsTheEditorDrawsThem)
{
    Question q = question("q");
    q.instruction = markedDoc();
    q.question = markedDoc();
    // The first and the fourth option carry the marks, read back below through controllers 0 and
    // 3; the two between keep plain text.
    q.options->a = markedDoc();
    q.options->d = markedDoc();
    Question s = section("s");
    s.instruction = markedDoc();
    s.question = markedDoc();
    for (bool review : {false, true}) {
        SCOPED_TRACE(review ? "review" : "preview");
        ObjectiveWalkView *view = open(review, {q, s});
        EXPECT_TRUE(view->isInstructionShown());
        EXPECT_EQ(drawnMarks(view->instructionController()), kMarksShown);
        EXPECT_EQ(drawnMarks(view->questionController()), kMarksShown);
        EXPECT_EQ(drawnMarks(view->optionController(0)), kMarksShown);
        EXPECT_EQ(drawnMarks(view->optionController(3)), kMarksShown);
        // Steps to the section, after which the instruction and question controllers must hold the
        // section's texts with their marks drawn the same way.
        view->next();
        EXPECT_EQ(drawnMarks(view->instructionController()), kMarksShown) << "section";
        EXPECT_EQ(drawnMarks(view->questionController()), kMarksShown) << "section";
    }
}

TEST_F(ObjectivePages, UnreadableTextsShowEmptyAndReportNothing)
{
    // Each text is unreadable in its own way: words, an object instead of a list, a list of
    // numbers, JSON cut off in the middle, blanks, an empty string, and an option E that is not
    // there.
    Question q = question("q");
    q.instruction = QStringLiteral("not json at all");
    q.question = QStringLiteral("{\"insert\":\"an object\"}");
    q.options = Options{QStringLiteral("[1, 2]"), QStringLiteral("[{\"insert\":"),
                        QStringLiteral("   "), QString(), std::nullopt};
    Question noOptions = question("q2");
    // Here the whole set of options is missing, which is a different case from options that are
    // present but unreadable.
    noOptions.options.reset();
    for (bool review : {false, true}) {
        ObjectiveWalkView *view = open(review, {q, noOptions});
        // An instruction without readable content is left out altogether, while the question and
        // options stay as empty texts.
        EXPECT_FALSE(view->isInstructionShown());
        EXPECT_EQ(view->questionController()->plainText(), QStringLiteral("\n"));
        // All five controllers exist even though option E is off, so the loop may ask for index 4.
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(view->optionController(k)->plainText(), QStringLiteral("\n")) << k;
        }
        view->next();
        // A readable question still shows after an unreadable one, with its missing options left
        // empty.
        EXPECT_EQ(DOC_TEXT(view->questionController()), QStringLiteral("q2"));
        EXPECT_EQ(view->optionController(0)->plainText(), QStringLiteral("\n"));
        EXPECT_TRUE(m_snackBars.isEmpty());
    }
}

TEST_F(ObjectivePages, ImagesAreDecodedAtTheirDisplaySizeAndZoomedAt1600)
{
    // A picture twice as wide as it is high and larger than either display size, then one smaller
    // than both, then no picture at all.
    Question big = question("big");
    big.image = pngBytes(2400, 1200);
    Question small = question("small");
    small.image = pngBytes(120, 60);
    Question none = question("none");
    ObjectiveWalkView *view = open(false, {big, small, none});

    // 25 % of an 800-high window; the width follows the picture.
    ASSERT_NE(view->imageBox(), nullptr);
    EXPECT_EQ(view->imageBox()->image().height(), 200);
    EXPECT_EQ(view->imageBox()->image().width(), 400);
    view->enlargeImage();
    settle();
    // The enlarged picture may sit inside the widget on top or be that widget itself, so both
    // places are tried.
    auto *zoom = top()->findChild<OptimizedMemoryImage *>(QStringLiteral("walkZoom"));
    if (!zoom) {
        zoom = qobject_cast<OptimizedMemoryImage *>(top());
    }
    ASSERT_NE(zoom, nullptr);
    // Decoding stops at 1600 of the 2400 pixels. The small picture below keeps its 120, since a
    // picture is only ever reduced.
    EXPECT_EQ(zoom->image().width(), 1600);
    EXPECT_EQ(zoom->size(), QSize(720, 480)); // 60 % of the window either way
    navigator().pop();
    settle();
    // Closing the enlarged view gives the focus back, so the arrow keys go on working.
    EXPECT_TRUE(view->hasFocus());

    view->next(); // never enlarged
    EXPECT_EQ(view->imageBox()->image().size(), QSize(120, 60));
    view->enlargeImage();
    settle();
    ASSERT_NE(qobject_cast<OptimizedMemoryImage *>(top()), nullptr);
    EXPECT_EQ(qobject_cast<OptimizedMemoryImage *>(top())->image().width(), 120);
    navigator().pop();
    settle();

    view->next(); // no image: no box, and the zoom opens nothing
    EXPECT_EQ(view->imageBox(), nullptr);
    // Counting the open pages before and after catches anything that might open, whatever its
    // type.
    const int depth = navigator().depth();
    view->enlargeImage();
    settle();
    EXPECT_EQ(navigator().depth(), depth);
}

TEST_F(ObjectivePages, ATapOnATableOpensNothingInTheViewers)
{
    // The smallest table there can be, one row and one column. The cells and styles have to match
    // those counts.
    TableData table;
    table.rows = 1;
    table.cols = 1;
    table.cells = {{QStringLiteral("cell")}};
    table.styles = {{CellStyle{}}};
    richtext::Delta document;
    // Four characters come first, at positions 0 to 3, so the table that follows is at position 4,
    // the index used for the lookups below.
    document.insert(QStringLiteral("see "));
    document.insert(makeTableEmbed(table));
    document.insert(QStringLiteral("\n"));
    Question q = question("q");
    q.question = document.toJson();
    ObjectiveWalkView *view = open(false, {q});
    const int depth = navigator().depth();
    richtext::Controller *controller = view->questionController();
    const std::shared_ptr<richtext::EmbedView> drawing = controller->embedView(4);
    const std::optional<richtext::EmbedContext> context = controller->embedContext(4);
    // Both are dereferenced next, so the test has to stop here if the table was not recognised.
    ASSERT_TRUE(drawing && context);
    EXPECT_GT(drawing->size().width(), 0);
    // Calls the drawing's own tap handler, so the result does not depend on where the table lies
    // on the screen.
    drawing->tap(*context);
    settle();
    EXPECT_EQ(navigator().depth(), depth);
    EXPECT_EQ(top()->findChild<TableEditorDialog *>(), nullptr);
    // Besides opening no editor, the tap must leave the document exactly as it was put in.
    EXPECT_EQ(controller->document().toJson(), document.toJson());
}
