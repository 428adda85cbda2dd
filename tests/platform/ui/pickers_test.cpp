/*
 * Drives the date, time and duration pickers inside a real navigator with mouse clicks, key
 * presses and direct calls on their controls. Showing a picker gives back a task at once, and its
 * dialog becomes the navigator's current widget. A test works that dialog, ends it with a button,
 * Return or a click outside, and only then waits for the task, which has no result while the
 * dialog is open. The result is an optional: the chosen value, or empty after a cancel or a
 * dismissal. The reading and writing of typed times is tested apart, without a window.
 */
#include "ui/navigator.h"
#include "ui/pickers.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace {

// gtest builds a new fixture for each test, so no dialog left open by one test can be the current
// widget of the next.
class PickersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_navigator.resize(1000, 750);
        m_navigator.setRoot(new QLabel(QStringLiteral("page")));
        m_navigator.show();
    }

    // Takes the navigator's current widget as the dialog. A gtest ASSERT cannot be used in a
    // function that returns a value, so a wrong or missing dialog is noted as a failure and null
    // comes back: callers check the pointer before they use it.
    template<typename Dialog> Dialog *openDialog() const
    {
        auto *dialog = qobject_cast<Dialog *>(m_navigator.currentWidget());
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // Finds the button by its object name, not by its label, so a changed text does not break the
    // tests. The click goes through the button's real mouse handling and lands in its middle.
    void press(QWidget *dialog, const char *name) const
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    }

    // As a member it outlives the tasks, which are locals of the test bodies and are destroyed
    // before the fixture.
    Navigator m_navigator;
};

TEST_F(PickersTest, DatePickerKeepsItsRangeAndReturnsTheChosenDate)
{
    const QDate first(2030, 5, 10);
    const QDate last(2102, 1, 1);
    // The initial 1 January lies before the first day, 10 May, so the calendar has to open on 10
    // May.
    auto task = showDatePicker(&m_navigator, QDate(2030, 1, 1), first, last);
    auto *dialog = openDialog<DatePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->calendar()->selectedDate(), first) << "an initial date before the range";
    // A date set from code counts as picked: "OK" gives 3 February 2031, not the day the calendar
    // opened on.
    dialog->calendar()->setSelectedDate(QDate(2031, 2, 3));
    press(dialog, "pickerOk");
    // Waiting runs an event loop until the picker's coroutine has ended. The task is moved in
    // because its result is taken once.
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional<QDate>(QDate(2031, 2, 3)));
}

// A day before the range (an assignment due later today, when the first day to pick is
// tomorrow) is kept by "OK" as long as no other day was picked; the calendar shows the first day
// of the range unmarked meanwhile. A day picked, even that first one, is the day returned.
TEST_F(PickersTest, DatePickerKeepsAnInitialDayOutsideItsRangeUntilADayIsPicked)
{
    const QDate today(2030, 5, 9);
    const QDate first(2030, 5, 10);
    const QDate last(2102, 1, 1);
    auto kept = showDatePicker(&m_navigator, today, first, last);
    auto *dialog = openDialog<DatePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->calendar()->selectedDate(), first);
    // The calendar has a selected date even when nobody picked one, so "not picked" shows in the
    // colours alone: a highlight equal to the base cannot be seen.
    EXPECT_EQ(dialog->days()->palette().color(QPalette::Highlight),
              dialog->days()->palette().color(QPalette::Base))
        << "the first day is not shown as picked";
    press(dialog, "pickerOk");
    EXPECT_EQ(QCoro::waitFor(std::move(kept)), std::optional<QDate>(today));

    auto picked = showDatePicker(&m_navigator, today, first, last);
    dialog = openDialog<DatePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    // The first day is already the selected date, so setSelectedDate(first) would change nothing
    // and signal nothing. The click signal is sent by hand to stand for a person clicking that
    // very day.
    Q_EMIT dialog->calendar()->clicked(first);
    EXPECT_NE(dialog->days()->palette().color(QPalette::Highlight),
              dialog->days()->palette().color(QPalette::Base));
    press(dialog, "pickerOk");
    EXPECT_EQ(QCoro::waitFor(std::move(picked)), std::optional<QDate>(first));
}

// The time picker keeps its size while its hint changes, so "OK" and "Cancel" stay under the
// pointer.
TEST_F(PickersTest, TimePickerKeepsItsSizeWhileItsHintChanges)
{
    auto task = showTimePicker(&m_navigator, QTime(15, 7), false, QStringLiteral("Cancel"));
    auto *dialog = openDialog<TimePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    // Lets the pending layout work run first, or the geometry taken next might not be the final
    // one.
    QCoreApplication::processEvents();
    const QRect before = dialog->geometry();
    const QPoint ok = dialog->findChild<QPushButton *>(QStringLiteral("pickerOk"))->pos();
    // Text that is no time replaces the hint with an error message, the change that could make the
    // dialog grow.
    QTest::keyClicks(dialog->timeEdit(), QStringLiteral("half past"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("pickerTimeHint"))->text(),
              QStringLiteral("Not a time: type one such as 9:05 am"));
    EXPECT_EQ(dialog->geometry(), before);
    // The button's position is relative to its parent, so it is compared together with the
    // dialog's own geometry.
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("pickerOk"))->pos(), ok);
    press(dialog, "pickerCancel");
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

TEST_F(PickersTest, DaysOutsideTheRangeAreDrawnAsUnpickable)
{
    const QDate first(2030, 5, 10);
    const QDate last(2030, 8, 20);
    auto task = showDatePicker(&m_navigator, first, first, last);
    auto *dialog = openDialog<DatePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    QCalendarWidget *calendar = dialog->calendar();
    // Read from the dialog's palette, so the test follows whatever style is in use.
    const QColor disabled = dialog->palette().color(QPalette::Disabled, QPalette::Text);
    // The days before the range on the first page and after it on the last one are grey; the
    // days in range keep the calendar's own look.
    for (const QDate &day : {first.addDays(-1), QDate(2030, 5, 1), QDate(2030, 4, 27),
                             last.addDays(1), QDate(2030, 8, 31), QDate(2030, 9, 7)}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        // The days tried are the nearest ones outside the range, others of the same month, and
        // some of the neighbouring months (27 April, 7 September).
        EXPECT_EQ(calendar->dateTextFormat(day).foreground().color(), disabled);
    }
    for (const QDate &day : {first, QDate(2030, 6, 15), last}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        // The check is that no brush is set at all: one set for a date would override the
        // calendar's own colours, such as that of weekends.
        EXPECT_FALSE(calendar->dateTextFormat(day).hasProperty(QTextFormat::ForegroundBrush));
    }
    press(dialog, "pickerCancel");
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

// With a half of the day, even a bare "a", the hour runs from 1 to 12 and the minutes may be
// missing: " 9 pm " is 21:00, while "0:10 am" and "13:00 pm" are refused. Without one, the hour
// runs from 0 to 23 and the minutes are needed, so "9" is refused. Minutes take two digits, hence
// no "9:5 am".
TEST(TypedTime, ReadsTheTwelveAndTheTwentyFourHourForms)
{
    struct Case
    {
        const char *typed;
        std::optional<QTime> time;
    };
    const Case cases[] = {
        {"9:22 am", QTime(9, 22)},  {"9:22 pm", QTime(21, 22)}, {"09:22 AM", QTime(9, 22)},
        {"9:22am", QTime(9, 22)},   {" 9 pm ", QTime(21, 0)},   {"12:05 am", QTime(0, 5)},
        {"12:05 pm", QTime(12, 5)}, {"12 a.m.", QTime(0, 0)},   {"21:40", QTime(21, 40)},
        {"0:30", QTime(0, 30)},     {"9.22", QTime(9, 22)},     {"9:5 am", std::nullopt},
        {"13:00 pm", std::nullopt}, {"0:10 am", std::nullopt},  {"24:00", std::nullopt},
        {"9:60", std::nullopt},     {"9", std::nullopt},        {"", std::nullopt},
        {"nine am", std::nullopt},  {"3:22  a", QTime(3, 22)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parseTypedTime(QString::fromLatin1(c.typed)), c.time) << c.typed;
    }
    // The way back: hour 0 is written as 12 am, the hour has no leading zero and the minutes keep
    // theirs.
    EXPECT_EQ(twelveHourText(QTime(0, 5)), QStringLiteral("12:05 am"));
    EXPECT_EQ(twelveHourText(QTime(12, 0)), QStringLiteral("12:00 pm"));
    EXPECT_EQ(twelveHourText(QTime(15, 7)), QStringLiteral("3:07 pm"));
}

// Typing a time into the picker gives that time: over the whole text, as a person types it.
TEST_F(PickersTest, ATypedTimeIsTheTimeChosen)
{
    struct Case
    {
        const char *typed;
        QTime time;
    };
    for (const Case &c : {Case{"9:22 am", QTime(9, 22)}, Case{"9:22 pm", QTime(21, 22)},
                          Case{"12:05 pm", QTime(12, 5)}, Case{"21:40", QTime(21, 40)}}) {
        SCOPED_TRACE(c.typed);
        // It starts at 3:07 pm, a time none of the cases types, so a field that ignored the keys
        // would fail.
        auto task = showTimePicker(&m_navigator, QTime(15, 7));
        auto *dialog = openDialog<TimePickerDialog>();
        ASSERT_NE(dialog, nullptr);
        TimeField *field = dialog->timeEdit();
        QCoreApplication::processEvents();
        ASSERT_TRUE(field->hasSelectedText()) << "the whole time is replaced by typing";
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        // The text is read while it is typed, before Return, and "21:40" is taken although the
        // field itself writes twelve-hour times.
        EXPECT_EQ(field->time(), c.time);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional<QTime>(c.time));
    }

    // What is no time cannot be chosen, and the field says what one looks like; the arrows
    // step from the last time there was.
    auto task = showTimePicker(&m_navigator, QTime(15, 7));
    auto *dialog = openDialog<TimePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    TimeField *field = dialog->timeEdit();
    QCoreApplication::processEvents();
    QTest::keyClicks(field, QStringLiteral("half past"));
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("pickerOk"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("pickerTimeHint"))->text(),
              QStringLiteral("Not a time: type one such as 9:05 am"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(m_navigator.currentWidget(), dialog);
    // "half past" never gave a time, so the last one is still 15:07, and Up adds a minute to it.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->text(), QStringLiteral("3:08 pm"));
    EXPECT_TRUE(ok->isEnabled());
    // Page Down steps by an hour, from 15:08 to 14:08.
    QTest::keyClick(field, Qt::Key_PageDown);
    EXPECT_EQ(field->text(), QStringLiteral("2:08 pm"));
    press(dialog, "pickerOk");
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional<QTime>(QTime(14, 8)));
}

TEST_F(PickersTest, CancelAndDismissalReturnNothing)
{
    auto cancelled =
        showDatePicker(&m_navigator, QDate(2030, 6, 1), QDate(2030, 1, 1), QDate(2031, 1, 1));
    press(openDialog<DatePickerDialog>(), "pickerCancel");
    EXPECT_EQ(QCoro::waitFor(std::move(cancelled)), std::nullopt);

    auto dismissed = showDurationPicker(&m_navigator, std::chrono::minutes(120));
    // The dialog's parent is the barrier behind it, and a point 2 pixels from its corner lies
    // outside the dialog.
    QTest::mouseClick(m_navigator.currentWidget()->parentWidget(), Qt::LeftButton, {},
                      QPoint(2, 2));
    EXPECT_EQ(QCoro::waitFor(std::move(dismissed)), std::nullopt);
}

TEST_F(PickersTest, TimePickerShowsTwelveHoursAndIgnoresClicksOutside)
{
    // The 42 seconds must not show up in the text.
    auto task = showTimePicker(&m_navigator, QTime(15, 7, 42));
    auto *dialog = openDialog<TimePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->timeEdit()->text(), QStringLiteral("3:07 pm"));
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(m_navigator.currentWidget(), dialog) << "a time picker is not dismissible";
    dialog->timeEdit()->setTime(QTime(0, 5));
    EXPECT_EQ(dialog->timeEdit()->text(), QStringLiteral("12:05 am"));
    press(dialog, "pickerOk");
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional<QTime>(QTime(0, 5)));
}

TEST_F(PickersTest, DurationPickerReturnsWholeMinutes)
{
    auto task = showDurationPicker(&m_navigator, std::chrono::minutes(120));
    auto *dialog = openDialog<DurationPickerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->minutes()->value(), 120);
    dialog->minutes()->setValue(45);
    press(dialog, "pickerOk");
    // The spin box holds a plain number, which is taken as minutes: 45 is three quarters of an
    // hour.
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional(std::chrono::minutes(45)));
}

} // namespace
