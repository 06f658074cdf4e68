/*
 * Checks that a locale takes its language, country, units and number separators from the
 * identifier alone, and that a device tells observers of a battery change only when the value
 * differs. The locale cases are rows of one table. The device test works on the object that
 * Device::current() hands out, so it puts the model and battery back when done.
 */
#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/Locale.h"
#include "platform/NotificationCenter.h"

using namespace platform;

TEST(Locale, PartsOfTheIdentifier) {
    struct Case {
        const char* id;
        const char* language;
        const char* country;
        bool metric;
        const char* decimal;
        const char* grouping;
    } cases[] = {
        {"de_DE", "de", "DE", true, ",", "."},     {"en-US", "en", "US", false, ".", ","},
        {"en_GB", "en", "GB", true, ".", ","},     {"fr_FR", "fr", "FR", true, ",", "\xC2\xA0"},
        {"de_CH", "de", "CH", true, ".", "'"},     {"zh_Hans_CN", "zh", "CN", true, ".", ","},
        {"ja", "ja", "", true, ".", ","},          {"my_MM", "my", "MM", false, ".", ","},
    };
    for (const auto& c : cases) {
        Locale l(c.id);
        EXPECT_EQ(l.languageCode(), c.language) << c.id;
        // A script part is passed over (zh_Hans_CN gives CN), and an identifier without a country
        // gives empty text.
        EXPECT_EQ(l.countryCode(), c.country) << c.id;
        EXPECT_EQ(l.usesMetricSystem(), c.metric) << c.id;
        EXPECT_EQ(l.decimalSeparator(), c.decimal) << c.id;
        EXPECT_EQ(l.groupingSeparator(), c.grouping) << c.id;
    }
}

TEST(Device, ModelCanStandInForAPhoneAndBatteryChangesAreAnnounced) {
    Device& d = Device::current();
    EXPECT_FALSE(d.modelIdentifier().empty());
    d.setModelIdentifier("Phone3,1");
    EXPECT_EQ(d.modelIdentifier(), "Phone3,1");
    d.setModelIdentifier(std::nullopt);
    EXPECT_NE(d.modelIdentifier(), "Phone3,1");
    EXPECT_EQ(d.systemName(), "Linux");

    int level = 0, state = 0;
    ObserverBag bag;
    // The bag is declared after the counters, so it is destroyed before the integers its callbacks
    // refer to.
    NotificationCenter::defaultCenter().observe(bag, Device::batteryLevelDidChange, &d, [&](const Notification&) { ++level; });
    NotificationCenter::defaultCenter().observe(bag, Device::batteryStateDidChange, &d, [&](const Notification&) { ++state; });
    d.setBattery(0.5f, Device::BatteryState::Unplugged);
    d.setBattery(0.5f, Device::BatteryState::Charging);
    // 1.7 is cut to 1.0. Level changes on the first and third calls, state on the first and
    // second, so each counter ends at 2.
    d.setBattery(1.7f, Device::BatteryState::Charging);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(state, 2);
    EXPECT_FLOAT_EQ(d.batteryLevel(), 1.0f);
    d.setBattery(-1, Device::BatteryState::Unknown);
}
