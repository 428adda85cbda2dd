#include "ui/navigator.h"
#include "ui/pickers.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

class PickersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_navigator.resize(1000, 750);
        m_navigator.setRoot(new QLabel(QStringLiteral("page")));
        m_navigator.show();
    }

    template<typename Dialog> Dialog *openDialog() const
    {
        auto *dialog = qobject_cast<Dialog *>(m_navigator.currentWidget());
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    void press(QWidget *dialog, const char *name) const
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    }

    Navigator m_navigator;
};

TEST_F(PickersTest, DatePickerKeepsItsRangeAndReturnsTheChosenDate)
{
    const QDate first(2030, 5, 10);
    const QDate last(2102, 1, 1);
    auto task = showDatePicker(&m_navigator, QDate(2030, 1, 1), first, last);
    auto *dialog = openDialog<DatePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->calendar()->selectedDate(), first) << "an initial date before the range";
    dialog->calendar()->setSelectedDate(QDate(2031, 2, 3));
    press(dialog, "pickerOk");
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional<QDate>(QDate(2031, 2, 3)));
}

TEST_F(PickersTest, CancelAndDismissalReturnNothing)
{
    auto cancelled =
        showDatePicker(&m_navigator, QDate(2030, 6, 1), QDate(2030, 1, 1), QDate(2031, 1, 1));
    press(openDialog<DatePickerDialog>(), "pickerCancel");
    EXPECT_EQ(QCoro::waitFor(std::move(cancelled)), std::nullopt);

    auto dismissed = showDurationPicker(&m_navigator, std::chrono::minutes(120));
    QTest::mouseClick(m_navigator.currentWidget()->parentWidget(), Qt::LeftButton, {},
                      QPoint(2, 2));
    EXPECT_EQ(QCoro::waitFor(std::move(dismissed)), std::nullopt);
}

TEST_F(PickersTest, TimePickerShowsTwelveHoursAndIgnoresClicksOutside)
{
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
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional(std::chrono::minutes(45)));
}

} // namespace
