/*
 * Checks the 12-hour time text, the clock widget and the choice of battery look. The time text and
 * the battery look are plain functions, compared with tables of inputs and results. The clock gets
 * a fixed time source, and its test waits for the first tick.
 */
#include "controls/battery_indicator.h"
#include "controls/clock_widget.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Format12Hour, Table)
{
    struct Row
    {
        int h;
        int m;
        const char *text;
    };
    // Hours 0 and 12 both print as 12, with am for 0 and pm for 12; later hours lose 12, so 15
    // gives 3. Minutes keep two digits, hours do not.
    const Row rows[] = {{15, 7, "3:07 pm"},  {0, 5, "12:05 am"}, {12, 0, "12:00 pm"},
                        {0, 0, "12:00 am"},  {9, 5, "9:05 am"},  {23, 59, "11:59 pm"},
                        {11, 59, "11:59 am"}};
    for (const Row &row : rows) {
        // The 30 seconds must neither show nor round the minute up: 23:59:30 stays "11:59 pm".
        const QDateTime t(QDate(2026, 3, 1), QTime(row.h, row.m, 30));
        EXPECT_EQ(format12Hour(t), QString::fromLatin1(row.text)) << row.text;
    }
}

TEST(ClockWidget, ShowsDashesUntilTheFirstTick)
{
    ClockWidget clock([] { return QDateTime(QDate(2026, 3, 1), QTime(12, 30)); });
    EXPECT_EQ(clock.text(), QStringLiteral("--:--"));
    clock.show();
    EXPECT_TRUE(clock.isTicking());
    EXPECT_EQ(clock.text(), QStringLiteral("--:--"));
    // The time comes with a tick, not with show(), so the event loop has to run until the dashes
    // go, for 3 seconds at most.
    EXPECT_TRUE(
        QTest::qWaitFor([&clock] { return clock.text() != QStringLiteral("--:--"); }, 3000));
    EXPECT_EQ(clock.text(), QStringLiteral("12:30 pm"));
    clock.hide();
    EXPECT_FALSE(clock.isTicking());
}

TEST(BatteryLook, Table)
{
    struct Row
    {
        int level;
        bool charging;
        IconKind icon;
        QColor color;
        bool bold;
    };
    using namespace BatteryColors;
    // The rows sit in pairs at the edges: 80, 60, 40 and 20 are the lowest levels of their icons,
    // and one less gives the next icon. The colour changes only below 60 and below 20. Charging
    // overrides the level, so 5 and 95 look the same.
    const Row rows[] = {
        {100, false, IconKind::BatteryFull, green, false},
        {80, false, IconKind::BatteryFull, green, false},
        {79, false, IconKind::Battery6Bar, green, false},
        {60, false, IconKind::Battery6Bar, green, false},
        {59, false, IconKind::Battery5Bar, amber, false},
        {40, false, IconKind::Battery5Bar, amber, false},
        {39, false, IconKind::Battery3Bar, amber, false},
        {20, false, IconKind::Battery3Bar, amber, false},
        {19, false, IconKind::BatteryAlert, red, false},
        {0, false, IconKind::BatteryAlert, red, false}, // before the first reading
        {5, true, IconKind::BatteryCharging, blue, true},
        {95, true, IconKind::BatteryCharging, blue, true},
    };
    for (const Row &row : rows) {
        const BatteryLook look = batteryLook(row.level, row.charging);
        EXPECT_EQ(look.icon, row.icon) << row.level << " charging " << row.charging;
        EXPECT_EQ(look.color, row.color) << row.level << " charging " << row.charging;
        EXPECT_EQ(look.boldText, row.bold) << row.level;
        EXPECT_EQ(look.textColored, row.charging) << row.level;
    }
}

} // namespace
