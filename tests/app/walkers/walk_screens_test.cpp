/*
 * Opens the screens that show objective questions, for answering, preview, review and replay, and
 * checks what they draw and how they react to keys and clicks. The helpers at the top build the
 * data; a test pushes a page, takes its ObjectiveWalkView and reads the result back from that
 * view, from the grid or from the labels below the page. Some tests run one table through several
 * screens, so the expected differences between screens stand side by side. Tests that open
 * TakeAssObj sign in first, because that screen works on the signed-in user's store. top(), the
 * navigator's depth and m_snackBars are shared by the whole test, so what an earlier page left
 * there counts in later checks.
 */
#include "walkers_fixture.h"

#include "ui_test_support.h"

#include "assignments/preview_review/preview_obj_assignment.h"
#include "assignments/preview_review/review_obj_assignment.h"
#include "assignments/take_assignment/take_ass_obj.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/empty_state_page.h"
#include "controls/optimized_memory_image.h"
#include "practices/review_practice_obj.h"
#include "practices/take_practice_obj.h"

#include "richtext/controller.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// References, as in App: App's colours are made by its own initialisers, which need not run
// before this file's.
const QColor &kBlack = Colors::black;
const QColor &kWhite = Colors::white;
const QColor &kGreen = WalkColors::green;
const QColor &kRed = WalkColors::red;

// The fill expected for an unanswered cell in the replay's grid: the accent colour at alpha 100 of
// 255. It is built at the call, when Colors::accent has surely been initialised, and not as a
// constant of this file.
QColor openCell()
{
    QColor color = Colors::accent;
    color.setAlpha(100);
    return color;
}

// Leaves the id unset; a test that needs one sets it on the result. The list is stored even when
// it is empty, so a caller that wants an absent list has to reset objectiveQuestions afterwards.
Assignment assignmentOf(const QList<ObjAssignmentQuestion> &questions)
{
    Assignment assignment;
    assignment.name = QStringLiteral("Algebra");
    assignment.instruction = QStringLiteral("Choose one option each.");
    assignment.type = QStringLiteral("objective");
    assignment.objectiveQuestions = questions;
    return assignment;
}

// Sets no instruction of its own, so an instruction line seen on the review must come from the
// entry. As with assignmentOf, an empty list still counts as present until the caller resets it.
AnsweredAssignment answeredOf(const QList<ObjAnsweredAssignmentQuestion> &answers)
{
    AnsweredAssignment answered;
    answered.name = QStringLiteral("Algebra");
    answered.type = QStringLiteral("objective");
    answered.objectiveAnswers = answers;
    return answered;
}

// The score is taken as given and not counted from the answers, so a test can make the two
// disagree, such as two right answers stored with 0 of 5.
PracticeAttemptEntry attemptOf(const QList<ObjAnsweredAssignmentQuestion> &answers, qint64 correct,
                               qint64 total)
{
    PracticeAttemptEntry attempt;
    // A fixed local time, because the replay's title is compared word for word: 14:07 on this day
    // must read "Wed, Mar 5 2025 • 2:07 PM".
    attempt.timestamp = *DateTime::fromLocal(2025, 3, 5, 14, 7);
    attempt.correct = correct;
    attempt.total = total;
    attempt.answers = answers;
    return attempt;
}

// The texts of the labels below widget that show text.
QList<QLabel *> labelsShowing(QWidget *widget, const QString &text)
{
    // Searches the whole tree below the widget, not just its direct children. QLabel::text() gives
    // back the string as it was set, so a text with tags in it is matched with its tags, whatever
    // format the label uses.
    QList<QLabel *> found;
    for (QLabel *label : widget->findChildren<QLabel *>()) {
        if (label->text() == text) {
            found << label;
        }
    }
    return found;
}

} // namespace

// Every screen that shows objective questions, to answer or to look at, draws the raised and
// lowered marks as the editor does, in a section's text, a question's text and its options.
TEST_F(WalkersTest, EveryScreenDrawsRaisedAndLoweredMarks)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    // The section stands at position 0 and the question at position 1; the loop below relies on
    // this order. Of the options only the first and the last carry marks, and those are the two
    // that are checked.
    ObjAssignmentQuestion section = objSection(QStringLiteral("S1"));
    section.question = markedDoc();
    ObjAssignmentQuestion question = objQuestion(QStringLiteral("Q1"));
    question.question = markedDoc();
    question.options.a = markedDoc();
    question.options.d = markedDoc();
    const QList<ObjAssignmentQuestion> questions = {section, question};
    const QList<ObjAnsweredAssignmentQuestion> answers = {answerTo(section), answerTo(question)};
    Assignment practice = assignmentOf(questions);
    practice.id = QStringLiteral("pr-1");
    // The entries are functions, so a page is made only when its turn comes and not while the
    // table is built. They capture by reference, which holds because the lists and the practice
    // live until the end of the test.
    const std::pair<const char *, std::function<ObjectiveWalkView *()>> screens[] = {
        {"TakeAssObj",
         [&] {
             return push(new TakeAssObj(downloaded(QStringLiteral("as-1"), questions)))->view();
         }},
        {"PreviewObjAssignment",
         [&] {
             return push(new PreviewObjAssignment(assignmentOf(questions)))->view();
         }},
        {"ReviewObjAssignment",
         [&] {
             return push(new ReviewObjAssignment(answeredOf(answers)))->view();
         }},
        {"TakePracticeObj",
         [&] {
             return push(new TakePracticeObj(practice))->view();
         }},
        {"ReviewPracticeObj",
         [&] {
             // 0 of 1, not of 2: the section is no question.
             return push(new ReviewPracticeObj(practice, attemptOf(answers, 0, 1)))->view();
         }},
    };
    for (const auto &[name, open] : screens) {
        SCOPED_TRACE(name);
        ObjectiveWalkView *view = open();
        // An ASSERT leaves the whole test body, so a screen without a view also ends the run for
        // the screens after it in the table.
        ASSERT_NE(view, nullptr);
        view->goTo(0);
        EXPECT_EQ(drawnMarks(view->questionController()), kMarksShown) << "section";
        // The controllers are asked for again after the move, so the check does not depend on one
        // of them outliving a change of entry.
        view->goTo(1);
        EXPECT_EQ(drawnMarks(view->questionController()), kMarksShown) << "question";
        EXPECT_EQ(drawnMarks(view->optionController(0)), kMarksShown) << "option A";
        EXPECT_EQ(drawnMarks(view->optionController(3)), kMarksShown) << "option D";
    }
}

// The four screens over the entries section, normal, normal: the question line and the badge
// count questions only, the grid numbers positions (answering, replay) or questions with a round
// "SE" (preview, review), and the answering screen counts answered questions out of the
// questions: a letter pressed on the section header counts nowhere.
TEST_F(WalkersTest, NumberingOfTheFourScreens)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    // With the section in front, an entry's position equals its question number: the section is 0,
    // Q1 is 1 and Q2 is 2. The loop below uses i for both.
    const QList<ObjAssignmentQuestion> questions = {objSection(QStringLiteral("S1")),
                                                    objQuestion(QStringLiteral("Q1")),
                                                    objQuestion(QStringLiteral("Q2"))};
    QList<ObjAnsweredAssignmentQuestion> answers;
    for (const ObjAssignmentQuestion &q : questions) {
        answers << answerTo(q);
    }
    // Holds only what differs between the screens: the separator in the question line and the
    // labels of the grid. The other expectations are written once in the loop and must hold for
    // all four.
    struct Screen
    {
        const char *name;
        std::function<ObjectiveWalkView *()> open;
        QString separator;
        QStringList grid;
    };
    const Screen screens[] = {
        {"TakeAssObj",
         [&] {
             return push(new TakeAssObj(downloaded(QStringLiteral("as-1"), questions)))->view();
         },
         QStringLiteral(" of "),
         {"1", "2", "3"}},
        {"PreviewObjAssignment",
         [&] { return push(new PreviewObjAssignment(assignmentOf(questions)))->view(); },
         QStringLiteral(" of "),
         {"SE", "1", "2"}},
        {"ReviewObjAssignment",
         [&] { return push(new ReviewObjAssignment(answeredOf(answers)))->view(); },
         QStringLiteral(" of "),
         {"SE", "1", "2"}},
        {"ReviewPracticeObj",
         [&] {
             // The stored total of 3 must not leak into the question line, which still has to end
             // in 2, the number of questions among the entries.
             return push(new ReviewPracticeObj(assignmentOf(questions), attemptOf(answers, 0, 3)))
                 ->view();
         },
         QStringLiteral(" / "),
         {"1", "2", "3"}},
    };
    for (const Screen &screen : screens) {
        SCOPED_TRACE(screen.name);
        ObjectiveWalkView *view = screen.open();
        ASSERT_NE(view, nullptr);
        for (int i = 0; i < 3; ++i) {
            view->goTo(i);
            // For i = 0 this gives "Question 0 of 2", so the section shows as number 0, and for i
            // = 2 "Question 2 of 2". The replay has " / " in place of " of ".
            EXPECT_EQ(view->headerLeftText(), QStringLiteral("Question ") + QString::number(i) +
                                                  screen.separator + QStringLiteral("2"));
            EXPECT_EQ(view->badgeText(), QStringLiteral("Question %1").arg(i));
            EXPECT_EQ(view->isDoneShown(), i == 2);
            // The section header is expected to show its four option rows too, which is why a
            // letter can be pressed on it below.
            EXPECT_EQ(view->visibleOptionRows(), 4);
        }
        EXPECT_EQ(gridLabels(view), screen.grid);
        // Picks out the answering screen by the type of the page on top. The grid read just before
        // must therefore be closed again by now: with another page on top the cast gives null and
        // the counting below is skipped without a failure.
        if (auto *page = qobject_cast<TakeAssObj *>(top())) {
            for (int i = 0; i < 3; ++i) {
                view->goTo(i);
                // Traced: at i = 0 the count is 0 before and after the key, at i = 1 it goes from
                // 0 to 1, and at i = 2 from 1 to 2. The max keeps the first value from becoming
                // -1.
                const int before = std::max(i - 1, 0);
                const int after = i; // the section at 0 is no question
                EXPECT_EQ(view->headerRightText(), QStringLiteral("Answered: %1/2").arg(before));
                // The letter keys have consecutive codes in Qt, so this presses A, B and C in
                // turn.
                pressKey(view, Qt::Key_A + i);
                EXPECT_EQ(view->headerRightText(), QStringLiteral("Answered: %1/2").arg(after));
            }
            // Reads the record through the page, so it has to come before closeAll.
            EXPECT_TRUE(waitUntil(
                [page] { return page->answeredAssignment().objectiveAnswers->at(2).isanswered; }));
        }
        closeAll();
    }
}

// With a thousand questions the grid's last column lies beside its scroll bar, not beneath it,
// in the usual window and at the smallest width the window allows.
TEST_F(WalkersTest, TheGridsLastColumnStaysClearOfItsScrollBar)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    // Named so that it lives until the end of the test; an unnamed temporary would be destroyed at
    // the end of this statement, before a page is opened.
    const AppliedTheme theme;
    QList<ObjAssignmentQuestion> questions;
    for (int i = 0; i < 1000; ++i) {
        questions << objQuestion(QStringLiteral("Q%1").arg(i + 1));
    }
    for (const int width : {1200, 1024}) {
        SCOPED_TRACE(width);
        // Resized before the push, so that the page is laid out at this width from the start.
        m_navigator->resize(width, 750);
        ObjectiveWalkView *view = push(new PreviewObjAssignment(assignmentOf(questions)))->view();
        view->showQuestions();
        // Lets pending layout work finish; the positions read below mean nothing before that.
        settle();
        auto *scroll = top()->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // Without a visible vertical bar there is nothing for the last column to hide beneath, and
        // the loop below would pass without proving anything.
        ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        const QList<QWidget *> cells = top()->findChildren<QWidget *>(QStringLiteral("gridCell"));
        ASSERT_EQ(cells.size(), 1000);
        for (QWidget *cell : cells) {
            // The cell's place is translated into the viewport's coordinates, since its own
            // position is relative to its parent. QRect::right() is left + width - 1, so in a
            // viewport 1000 wide a cell of 40 at x = 960 ends at 999 and passes, while one at 961
            // ends at 1000 and fails.
            const QRect inViewport(cell->mapTo(scroll->viewport(), QPoint(0, 0)), cell->size());
            // An ASSERT, so that a wrong layout stops at the first bad cell, named by its text,
            // and does not report up to a thousand of them.
            ASSERT_LE(inViewport.right(), scroll->viewport()->width() - 1)
                << cell->property("text").toString().toStdString();
        }
        closeAll();
    }
}

// How the review and the replay colour one question with the correct letter C: the option
// rows, the status heading (review) and the grid cell; and a section's rows.
TEST_F(WalkersTest, ColouringOfTheReviewAndTheReplay)
{
    // One answered entry and what both screens must make of it. The review and the replay get the
    // same entry, so the columns of a row show where their colouring differs.
    struct Row
    {
        const char *name;
        ObjAnsweredAssignmentQuestion answer;
        QString status;             // review: after "STATUS: "
        QList<QColor> review;       // the rows' colours A to D
        // White only where the letter was chosen and its circle is coloured. In "wrong choice B"
        // the circle of C is green, yet its letter stays black, because C was not chosen.
        QList<QColor> reviewLetter; // the letters' colours
        // An invalid colour stands for a section, whose cell is checked by shape and label instead
        // of by fill.
        QColor reviewCell;          // fill; the label is white on a coloured cell
        QList<QColor> replay;       // border and box
        QColor replayCell;
    };
    const ObjAssignmentQuestion q = objQuestion(QStringLiteral("q"), QStringLiteral("C"));
    const ObjAssignmentQuestion section = objSection(QStringLiteral("S"));
    // An answer left as "F" and one left empty must look the same in both screens: only the
    // correct row C is coloured, and the grid cell shows the entry as open.
    const Row rows[] = {
        {"right choice C",
         answerTo(q, "C", true),
         "Correct",
         {kBlack, kBlack, kGreen, kBlack},
         {kBlack, kBlack, kWhite, kBlack},
         kGreen,
         {QColor(0xFFBDBDBD), QColor(0xFFBDBDBD), kGreen, QColor(0xFFBDBDBD)},
         kGreen},
        {"wrong choice B",
         answerTo(q, "B", true),
         "Incorrect",
         {kBlack, kRed, kGreen, kBlack},
         {kBlack, kWhite, kBlack, kBlack},
         kRed,
         {QColor(0xFFBDBDBD), kRed, kGreen, QColor(0xFFBDBDBD)},
         kRed},
        {"left F",
         answerTo(q, "F", false),
         "NO OPTION SELECTED",
         {kBlack, kBlack, kGreen, kBlack},
         {kBlack, kBlack, kBlack, kBlack},
         kWhite,
         {QColor(0xFFBDBDBD), QColor(0xFFBDBDBD), kGreen, QColor(0xFFBDBDBD)},
         openCell()},
        {"left empty",
         answerTo(q, "", false),
         "NO OPTION SELECTED",
         {kBlack, kBlack, kGreen, kBlack},
         {kBlack, kBlack, kBlack, kBlack},
         kWhite,
         {QColor(0xFFBDBDBD), QColor(0xFFBDBDBD), kGreen, QColor(0xFFBDBDBD)},
         openCell()},
        // A section chosen on (the answering screen allows it): the review's rows stay black
        // and the chosen letter stays readable on its white circle.
        {"section with A chosen",
         answerTo(section, "A", true),
         "",
         {kBlack, kBlack, kBlack, kBlack},
         {kBlack, kBlack, kBlack, kBlack},
         QColor(),
         {kRed, QColor(0xFFBDBDBD), QColor(0xFFBDBDBD), QColor(0xFFBDBDBD)},
         kRed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        {
            auto *page = push(new ReviewObjAssignment(answeredOf({row.answer})));
            ObjectiveWalkView *view = page->view();
            EXPECT_EQ(page->statusText(), QStringLiteral("STATUS: ") + row.status);
            // Green belongs to "Correct" alone. An entry without a choice has the red heading, and
            // so does the section, whose status text is empty.
            EXPECT_EQ(page->statusColor(), row.status == QLatin1String("Correct") ? kGreen : kRed);
            for (int k = 0; k < 4; ++k) {
                const OptionLook look = view->optionLookAt(k);
                EXPECT_EQ(look.border, row.review.at(k)) << k;
                // The circle takes the border's colour, except that a black border goes with a
                // white circle.
                EXPECT_EQ(look.badgeFill, row.review.at(k) == kBlack ? kWhite : row.review.at(k))
                    << k;
                EXPECT_EQ(look.letterColor, row.reviewLetter.at(k)) << k;
            }
            const QList<Cell> cells = openGrid(view);
            ASSERT_EQ(cells.size(), 1);
            if (row.reviewCell.isValid()) {
                EXPECT_EQ(cells.at(0).fill, row.reviewCell);
                EXPECT_EQ(cells.at(0).caption, row.reviewCell == kWhite ? kBlack : kWhite);
                // The review's grid does not mark the entry that is open, unlike the replay's grid
                // below.
                EXPECT_FALSE(cells.at(0).current);
            } else {
                EXPECT_EQ(cells.at(0).shape, GridCell::Shape::Circle);
                EXPECT_EQ(cells.at(0).label, QStringLiteral("SE"));
            }
            closeAll();
        }
        {
            // The score is 0 of 1 for all rows, even for the right choice. Its cell must still be
            // green, so the colours have to come from the entry and not from the stored score.
            auto *page = push(new ReviewPracticeObj(assignmentOf({row.answer.assignmentQuestion}),
                                                    attemptOf({row.answer}, 0, 1)));
            ObjectiveWalkView *view = page->view();
            for (int k = 0; k < 4; ++k) {
                const OptionLook look = view->optionLookAt(k);
                const bool marked = row.replay.at(k) == kGreen || row.replay.at(k) == kRed;
                EXPECT_EQ(look.border, row.replay.at(k)) << k;
                EXPECT_EQ(look.badgeFill, marked ? row.replay.at(k) : kWhite) << k;
                // Here the letter is white on any coloured box. In "wrong choice B" both B and C
                // are white, where the review keeps C black.
                EXPECT_EQ(look.letterColor, marked ? kWhite : kBlack) << k;
            }
            const QList<Cell> cells = openGrid(view);
            ASSERT_EQ(cells.size(), 1);
            EXPECT_EQ(cells.at(0).fill, row.replayCell);
            EXPECT_EQ(cells.at(0).caption, Colors::accent); // the current cell
            EXPECT_TRUE(cells.at(0).current);
            EXPECT_EQ(cells.at(0).answered, row.answer.isanswered);
            closeAll();
        }
    }

    // The preview marks the correct letter's row green with a white letter, nothing else.
    auto *preview = push(new PreviewObjAssignment(assignmentOf({q, objQuestion("r", "F")})));
    // Index 2 is the letter C, the correct one of the first question.
    for (int k = 0; k < 4; ++k) {
        const OptionLook look = preview->view()->optionLookAt(k);
        EXPECT_EQ(look.border, k == 2 ? kGreen : QColor(0xFF706E6E)) << k;
        EXPECT_EQ(look.badgeFill, k == 2 ? kGreen : kWhite) << k;
        EXPECT_EQ(look.letterColor, k == 2 ? kWhite : kBlack) << k;
    }
    // The second question has "F" as its correct letter, which names none of the four rows, so no
    // row may turn green.
    preview->view()->next();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(preview->view()->optionLookAt(k).border, QColor(0xFF706E6E)) << k;
    }
    // The preview's grid gives nothing away: the cells stay white with black captions, and the
    // open entry is not marked.
    for (const Cell &cell : openGrid(preview->view())) {
        EXPECT_EQ(cell.fill, kWhite);
        EXPECT_EQ(cell.caption, kBlack);
        EXPECT_FALSE(cell.current);
    }
}

// Lists that are absent or empty, and an attempt without answers.
TEST_F(WalkersTest, EmptyStates)
{
    Assignment noList = assignmentOf({});
    // The list can be absent as well as empty. The loop runs the page through both, and they must
    // end in the same empty page without a view.
    noList.objectiveQuestions.reset();
    for (const Assignment &assignment : {noList, assignmentOf({})}) {
        auto *page = push(new PreviewObjAssignment(assignment));
        ASSERT_NE(page->emptyPage(), nullptr);
        EXPECT_EQ(page->view(), nullptr);
        EXPECT_EQ(page->emptyPage()->title(), QStringLiteral("PREVIEW ASSIGNMENT"));
        EXPECT_EQ(labelsShowing(page, QStringLiteral("Nothing here")).size(), 1);
        QTest::mouseClick(page->emptyPage()->backButton(), Qt::LeftButton);
        settle();
        // Also the starting point for the next round: the page has to be gone before another is
        // pushed.
        EXPECT_EQ(navigator().depth(), 1);
    }
    AnsweredAssignment noAnswers = answeredOf({});
    noAnswers.objectiveAnswers.reset();
    for (const AnsweredAssignment &answered : {noAnswers, answeredOf({})}) {
        auto *page = push(new ReviewObjAssignment(answered));
        ASSERT_NE(page->emptyPage(), nullptr);
        EXPECT_EQ(page->emptyPage()->title(), QStringLiteral("REVIEW"));
        closeAll();
    }

    // A score without answers is a possible record, here 4 of 9. The page still builds its title
    // from the name and the time, but has no view and shows a notice in its place.
    auto *replay = push(new ReviewPracticeObj(assignmentOf({}), attemptOf({}, 4, 9)));
    EXPECT_EQ(replay->view(), nullptr);
    ASSERT_NE(replay->noAnswersNotice(), nullptr);
    EXPECT_EQ(replay->noAnswersNotice()->text(), QStringLiteral("No answers to review"));
    EXPECT_EQ(replay->appBar()->title(), QStringLiteral("Algebra — Wed, Mar 5 2025 • 2:07 PM"));
    // Neither grid cells nor the "Previous" label may be left over when there is nothing to walk
    // through.
    EXPECT_TRUE(replay->findChildren<QAbstractButton *>(QStringLiteral("gridCell")).isEmpty());
    EXPECT_TRUE(labelsShowing(replay, QStringLiteral("Previous")).isEmpty());
}

// The replay shows the score the attempt stored, even where its answers would count otherwise;
// it moves silently at both ends and takes no keys.
TEST_F(WalkersTest, ReplayKeepsItsStoredScoreAndIsSilent)
{
    const ObjAssignmentQuestion q1 = objQuestion(QStringLiteral("Q1"), QStringLiteral("A"));
    const ObjAssignmentQuestion q2 = objQuestion(QStringLiteral("Q2"), QStringLiteral("B"));
    // Both right, yet the attempt says 0 of 5.
    auto *page = push(
        new ReviewPracticeObj(assignmentOf({q1, q2}),
                              attemptOf({answerTo(q1, "A", true), answerTo(q2, "B", true)}, 0, 5)));
    ObjectiveWalkView *view = page->view();
    EXPECT_EQ(view->headerRightText(), QStringLiteral("Score: 0/5"));
    // Two attempts under one check: previous() at the first entry must stay there, and the right
    // arrow must be ignored. If either moved the view, the index below would not be 0.
    view->previous();
    pressKey(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex(), 0);
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    EXPECT_EQ(view->currentIndex(), 1);
    EXPECT_EQ(DOC_TEXT(view->questionController()), QStringLiteral("Q2"));
    view->next();
    EXPECT_EQ(view->currentIndex(), 1);
    // Checked only now, after both ends were hit, so it covers the two of them.
    EXPECT_TRUE(m_snackBars.isEmpty());
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator().depth(), 1);
}

// The preview and review: the ends say so, the arrows move, other keys and repeats do nothing;
// the instruction line is the assignment's (preview) or the entry's (review).
TEST_F(WalkersTest, PreviewAndReviewMoveByArrowsWithTheirNotices)
{
    const QList<ObjAssignmentQuestion> questions = {objQuestion(QStringLiteral("Q1")),
                                                    objQuestion(QStringLiteral("Q2"))};
    auto *preview = push(new PreviewObjAssignment(assignmentOf(questions)));
    ObjectiveWalkView *view = preview->view();
    EXPECT_EQ(view->instructionLineText(), QStringLiteral("Choose one option each."));
    // On the first entry the left arrow cannot move, so it brings up the notice.
    pressKey(view, Qt::Key_Left);
    EXPECT_EQ(m_snackBars, QStringList{QStringLiteral("This is the first question")});
    // The third argument makes this a repeat from a held key. The same key pressed afresh moves on
    // below, so what is ignored here is the repeat and not the arrow.
    pressKey(view, Qt::Key_Right, true);
    pressKey(view, Qt::Key_B);
    EXPECT_EQ(view->currentIndex(), 0);
    pressKey(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex(), 1);
    pressKey(view, Qt::Key_Right);
    EXPECT_EQ(m_snackBars.last(), QStringLiteral("This is the last question"));
    closeAll();

    // The first entry is answered and the second is not, so moving on must change the status as
    // well as the instruction.
    auto *review = push(new ReviewObjAssignment(
        answeredOf({answerTo(questions.at(0), "A", true), answerTo(questions.at(1))})));
    EXPECT_EQ(review->view()->instructionLineText(), QStringLiteral("Q1 instruction"));
    pressKey(review->view(), Qt::Key_Right);
    EXPECT_EQ(review->view()->instructionLineText(), QStringLiteral("Q2 instruction"));
    // Read after the move: the heading follows the current entry, and this one has no choice.
    EXPECT_EQ(review->statusText(), QStringLiteral("STATUS: NO OPTION SELECTED"));
}

// Names and instructions come from other users: they show as plain text, never as markup.
TEST_F(WalkersTest, OtherUsersTextsArePlain)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    AnsweredAssignment answered = downloaded(QStringLiteral("as-1"), {objQuestion("Q1")});
    answered.name = QStringLiteral("<b>algebra</b>");
    // Tags of this kind would make QLabel's automatic format switch to rich text.
    answered.instruction = QStringLiteral("<img src=x>Read <i>carefully</i>");
    auto *page = push(new TakeAssObj(answered));
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("<b>algebra</b>"));
    for (const QString &text : {answered.name, answered.instruction}) {
        const QList<QLabel *> labels = labelsShowing(page, text);
        ASSERT_EQ(labels.size(), 1) << text.toStdString();
        // The check that counts. text() returns the same string in either format, so finding the
        // label does not yet show that the tags are left uninterpreted.
        EXPECT_EQ(labels.at(0)->textFormat(), Qt::PlainText);
    }
    closeAll();

    Assignment assignment = assignmentOf({objQuestion("Q1")});
    assignment.instruction = QStringLiteral("<h1>big</h1>");
    auto *preview = push(new PreviewObjAssignment(assignment));
    const QList<QLabel *> labels = labelsShowing(preview, assignment.instruction);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.at(0)->textFormat(), Qt::PlainText);
    EXPECT_EQ(preview->appBar()->titleColor(), kWhite);
    closeAll();

    Assignment practice = assignmentOf({});
    practice.name = QStringLiteral("<u>drill</u>");
    auto *replay = push(new ReviewPracticeObj(practice, attemptOf({}, 0, 0)));
    // Only the start is compared, because the attempt's date and time follow the dash.
    EXPECT_TRUE(replay->appBar()->title().startsWith(QStringLiteral("<u>drill</u> — ")));
    EXPECT_EQ(labelsShowing(replay, replay->appBar()->title()).at(0)->textFormat(), Qt::PlainText);
}

// Unreadable texts show as empty viewers; a picture shows in its box and opens in the zoom,
// bytes that are no picture get no box.
TEST_F(WalkersTest, UnreadableTextsAndPictures)
{
    // Four ways for a text to be unreadable: no JSON at all, JSON of the wrong kind, only blanks,
    // and no value. The fourth option is left intact to show that bad neighbours do not affect it.
    ObjAssignmentQuestion broken = objQuestion(QStringLiteral("Q1"));
    broken.question = QStringLiteral("{not json");
    broken.options.a = QStringLiteral("{\"insert\":\"a map, not a list\"}");
    broken.options.b = QStringLiteral("   ");
    broken.options.c = std::nullopt;
    broken.image = pngBytes(300, 200);
    ObjAssignmentQuestion damaged = objQuestion(QStringLiteral("Q2"));
    // Starts with the PNG signature, so it passes for a PNG by its first bytes but cannot be
    // decoded. The length is given by hand and counts 8 signature bytes, 15 of text and the
    // literal's closing zero; it has to change along with the text.
    damaged.image = QByteArray("\x89PNG\r\n\x1a\n-- cut short --", 24);
    ObjAssignmentQuestion plain = objQuestion(QStringLiteral("Q3"));

    auto *page = push(new PreviewObjAssignment(assignmentOf({broken, damaged, plain})));
    ObjectiveWalkView *view = page->view();
    EXPECT_EQ(DOC_TEXT(view->questionController()), QString());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(DOC_TEXT(view->optionController(k)), QString()) << k;
    }
    EXPECT_EQ(DOC_TEXT(view->optionController(3)), QStringLiteral("Q1 D"));
    ASSERT_NE(view->imageBox(), nullptr);
    EXPECT_FALSE(view->imageBox()->image().isNull());
    QTest::mouseClick(view->imageBox(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(navigator().isDialogOpen());
    auto *zoom = qobject_cast<OptimizedMemoryImage *>(top());
    ASSERT_NE(zoom, nullptr);
    // The picture is only 300 by 200, so the size comes from the window and not from the image.
    // The numbers fit a window of 1200 by 800 and depend on it.
    EXPECT_EQ(zoom->size(), QSize(720, 480)); // 60 % of the window each way
    navigator().pop();
    settle();

    // Position 1 has the damaged bytes and position 2 no image at all; both must look alike.
    for (int i : {1, 2}) {
        view->goTo(i);
        EXPECT_EQ(view->imageBox(), nullptr) << i;
        // Called directly, since there is no box to click. It must do nothing when the entry has
        // no picture to show.
        view->enlargeImage();
        settle();
        EXPECT_FALSE(navigator().isDialogOpen()) << i;
    }
    // Unreadable content is passed over silently, with no notice for the texts or for the damaged
    // picture.
    EXPECT_TRUE(m_snackBars.isEmpty());
}
