// Battery scripts for tests and headless runs, and the machine's battery through sysfs.
#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/power/BatterySources.h"
#include "support/AudioTestEnvironment.h"

using namespace platform;

namespace {

using State = Device::BatteryState;

// The percentage is divided as a double and only then narrowed to float, so step(60, 15) holds the
// float nearest 0.15. The tables compare whole steps with EXPECT_EQ, which asks the parser for
// exactly this float, with no tolerance.
BatteryStep step(double at, double percent, State s = State::Unplugged) { return {at, float(percent / 100.0), s}; }

}  // namespace

// Two forms give the same kind of steps. Inline, levels stand before the @ and the seconds between
// them after it, so "100,15,5@60" falls due at 0, 60 and 120; a + after a level means charging. In
// the longer form each line has a time, a level and perhaps a state, and the steps come out sorted
// by time: the line for 10 is written after the one for 30 and still precedes it.
TEST(BatteryScript, InlineAndFileForms) {
    struct Case {
        const char* text;
        std::vector<BatteryStep> steps;
    } cases[] = {
        {"100,15,5@60", {step(0, 100), step(60, 15), step(120, 5)}},
        {" 20 , 19+ @ 0.5 ", {step(0, 20), step(0.5, 19, State::Charging)}},
        {"# a discharge\n0 100\n30 15 unplugged\n10 50 # after ten seconds\n90 40 charging\n120 100 full\n",
         {step(0, 100), step(10, 50), step(30, 15), step(90, 40, State::Charging), step(120, 100, State::Full)}},
        {"5 0 unknown", {step(5, 0, State::Unknown)}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto steps = parseBatteryScript(c.text, &error);
        ASSERT_TRUE(steps) << c.text << ": " << error;
        EXPECT_EQ(*steps, c.steps) << c.text;
    }
}

// Each reason is only a fragment that the message must contain. In "1,2,3@2e307" the last step
// falls at 4e307 seconds, still a finite double, so the refusal has to come from the limit of a
// year; 40000000 seconds is also beyond the 31536000 of a 365-day year.
TEST(BatteryScript, MalformedScriptsAreRefusedWithTheirReason) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"100,15@0", "above 0"},          {"100,15@-3", "above 0"},
        {"100,abc@60", "\"abc\""},        {"100,101@60", "\"101\""},
        {"@60", "no levels"},                  {"100,15@x", "above 0"},
        {"0 100\n10\n", "line 2"},        {"0 100 sideways", "\"sideways\""},
        {"-5 100", "line 1"},             {"10 50 full extra", "line 1"},
        {"# nothing\n\n", "no steps"},    {"nan 50", "line 1"},
        {"1,2,3@2e307", "longer than a year"}, {"40000000 50", "line 1"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseBatteryScript(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(loadBatteryScript("/no/such/battery-file", &error));
    EXPECT_NE(error.find("neither a file"), std::string::npos) << error;
}

TEST(BatteryScript, PlaysIntoTheDeviceOnTheClock) {
    testsupport::AudioWorld world;  // the virtual clock
    const std::string file = world.root() + "/battery.txt";
    soundfixtures::writeText(file, "0 80\n60 16\n120 15\n180 30 charging\n");
    auto steps = loadBatteryScript(file);
    ASSERT_TRUE(steps);
    std::vector<int> levels;
    ObserverBag bag;
    NotificationCenter::defaultCenter().observe(bag, Device::batteryLevelDidChange, &Device::current(), [&](const Notification&) {
        // Rounded to whole percent, because a float such as 0.16f times 100 need not be exactly
        // 16.
        levels.push_back(int(std::lround(Device::current().batteryLevel() * 100)));
    });
    ScriptedBattery battery(*steps);
    battery.start();
    EXPECT_EQ(levels, (std::vector<int>{80}));  // due now: at once
    // The step due at exactly 120 is still played, so both 16 and 15 arrive in this one advance.
    MainLoop::main().advance(120);
    EXPECT_EQ(levels, (std::vector<int>{80, 16, 15}));
    battery.stop();
    // This takes the clock to 220, past the charging step at 180. No fourth level and no change of
    // state may follow, since stop() dropped what was left of the script.
    MainLoop::main().advance(100);
    EXPECT_EQ(levels.size(), 3u);
    EXPECT_EQ(Device::current().batteryState(), State::Unplugged);
}

TEST(SysfsBattery, ReadsTheFirstBatteryAndItsState) {
    testsupport::AudioWorld world;
    const std::string root = world.root() + "/power_supply";
    soundfixtures::writeText(root + "/AC/type", "Mains\n");
    // The folder holds only a mains supply here, so the type file decides and not the mere
    // presence of an entry.
    SysfsBattery none(root);
    EXPECT_FALSE(none.present());
    EXPECT_FALSE(none.read());

    soundfixtures::writeText(root + "/BAT0/type", "Battery\n");
    soundfixtures::writeText(root + "/BAT0/capacity", "47\n");
    soundfixtures::writeText(root + "/BAT0/status", "Discharging\n");
    SysfsBattery battery(root);
    ASSERT_TRUE(battery.present());
    struct Case {
        const char* status;
        State state;
    } cases[] = {{"Discharging", State::Unplugged}, {"Not charging", State::Unplugged}, {"Charging", State::Charging},
                 {"Full", State::Full},             {"Unknown", State::Unknown}};
    for (const auto& c : cases) {
        // The file is rewritten under the same object, so read() must go to the file each time and
        // keep nothing from the call before.
        soundfixtures::writeText(root + "/BAT0/status", std::string(c.status) + "\n");
        auto r = battery.read();
        ASSERT_TRUE(r);
        EXPECT_FLOAT_EQ(r->first, 0.47f);
        EXPECT_EQ(r->second, c.state) << c.status;
    }
    // Older drivers: charge now over charge when full.
    std::filesystem::remove(root + "/BAT0/capacity");
    soundfixtures::writeText(root + "/BAT0/charge_now", "2500000\n");
    soundfixtures::writeText(root + "/BAT0/charge_full", "5000000\n");
    // With capacity removed the level is 2500000 / 5000000 = 0.5.
    EXPECT_FLOAT_EQ(battery.read()->first, 0.5f);

    battery.start();  // at once, then every minute
    EXPECT_FLOAT_EQ(Device::current().batteryLevel(), 0.5f);
    soundfixtures::writeText(root + "/BAT0/charge_now", "1000000\n");
    // One poll interval on the virtual clock brings the new reading, 1000000 / 5000000 = 0.2.
    MainLoop::main().advance(SysfsBattery::kPollInterval);
    EXPECT_FLOAT_EQ(Device::current().batteryLevel(), 0.2f);
    battery.stop();
}
