// The assignment finish screen: its summary, the hidden access values, the edit dialog with its
// rename and due date, and the ways onward.

#include "assignment_editor_fixture.h"

#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/create_assigment/finish_assignment.h"
#include "controls/custom_text_field.h"

#include "ui/pickers.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimeEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// The moment every finish screen of these tests takes as now.
const DateTime kNow = *DateTime::fromLocal(2031, 3, 10, 21, 15);
// Lies after kNow, so it counts as a date still to come and the pickers start from it; a date
// before kNow is replaced by now. The expected texts spell out its weekday, so changing it means
// changing them too.
const DateTime kDue = *DateTime::fromLocal(2031, 5, 6, 10, 0);

// The caller sets just the marks, because the essay summary adds them up while the question text
// plays no part in it.
AssignmentQuestion essayQuestion(double marks)
{
    AssignmentQuestion question;
    question.question = storedLine(u"Explain"_s);
    question.marksAvailable = marks;
    return question;
}

// The list is optional so that std::nullopt can stand for an essay with no question list at all,
// which the summary has to survive and count as 0.
Assignment essay(std::optional<QList<AssignmentQuestion>> questions,
                 const QString &name = u"Essays"_s)
{
    Assignment assignment;
    assignment.name = name;
    assignment.instruction = u"Write clearly"_s;
    assignment.type = u"essay"_s;
    assignment.dueDate = kDue;
    // The access values start out empty, and the finish screen answers an empty value with a
    // placeholder text instead of a mask.
    assignment.accessKey = QString();
    assignment.accessPassword = QString();
    assignment.isFinished = true;
    assignment.essayQuestions = std::move(questions);
    return assignment;
}

// Starts from an essay without a list and changes the type. The items are default-constructed
// because the objective summary needs just their number: 12 items give both 12 questions and 12
// marks.
Assignment objective(int count, const QString &name = u"Quiz"_s)
{
    Assignment assignment = essay(std::nullopt, name);
    assignment.type = u"objective"_s;
    assignment.objectiveQuestions = QList<ObjAssignmentQuestion>(count);
    return assignment;
}

class FinishTest : public AssignmentEditorTest
{
protected:
    // Pushes a new screen and keeps it in m_screen, which the other helpers read, so it has to run
    // before summaryValue, shown or editWith.
    FinishAssignment *open(const Assignment &assignment)
    {
        // The clock is passed in as a function, so what counts as past or future does not depend
        // on the day the tests run.
        m_screen = new FinishAssignment(assignment, [] { return kNow; });
        m_navigator.push(m_screen);
        settle();
        return m_screen;
    }
    // Reads the rows the screen computes, not the labels it draws; shown() covers the drawn side.
    // The labels must match exactly, including the space before the colon.
    QString summaryValue(const QString &label) const
    {
        for (const auto &[shownLabel, value] : m_screen->summary()) {
            if (shownLabel == label) {
                return value;
            }
        }
        // Records a failure without ending the test. A fatal assertion cannot be used here, since
        // those need a function returning void.
        ADD_FAILURE() << "no row " << label.toStdString();
        return QString();
    }
    QString shown(const QString &name) const
    {
        // A missing label gives an empty string instead of a crash, so a comparison with a written
        // text simply fails.
        auto *label = m_screen->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
    // Opens the edit dialog unless it is open, and fills its two fields.
    void editWith(const QString &name, const QString &instruction)
    {
        // A refused Save leaves the dialog open, and a test can then call this again to try other
        // values in the same dialog. The ASSERT lines in here end this helper but not the calling
        // test.
        if (!dialog(u"editAssignmentDialog"_s)) {
            ASSERT_TRUE(click(m_screen, u"Edit"_s));
        }
        QWidget *edit = dialog(u"editAssignmentDialog"_s);
        ASSERT_NE(edit, nullptr);
        // setPlainText replaces the whole content, so nothing of an earlier attempt is left in the
        // field.
        edit->findChild<CustomTextField *>(u"name"_s)->editor()->setPlainText(name);
        edit->findChild<CustomTextField *>(u"instruction"_s)->editor()->setPlainText(instruction);
    }
    // The calendar button, a day in the date picker, then the time picker's OK or Cancel.
    void pickDue(QDate day, std::optional<QTime> time)
    {
        // The edit dialog must already be on top. Accepting the date puts the time picker there in
        // turn, which is why the navigator's current widget is looked up again after the click.
        ASSERT_TRUE(clickInDialog(u"calendar"_s));
        auto *dates = qobject_cast<DatePickerDialog *>(m_navigator.currentWidget());
        ASSERT_NE(dates, nullptr);
        dates->calendar()->setSelectedDate(day);
        ASSERT_TRUE(clickInDialog(u"OK"_s));
        auto *times = qobject_cast<TimePickerDialog *>(m_navigator.currentWidget());
        ASSERT_NE(times, nullptr);
        // Without a time the picker is cancelled. The chosen day is still taken then, with the
        // time at 00:00.
        if (time) {
            times->timeEdit()->setTime(*time);
            ASSERT_TRUE(clickInDialog(u"OK"_s));
        } else {
            ASSERT_TRUE(clickInDialog(u"Cancel"_s));
        }
    }

    // A QPointer becomes null when the screen is destroyed, so it cannot dangle after the
    // navigator has removed the screen.
    QPointer<FinishAssignment> m_screen;
};

TEST_F(FinishTest, SummaryCountsAndMarks)
{
    struct Row
    {
        const char *name;
        Assignment assignment;
        QString type;
        QString count;
        QString marks;
    };
    // Essay marks are added and shown with a decimal: 5 + 3.5 + 2 gives "10.5", and 12 gives
    // "12.0". An objective quiz shows its item count as a whole number, "12", and an essay without
    // a list shows a plain "0".
    const QList<Row> rows = {
        {"essay", essay(QList{essayQuestion(5), essayQuestion(3.5), essayQuestion(2)}), u"Essay"_s,
         u"3"_s, u"10.5"_s},
        {"whole marks", essay(QList{essayQuestion(12)}), u"Essay"_s, u"1"_s, u"12.0"_s},
        {"objective", objective(12), u"Objective"_s, u"12"_s, u"12"_s},
        {"essay without a list", essay(std::nullopt), u"Essay"_s, u"0"_s, u"0"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        open(row.assignment);
        EXPECT_EQ(summaryValue(u"Name :"_s), row.assignment.name);
        EXPECT_EQ(summaryValue(u"Due Date :"_s), u"10:00 am Tuesday, May 6, 2031"_s);
        EXPECT_EQ(summaryValue(u"Assignment Type :"_s), row.type);
        EXPECT_EQ(summaryValue(u"No. of Questions :"_s), row.count);
        EXPECT_EQ(summaryValue(u"Total Marks available :"_s), row.marks);
        // The drawn label carries the row's label as its object name, so this checks that the
        // computed value also reaches the screen.
        EXPECT_EQ(shown(u"Total Marks available :"_s), row.marks);
        // "Upload as Practice" is offered for objective assignments only.
        EXPECT_EQ(m_screen->findChild<QWidget *>(u"Upload as Practice"_s) != nullptr,
                  row.assignment.type == u"objective"_s);
        // Back to the first screen, so that finish screens do not pile up from row to row.
        m_navigator.popUntil(u"/"_s);
        settle();
    }
}

TEST_F(FinishTest, AccessValuesAreMaskedUntilTheirEyeIsPressed)
{
    Assignment uploaded = objective(1);
    uploaded.accessKey = u"AbCd1234"_s;
    uploaded.accessPassword = QString();
    open(uploaded);
    EXPECT_EQ(shown(u"accessKey"_s), u"Access Key : ********"_s);
    EXPECT_EQ(shown(u"accessPassword"_s), u"Access Password : No Access Password Yet"_s);
    // The eye is a toggle: this press reveals the key, and the next press of the same eye further
    // down masks it again.
    ASSERT_TRUE(click(m_screen, u"accessKeyEye"_s));
    EXPECT_EQ(shown(u"accessKey"_s), u"Access Key : AbCd1234"_s);
    // The other value's flag is its own: the empty one is never masked.
    ASSERT_TRUE(click(m_screen, u"accessPasswordEye"_s));
    // Two presses bring this flag back to where it started, and the placeholder must still be
    // there.
    ASSERT_TRUE(click(m_screen, u"accessPasswordEye"_s));
    EXPECT_EQ(shown(u"accessPassword"_s), u"Access Password : No Access Password Yet"_s);
    ASSERT_TRUE(click(m_screen, u"accessKeyEye"_s));
    EXPECT_EQ(shown(u"accessKey"_s), u"Access Key : ********"_s);
}

TEST_F(FinishTest, RenameMovesTheEntryAndATakenNameIsRefused)
{
    // Two questions here against one in the other quiz, so an entry overwritten by its neighbour
    // would differ in more than its name.
    const Assignment other = objective(2, u"Taken"_s);
    const Assignment mine = objective(1);
    put(other);
    // Stored as well, because the rename below has to find an old entry to remove.
    put(mine);
    open(mine);

    // A name another assignment has (in any letter case): refused, the dialog stays, nothing
    // is stored and the other one is untouched.
    editWith(u"taken"_s, u"New words"_s);
    ASSERT_TRUE(clickInDialog(u"Save"_s));
    EXPECT_EQ(m_snacks.lastMessage(), u"This name already exists for an Assignment"_s);
    EXPECT_NE(dialog(u"editAssignmentDialog"_s), nullptr);
    EXPECT_EQ(stored(u"Taken"_s), other);
    EXPECT_EQ(stored(u"Quiz"_s), mine);

    // A free name, typed into the same dialog, moves the entry.
    editWith(u"Renamed"_s, u"New words"_s);
    ASSERT_TRUE(clickInDialog(u"Save"_s));
    // A successful save closes the dialog by itself, so events are processed until it is gone
    // before the store is read.
    ASSERT_TRUE(processUntil([this] { return !m_navigator.isDialogOpen(); }));
    settle();
    // Entries are looked up by name, so a rename has two halves: the old name must be gone and the
    // new one present.
    EXPECT_FALSE(stored(u"Quiz"_s).has_value());
    ASSERT_TRUE(stored(u"Renamed"_s).has_value());
    EXPECT_EQ(stored(u"Renamed"_s)->instruction, u"New words"_s);
    EXPECT_EQ(summaryValue(u"Name :"_s), u"Renamed"_s);

    // Empty fields keep the name and the instruction.
    editWith(QString(), QString());
    // An empty field means "leave as it is" and not "clear". The save still succeeds and closes
    // the dialog.
    ASSERT_TRUE(clickInDialog(u"Save"_s));
    ASSERT_TRUE(processUntil([this] { return !m_navigator.isDialogOpen(); }));
    settle();
    EXPECT_EQ(stored(u"Renamed"_s)->name, u"Renamed"_s);
    EXPECT_EQ(stored(u"Renamed"_s)->instruction, u"New words"_s);
    // The screen's own copy must match the stored entry, otherwise a later edit would start from
    // outdated values.
    EXPECT_EQ(m_screen->assignment(), stored(u"Renamed"_s));
}

TEST_F(FinishTest, AFailedWriteKeepsTheDialogAndTheOldValues)
{
    const Assignment mine = objective(1);
    put(mine);
    open(mine);
    // A name the store cannot take as a key (more than 255 bytes) is refused before any write.
    editWith(QString(300, u'n'), u"Changed"_s);
    ASSERT_TRUE(clickInDialog(u"Save"_s));
    // No waiting for a message here, since the refusal comes before any write is started.
    settle();
    EXPECT_EQ(m_snacks.lastMessage(), u"Name is too long"_s);
    EXPECT_NE(dialog(u"editAssignmentDialog"_s), nullptr);
    EXPECT_EQ(m_screen->assignment(), mine);
    EXPECT_EQ(stored(u"Quiz"_s), mine);

    // A write the store refuses.
    m_user.store<Assignment>(UserStore::Assignments)->setFailWritesForTesting(1);
    // The dialog is still open from the refused long name, so this just replaces the texts in its
    // fields.
    editWith(u"Renamed"_s, u"Changed"_s);
    ASSERT_TRUE(clickInDialog(u"Save"_s));
    ASSERT_TRUE(
        processUntil([this] { return m_snacks.lastMessage().startsWith(u"Failed to save: "_s); }));
    settle();
    EXPECT_NE(dialog(u"editAssignmentDialog"_s), nullptr);
    // The new name must not show up before it is stored: the summary, the screen's assignment and
    // the store all still hold the old one.
    EXPECT_EQ(summaryValue(u"Name :"_s), u"Quiz"_s);
    EXPECT_EQ(m_screen->assignment(), mine);
    EXPECT_EQ(stored(u"Quiz"_s), mine);
}

TEST_F(FinishTest, TheDueDate)
{
    const Assignment mine = objective(1);
    put(mine);
    open(mine);

    // A date picked and the dialog closed: nothing changes, the next opening starts again from
    // the assignment's due date.
    ASSERT_TRUE(click(m_screen, u"Edit"_s));
    // Looked up in the navigator's current widget, which is the edit dialog on top and not the
    // finish screen below it.
    EXPECT_EQ(m_navigator.currentWidget()->findChild<QLabel *>(u"dueDate"_s)->text(),
              u"10:00 am Tuesday, May 6, 2031"_s);
    pickDue(QDate(2031, 6, 1), QTime(16, 45));
    EXPECT_EQ(m_navigator.currentWidget()->findChild<QLabel *>(u"dueDate"_s)->text(),
              u"4:45 pm Sunday, June 1, 2031"_s);
    ASSERT_TRUE(clickInDialog(u"CLOSE"_s));
    // The picked date lived in the dialog alone, so closing without Save leaves both the screen
    // and the store as they were.
    EXPECT_EQ(m_screen->assignment().dueDate, kDue);
    EXPECT_EQ(stored(u"Quiz"_s), mine);

    // The picker offers now to 1 January 2102; a dismissed time is 00:00 of the day; Save shows
    // and stores it.
    ASSERT_TRUE(click(m_screen, u"Edit"_s));
    EXPECT_EQ(m_navigator.currentWidget()->findChild<QLabel *>(u"dueDate"_s)->text(),
              u"10:00 am Tuesday, May 6, 2031"_s);
    ASSERT_TRUE(clickInDialog(u"calendar"_s));
    auto *dates = qobject_cast<DatePickerDialog *>(m_navigator.currentWidget());
    ASSERT_NE(dates, nullptr);
    // The lower limit is the day of kNow, so it follows the clock given to the screen and not the
    // computer's date.
    EXPECT_EQ(dates->calendar()->minimumDate(), QDate(2031, 3, 10));
    EXPECT_EQ(dates->calendar()->maximumDate(), QDate(2102, 1, 1));
    // Taken from the assignment's due date, May 6, and not from June 1, which was picked and then
    // dropped with the earlier dialog.
    EXPECT_EQ(dates->calendar()->selectedDate(), QDate(2031, 5, 6));
    // A dismissed date keeps the dialog's date.
    ASSERT_TRUE(clickInDialog(u"CANCEL"_s));
    EXPECT_EQ(m_navigator.currentWidget()->findChild<QLabel *>(u"dueDate"_s)->text(),
              u"10:00 am Tuesday, May 6, 2031"_s);
    // The time picker is cancelled, so the result is June 1 at 00:00, which the summary writes as
    // "12:00 am".
    pickDue(QDate(2031, 6, 1), std::nullopt);
    ASSERT_TRUE(clickInDialog(u"Save"_s));
    ASSERT_TRUE(processUntil([this] { return !m_navigator.isDialogOpen(); }));
    settle();
    const DateTime midnight = *DateTime::fromLocal(2031, 6, 1);
    EXPECT_EQ(m_screen->assignment().dueDate, midnight);
    EXPECT_EQ(stored(u"Quiz"_s)->dueDate, midnight);
    EXPECT_EQ(summaryValue(u"Due Date :"_s), u"12:00 am Sunday, June 1, 2031"_s);
}

TEST_F(FinishTest, AMissingOrPastDueDateStartsThePickersFromNow)
{
    // The past case is 86400 seconds, one day, before kNow. Neither value can serve as a start for
    // the pickers, so both must lead to the same day and time.
    for (const std::optional<DateTime> &due :
         {std::optional<DateTime>(), std::optional(kNow.addSecs(-86400))}) {
        SCOPED_TRACE(due ? "past" : "missing");
        Assignment mine = objective(1);
        mine.dueDate = due;
        // Not put into the store first, because this test looks at the starting values of the
        // pickers and never saves.
        open(mine);
        ASSERT_TRUE(click(m_screen, u"Edit"_s));
        ASSERT_TRUE(clickInDialog(u"calendar"_s));
        auto *dates = qobject_cast<DatePickerDialog *>(m_navigator.currentWidget());
        ASSERT_NE(dates, nullptr);
        EXPECT_EQ(dates->calendar()->selectedDate(), QDate(2031, 3, 10));
        // Accepts the preselected day unchanged to get to the time picker.
        ASSERT_TRUE(clickInDialog(u"OK"_s));
        auto *times = qobject_cast<TimePickerDialog *>(m_navigator.currentWidget());
        ASSERT_NE(times, nullptr);
        // The time of day comes from kNow too, not just the date.
        EXPECT_EQ(times->timeEdit()->time(), QTime(21, 15));
        m_navigator.popUntil(u"/"_s);
        settle();
    }
}

TEST_F(FinishTest, PracticeCopyDoneAndBack)
{
    Assignment mine = objective(3);
    mine.id = u"id-7"_s;
    mine.accessKey = u"AbCd1234"_s;
    mine.accessPassword = u"pass123456"_s;
    mine.totalPossibleScore = 3;
    open(mine);
    // A practice copy loses the due date and the essay list; the id, the access values and the
    // score are expected to stay. This quiz has no essay list to begin with, so the due date is
    // what visibly changes.
    Assignment expected = mine;
    expected.dueDate.reset();
    expected.essayQuestions.reset();
    EXPECT_EQ(practiceCopy(m_screen->assignment()), expected);
    EXPECT_EQ(m_screen->assignment(), mine) << "the local assignment is not changed";

    // Done: My Assignments in the screen's place.
    m_navigator.push(new QWidget);
    // Something was opened over the finish screen and closed again, so Done is pressed on a screen
    // that has been returned to.
    m_navigator.pop();
    ASSERT_TRUE(click(m_screen, u"Done"_s));
    settle();
    // The first screen and My Assignments. Pushing on top of the finish screen instead of
    // replacing it would give 3.
    ASSERT_EQ(m_navigator.depth(), 2);
    EXPECT_NE(qobject_cast<MadeAssignments *>(m_navigator.currentWidget()), nullptr);

    // The back arrow (and a system back): back to the first screen, then My Assignments.
    for (const bool systemBack : {false, true}) {
        SCOPED_TRACE(systemBack ? "system back" : "back arrow");
        m_navigator.popUntil(u"/"_s);
        // An extra screen between the first one and the finish screen. Going from depth 3 to 2
        // shows that leaving removes this one as well; merely replacing the finish screen would
        // keep the depth at 3.
        m_navigator.push(new QWidget);
        open(mine);
        ASSERT_EQ(m_navigator.depth(), 3);
        if (systemBack) {
            m_navigator.maybePop();
        } else {
            ASSERT_TRUE(click(m_screen, u"←"_s));
        }
        settle();
        ASSERT_EQ(m_navigator.depth(), 2);
        EXPECT_NE(qobject_cast<MadeAssignments *>(m_navigator.currentWidget()), nullptr);
    }
}

} // namespace
