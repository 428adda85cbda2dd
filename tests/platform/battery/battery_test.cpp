#include "battery/battery_fake.h"
#include "battery/linux/battery_sysfs.h"
#include "battery/linux/battery_upower.h"
#include "battery/linux/system_battery_linux.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using State = Battery::State;
using Files = std::map<QString, QString>; // file name -> content

// A power-supply folder tree like /sys/class/power_supply.
class PowerSupplies
{
public:
    void add(const QString &device, const Files &files)
    {
        QDir(m_root.path()).mkpath(device);
        for (const auto &[name, content] : files) {
            write(device, name, content);
        }
    }
    void write(const QString &device, const QString &name, const QString &content)
    {
        QFile file(m_root.filePath(device + u'/' + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8() + '\n');
    }
    QString path() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

const Files mains{{QStringLiteral("type"), QStringLiteral("Mains")},
                  {QStringLiteral("online"), QStringLiteral("1")}};

Files battery(const QString &status, const QString &capacity)
{
    return {{QStringLiteral("type"), QStringLiteral("Battery")},
            {QStringLiteral("present"), QStringLiteral("1")},
            {QStringLiteral("status"), status},
            {QStringLiteral("capacity"), capacity}};
}

struct SysfsCase
{
    const char *label;
    std::map<QString, Files> devices;
    bool noBattery;
    int level;
    State state;
};

class SysfsBatteryTest : public ::testing::TestWithParam<SysfsCase>
{};

TEST_P(SysfsBatteryTest, ReadsLevelAndState)
{
    const SysfsCase &c = GetParam();
    PowerSupplies supplies;
    for (const auto &[device, files] : c.devices) {
        supplies.add(device, files);
    }
    SysfsBattery sysfs(supplies.path());
    const Battery::LevelReading level = QCoro::waitFor(sysfs.level());
    const Battery::StateReading state = QCoro::waitFor(sysfs.state());
    EXPECT_EQ(level.noBattery, c.noBattery);
    EXPECT_EQ(state.noBattery, c.noBattery);
    EXPECT_EQ(level.ok, !c.noBattery);
    if (c.noBattery) {
        EXPECT_EQ(level.error, Battery::noBatteryMessage());
        return;
    }
    EXPECT_EQ(level.percent, c.level);
    EXPECT_EQ(state.state, c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Battery, SysfsBatteryTest,
    ::testing::Values(
        SysfsCase{"NothingAtAll", {}, true, 0, State::Unknown},
        SysfsCase{"DesktopOnMains", {{QStringLiteral("AC"), mains}}, true, 0, State::Unknown},
        SysfsCase{"OnlyAMouseBattery",
                  {{QStringLiteral("hid-mouse-battery"),
                    [] {
                        Files f = battery(QStringLiteral("Discharging"), QStringLiteral("40"));
                        f[QStringLiteral("scope")] = QStringLiteral("Device");
                        return f;
                    }()}},
                  true,
                  0,
                  State::Unknown},
        SysfsCase{"Discharging",
                  {{QStringLiteral("AC"), mains},
                   {QStringLiteral("BAT0"),
                    battery(QStringLiteral("Discharging"), QStringLiteral("57"))}},
                  false,
                  57,
                  State::Discharging},
        SysfsCase{"PluggedInNotCharging",
                  {{QStringLiteral("BAT0"),
                    battery(QStringLiteral("Not charging"), QStringLiteral("80"))}},
                  false,
                  80,
                  State::ConnectedNotCharging},
        SysfsCase{
            "Full",
            {{QStringLiteral("BAT0"), battery(QStringLiteral("Full"), QStringLiteral("100"))}},
            false,
            100,
            State::Full},
        SysfsCase{"TwoBatteriesAddTheirEnergy",
                  {{QStringLiteral("BAT0"),
                    {{QStringLiteral("type"), QStringLiteral("Battery")},
                     {QStringLiteral("status"), QStringLiteral("Charging")},
                     {QStringLiteral("capacity"), QStringLiteral("50")},
                     {QStringLiteral("energy_now"), QStringLiteral("30000000")},
                     {QStringLiteral("energy_full"), QStringLiteral("60000000")}}},
                   {QStringLiteral("BAT1"),
                    {{QStringLiteral("type"), QStringLiteral("Battery")},
                     {QStringLiteral("status"), QStringLiteral("Full")},
                     {QStringLiteral("capacity"), QStringLiteral("25")},
                     {QStringLiteral("energy_now"), QStringLiteral("10000000")},
                     {QStringLiteral("energy_full"), QStringLiteral("40000000")}}}},
                  false,
                  40,
                  State::Charging},
        SysfsCase{"ChargeWithoutCapacity",
                  {{QStringLiteral("BAT0"),
                    {{QStringLiteral("type"), QStringLiteral("Battery")},
                     {QStringLiteral("status"), QStringLiteral("Unknown")},
                     {QStringLiteral("charge_now"), QStringLiteral("1500")},
                     {QStringLiteral("charge_full"), QStringLiteral("2000")}}}},
                  false,
                  75,
                  State::Unknown}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SysfsBattery, ReportsOnlyChangesOfTheState)
{
    PowerSupplies supplies;
    supplies.add(QStringLiteral("BAT0"),
                 battery(QStringLiteral("Discharging"), QStringLiteral("50")));
    SysfsBattery sysfs(supplies.path(), std::chrono::hours(1));
    QSignalSpy changes(&sysfs, &Battery::stateChanged);
    sysfs.poll();
    supplies.write(QStringLiteral("BAT0"), QStringLiteral("capacity"), QStringLiteral("49"));
    sysfs.poll();
    EXPECT_EQ(changes.count(), 0) << "neither the first look nor a level change is a change";
    supplies.write(QStringLiteral("BAT0"), QStringLiteral("status"), QStringLiteral("Charging"));
    sysfs.poll();
    sysfs.poll();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<State>(), State::Charging);
}

TEST(UPowerBattery, MapsDeviceStates)
{
    const std::pair<uint, State> table[] = {
        {0, State::Unknown},     {1, State::Charging}, {2, State::Discharging},
        {3, State::Discharging}, {4, State::Full},     {5, State::ConnectedNotCharging},
        {6, State::Discharging}, {99, State::Unknown},
    };
    for (const auto &[upower, expected] : table) {
        EXPECT_EQ(UPowerBattery::stateFromUPower(upower), expected) << "UPower state " << upower;
    }
}

// The computer's battery answers as the source it finds answers: UPower when the system bus
// offers it, else the kernel's files. Two readings asked at once share the one look at the bus.
TEST(SystemBattery, AnswersAsTheSourceItFinds)
{
    const std::shared_ptr<Battery> system = createSystemBattery();
    QCoro::Task<Battery::LevelReading> levelTask = system->level();
    QCoro::Task<Battery::StateReading> stateTask = system->state();
    const Battery::LevelReading level = QCoro::waitFor(std::move(levelTask));
    const Battery::StateReading state = QCoro::waitFor(std::move(stateTask));

    std::unique_ptr<Battery> source;
    if (UPowerBattery::isAvailable(QDBusConnection::systemBus())) {
        source = std::make_unique<UPowerBattery>();
    } else {
        source = std::make_unique<SysfsBattery>();
    }
    const Battery::LevelReading expectedLevel = QCoro::waitFor(source->level());
    const Battery::StateReading expectedState = QCoro::waitFor(source->state());
    EXPECT_EQ(level.ok, expectedLevel.ok);
    EXPECT_EQ(level.noBattery, expectedLevel.noBattery);
    EXPECT_EQ(level.error, expectedLevel.error);
    EXPECT_NEAR(level.percent, expectedLevel.percent, 1); // a battery in use may move on
    EXPECT_EQ(state.ok, expectedState.ok);
    EXPECT_EQ(state.noBattery, expectedState.noBattery);
    EXPECT_EQ(state.error, expectedState.error);
}

// The battery keeps the source it chose: readings make no second source, and the source's
// state changes reach the battery's listeners after those readings too.
TEST(SystemBattery, KeepsItsSourceAndPassesOnItsChanges)
{
    int made = 0;
    std::weak_ptr<FakeBattery> madeSource;
    const std::shared_ptr<Battery> battery =
        createSystemBattery([] { return false; },
                            [&](bool hasUpower) -> std::shared_ptr<Battery> {
                                EXPECT_FALSE(hasUpower);
                                ++made;
                                auto source = std::make_shared<FakeBattery>();
                                source->setLevel(42);
                                madeSource = source;
                                return source;
                            });
    EXPECT_EQ(QCoro::waitFor(battery->level()).percent, 42);
    EXPECT_EQ(QCoro::waitFor(battery->state()).state, Battery::State::Full);
    EXPECT_EQ(QCoro::waitFor(battery->level()).percent, 42);
    EXPECT_EQ(made, 1);

    const std::shared_ptr<FakeBattery> source = madeSource.lock();
    ASSERT_TRUE(source) << "the battery let its source go";
    QSignalSpy changes(battery.get(), &Battery::stateChanged);
    source->setState(Battery::State::Charging);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<Battery::State>(), Battery::State::Charging);
}

} // namespace
