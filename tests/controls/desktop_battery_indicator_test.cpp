#include "controls/desktop_battery_indicator.h"

#include "battery/battery_fake.h"
#include "core/service_registry.h"
#include "ui/app_lifecycle.h"

#include <QCoro/QCoroTimer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <memory>

using namespace std::chrono_literals;

namespace {

using State = Battery::State;

// Which of the four battery colours the indicator painted, by the number of pixels close to
// each.
QColor dominantBatteryColour(QWidget &widget)
{
    widget.resize(widget.sizeHint());
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::array<QColor, 4> colours{BatteryColors::green, BatteryColors::amber,
                                        BatteryColors::red, BatteryColors::blue};
    std::array<int, 4> counts{};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            for (size_t i = 0; i < colours.size(); ++i) {
                const int distance = std::abs(pixel.red() - colours[i].red()) +
                                     std::abs(pixel.green() - colours[i].green()) +
                                     std::abs(pixel.blue() - colours[i].blue());
                if (distance < 24) {
                    ++counts[i];
                }
            }
        }
    }
    const auto best = std::max_element(counts.begin(), counts.end());
    return *best == 0 ? QColor() : colours[size_t(best - counts.begin())];
}

struct Fixture
{
    std::shared_ptr<FakeBattery> battery = std::make_shared<FakeBattery>();
    FakeAppLifecycle lifecycle;

    std::unique_ptr<DesktopBatteryIndicator>
    indicator(std::chrono::milliseconds interval = DesktopBatteryIndicator::defaultRefreshInterval)
    {
        return std::make_unique<DesktopBatteryIndicator>(battery, &lifecycle, nullptr, interval);
    }
};

TEST(DesktopBatteryIndicator, DrawsTheFirstReading)
{
    struct Row
    {
        const char *name;
        int level;
        State state;
        const char *text;
        QColor colour;
        bool charging;
    };
    const Row rows[] = {
        {"full", 80, State::Discharging, "80%", BatteryColors::green, false},
        {"six bars", 79, State::Full, "79%", BatteryColors::green, false},
        {"five bars", 40, State::ConnectedNotCharging, "40%", BatteryColors::amber, false},
        {"three bars", 20, State::Unknown, "20%", BatteryColors::amber, false},
        {"alert", 19, State::Discharging, "19%", BatteryColors::red, false},
        {"charging at 5", 5, State::Charging, "5%", BatteryColors::blue, true},
        {"charging at 100", 100, State::Charging, "100%", BatteryColors::blue, true},
    };
    for (const Row &row : rows) {
        Fixture f;
        f.battery->setLevel(row.level);
        f.battery->setState(row.state);
        const auto indicator = f.indicator();
        EXPECT_EQ(indicator->text(), QString::fromLatin1(row.text)) << row.name;
        EXPECT_EQ(indicator->isCharging(), row.charging) << row.name;
        EXPECT_EQ(indicator->look().boldText, row.charging) << row.name;
        EXPECT_EQ(dominantBatteryColour(*indicator), row.colour) << row.name;
    }
}

TEST(DesktopBatteryIndicator, FollowsStateStreamResumeAndTimer)
{
    Fixture f;
    f.battery->setLevel(85);
    f.battery->setState(State::Discharging);
    const auto indicator = f.indicator(40ms);
    ASSERT_EQ(indicator->text(), QStringLiteral("85%"));
    EXPECT_EQ(dominantBatteryColour(*indicator), BatteryColors::green);

    // A state change is drawn at once; the level is not read for it.
    f.battery->setLevel(30);
    f.battery->setState(State::Charging);
    EXPECT_TRUE(indicator->isCharging());
    EXPECT_EQ(indicator->text(), QStringLiteral("85%"));
    EXPECT_EQ(dominantBatteryColour(*indicator), BatteryColors::blue);

    // Coming back from the background reads both at once.
    f.battery->setState(State::Discharging);
    f.lifecycle.setState(AppLifecycle::State::Inactive);
    EXPECT_EQ(indicator->text(), QStringLiteral("85%"));
    f.lifecycle.setState(AppLifecycle::State::Resumed);
    EXPECT_EQ(indicator->text(), QStringLiteral("30%"));
    EXPECT_EQ(dominantBatteryColour(*indicator), BatteryColors::amber);

    // The periodic refresh picks up a change without any other event.
    f.battery->setLevel(61);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->text() == QStringLiteral("61%"); }, 2000));
    EXPECT_EQ(dominantBatteryColour(*indicator), BatteryColors::green);
}

TEST(DesktopBatteryIndicator, FailedReadingsKeepWhatIsShown)
{
    Fixture f;
    f.battery->setError(QStringLiteral("D-Bus timeout"));
    const auto indicator = f.indicator();
    // Before any good reading: level 0 with the alert icon in red.
    EXPECT_EQ(indicator->text(), QStringLiteral("0%"));
    EXPECT_TRUE(indicator->hasBattery());
    EXPECT_EQ(dominantBatteryColour(*indicator), BatteryColors::red);

    f.battery->setError({});
    f.battery->setLevel(70);
    f.battery->setState(State::Discharging);
    indicator->refresh();
    ASSERT_EQ(indicator->text(), QStringLiteral("70%"));

    f.battery->setError(QStringLiteral("gone"));
    f.battery->setLevel(10);
    indicator->refresh();
    EXPECT_EQ(indicator->text(), QStringLiteral("70%"));
    EXPECT_EQ(indicator->state(), State::Discharging);
    EXPECT_EQ(dominantBatteryColour(*indicator), BatteryColors::green);
}

TEST(DesktopBatteryIndicator, ComputerWithoutBatterySaysSo)
{
    Fixture f;
    f.battery->setNoBattery(true);
    const auto indicator = f.indicator();
    EXPECT_FALSE(indicator->hasBattery());
    EXPECT_EQ(indicator->text(), QStringLiteral("No battery"));
    EXPECT_EQ(indicator->toolTip(), Battery::noBatteryMessage());
    // No alarming red 0 % on a desktop computer.
    EXPECT_FALSE(dominantBatteryColour(*indicator).isValid());

    // Without a battery service at all the indicator says the same.
    DesktopBatteryIndicator serviceless(nullptr, &f.lifecycle);
    EXPECT_EQ(serviceless.text(), QStringLiteral("No battery"));
}

TEST(DesktopBatteryIndicator, UsesTheRegisteredServices)
{
    auto battery = std::make_shared<FakeBattery>();
    battery->setLevel(42);
    auto lifecycle = std::make_shared<FakeAppLifecycle>();
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.set<Battery>(QString::fromLatin1(Battery::serviceName), battery);
    registry.set<AppLifecycle>(QString::fromLatin1(AppLifecycle::serviceName), lifecycle);
    {
        DesktopBatteryIndicator indicator;
        EXPECT_EQ(indicator.text(), QStringLiteral("42%"));
        battery->setLevel(43);
        lifecycle->setState(AppLifecycle::State::Resumed);
        EXPECT_EQ(indicator.text(), QStringLiteral("43%"));
    }
    registry.remove(QString::fromLatin1(Battery::serviceName));
    registry.remove(QString::fromLatin1(AppLifecycle::serviceName));
}

TEST(DesktopBatteryIndicator, ChargingIconGrowsOnceThenStays)
{
    Fixture f;
    f.battery->setState(State::Discharging);
    const auto indicator = f.indicator();
    EXPECT_DOUBLE_EQ(indicator->iconScale(), 1.0);

    f.battery->setState(State::Charging);
    EXPECT_LT(indicator->iconScale(), 0.85);
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->iconScale() >= 1.2 - 1e-9; }, 3000));
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(indicator->iconScale(), 1.2);

    // The same state again does not restart the animation.
    indicator->refresh();
    EXPECT_DOUBLE_EQ(indicator->iconScale(), 1.2);

    f.battery->setState(State::Full);
    EXPECT_DOUBLE_EQ(indicator->iconScale(), 1.0);
}

// Answers each level reading after the delay queued for it.
class SlowBattery final : public Battery
{
public:
    struct Answer
    {
        std::chrono::milliseconds delay;
        int level;
    };
    std::deque<Answer> answers;

    QCoro::Task<LevelReading> level() override
    {
        const Answer answer = answers.empty() ? Answer{0ms, 0} : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        co_await QCoro::sleepFor(answer.delay);
        co_return LevelReading{true, answer.level, false, {}};
    }
    int stateReads = 0;

    QCoro::Task<StateReading> state() override
    {
        ++stateReads;
        co_return StateReading{true, State::Discharging, false, {}};
    }
};

TEST(DesktopBatteryIndicator, LateReadingNeverOverwritesANewerOne)
{
    auto battery = std::make_shared<SlowBattery>();
    battery->answers = {{150ms, 15}, {0ms, 90}};
    FakeAppLifecycle lifecycle;
    DesktopBatteryIndicator indicator(battery, &lifecycle);
    EXPECT_EQ(indicator.text(), QStringLiteral("0%"));
    lifecycle.setState(AppLifecycle::State::Resumed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator.text() == QStringLiteral("90%"); }, 2000));
    // The first reading (15 %) ends later and is dropped.
    QTest::qWait(300);
    EXPECT_EQ(battery->stateReads, 2);
    EXPECT_EQ(indicator.text(), QStringLiteral("90%"));
}

TEST(DesktopBatteryIndicator, ReadingThatEndsAfterDisposalIsDropped)
{
    auto battery = std::make_shared<SlowBattery>();
    battery->answers = {{100ms, 50}};
    FakeAppLifecycle lifecycle;
    auto indicator = std::make_unique<DesktopBatteryIndicator>(battery, &lifecycle);
    indicator.reset();
    // The pending reading finishes with its indicator gone; nothing may touch it.
    QTest::qWait(250);
    EXPECT_EQ(battery->stateReads, 1);
}

} // namespace
