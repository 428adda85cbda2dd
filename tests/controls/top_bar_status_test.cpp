#include "controls/app_bar.h"
#include "controls/desktop_battery_indicator.h"
#include "controls/elided_label.h"
#include "controls/top_bar_status.h"

#include "battery/battery_fake.h"
#include "ui/app_lifecycle.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(TopBarStatus, ClockDateAndBatteryInOrder)
{
    auto battery = std::make_shared<FakeBattery>();
    battery->setLevel(64);
    FakeAppLifecycle lifecycle;
    QDateTime now(QDate(2025, 3, 3), QTime(12, 30));
    TopBarStatus status([&now] { return now; }, new DesktopBatteryIndicator(battery, &lifecycle));
    EXPECT_EQ(status.dateText(), QStringLiteral("Monday, March 3, 2025"));
    EXPECT_EQ(status.battery()->text(), QStringLiteral("64%"));
    EXPECT_EQ(status.battery()->parent(), &status);

    // The date is taken again when the bar is shown.
    now = QDateTime(QDate(2026, 12, 13), QTime(0, 0, 1));
    status.resize(status.sizeHint());
    status.show();
    EXPECT_EQ(status.dateText(), QStringLiteral("Sunday, December 13, 2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.clock()->text() != u"--:--"; }, 3000));
    EXPECT_EQ(status.clock()->text(), QStringLiteral("12:00 am"));

    // A bar left shown across midnight turns to the new day with its clock.
    now = QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.clock()->text() == u"11:59 pm"; }, 3000));
    now = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.clock()->text() == u"12:00 am"; }, 3000));
    EXPECT_EQ(status.dateText(), QStringLiteral("Monday, December 14, 2026"));

    // Left to right: clock, date, battery.
    const auto labels = status.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    const auto date = std::find_if(labels.begin(), labels.end(), [&](const QLabel *label) {
        const auto *elided = qobject_cast<const ElidedLabel *>(label);
        return elided && elided->fullText() == status.dateText();
    });
    ASSERT_NE(date, labels.end());
    EXPECT_LT(status.clock()->geometry().right(), (*date)->geometry().left());
    EXPECT_LT((*date)->geometry().right(), status.battery()->geometry().left());
}

TEST(AppBar, CentredTitleStaysInTheMiddle)
{
    AppBar bar(QStringLiteral("FEEDBACK"));
    bar.addAction(new QLabel(QStringLiteral("a rather wide status group at the end")));
    bar.setTitleCentered(true);
    bar.resize(900, AppBar::barHeight);
    bar.show();
    const auto *title = bar.findChild<QLabel *>();
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->text(), QStringLiteral("FEEDBACK"));
    EXPECT_NEAR(title->geometry().center().x(), 450, 2);
    bar.resize(1200, AppBar::barHeight);
    EXPECT_NEAR(title->geometry().center().x(), 600, 2);
    bar.setTitleCentered(false);
    QApplication::processEvents();
    EXPECT_LT(title->geometry().center().x(), 300);
}

TEST(AppBar, CentredTitleKeepsClearOfTheActions)
{
    AppBar bar(QStringLiteral("MY EXAMS"));
    auto *actions = new QLabel;
    actions->setFixedWidth(360);
    bar.addAction(actions);
    bar.setTitleCentered(true);
    bar.resize(900, AppBar::barHeight);
    bar.show();
    QApplication::processEvents();
    const auto *title = bar.findChild<QLabel *>();
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->geometry().center().x(), 450, 2);

    // A longer title would run under the actions: it moves left and ends before them.
    bar.setTitle(QStringLiteral("12 selected, and a title long enough to reach the actions"));
    QApplication::processEvents();
    EXPECT_LT(title->geometry().right(), actions->geometry().left());
    EXPECT_EQ(title->geometry().width(), title->sizeHint().width());
    EXPECT_LT(title->geometry().center().x(), 450);

    // Actions that grow while it shows push it along; once they are gone it is centred again.
    actions->setFixedWidth(480);
    QApplication::processEvents();
    EXPECT_LT(title->geometry().right(), actions->geometry().left());
    EXPECT_GE(title->geometry().left(), 0);
    actions->hide();
    bar.setTitle(QStringLiteral("MY EXAMS"));
    QApplication::processEvents();
    EXPECT_NEAR(title->geometry().center().x(), 450, 2);
}

} // namespace
