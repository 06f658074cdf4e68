// Helpers: e-mail check, byte counts, web-address texts, digests, identifiers, ages.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "framework/common/KVHelper.h"
#include "framework/records/KVUser.h"
#include "platform/Device.h"
#include "platform/UserDefaults.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

// Checks KVHelper's static functions for text, digests, identifiers, ages, lists, device and paths
// against expected values, several through tables of input and answer. Some of these functions
// take part of their input from process-wide state: the bundle info, the standard UserDefaults,
// the main loop's clock and the current Device. A test that needs such state sets it first and
// then calls the helper, and the device test clears its model again at the end. localDate supplies
// the calendar days for the age test.
class HelperTest : public testsupport::FrameworkTest {};

TEST_F(HelperTest, EmailCheck) {
    // The rows bracket the length of the last label: one letter fails, two ("io") pass, 63 pass
    // and 64 fail. The other refusals break one rule at a time: a digit or nothing in that label,
    // no dot, a missing or second @, a blank inside or at the end, nothing before the @.
    const std::pair<const char*, bool> cases[] = {
        {"first.last-name_x%y+z@mail.example-host.co.uk", true},
        {"a@b.io", true},
        {"rider@example.info", true},       // five letters
        {"rider@example.museum", true},     // six letters
        {"rider@example.photography", true},
        {"rider@example.abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk", true},   // 63
        {"rider@example.abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl", false},  // 64
        {"rider@example.c", false},         // one letter
        {"rider@example.c0m", false},       // digit in the last label
        {"rider@example.", false},
        {"rider@.com", false},              // nothing before the last dot
        {"rider@com", false},
        {"rider example@mail.com", false},
        {"rider@mail.com ", false},
        {"ridermail.com", false},
        {"a@b@c.com", false},
        {"@mail.com", false},
        {"", false},
    };
    // The quotes in the message make a trailing blank or an empty text visible when a row fails.
    for (const auto& [text, valid] : cases) EXPECT_EQ(KVHelper::isEmailValid(text), valid) << '"' << text << '"';
}

TEST_F(HelperTest, ByteCountTexts) {
    // Units step by 1024, and the number of decimals depends on the unit: none for B and KB, one
    // for MB and GB, two for TB. 1572864 is 1.5 times 1048576, hence "1.5 MB". TB is the largest
    // unit, so 2 to the power of 50 reads "1024.00 TB".
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 B"},           {1023, "1023 B"},     {1024, "1 KB"},          {1572864, "1.5 MB"},
        {1073741824, "1.0 GB"}, {2199023255552, "2.00 TB"}, {1125899906842624, "1024.00 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(KVHelper::stringForNumberOfBytes(bytes), text) << bytes;
}

TEST_F(HelperTest, WebAddressTexts) {
    // Both values must be in place before the calls below, which turn their dots into underscores:
    // "x.y.z" gives "x_y_z", also where {app_key} stands.
    KVHelper::setBundleInfo("x.y.z", "3.1.2");
    EXPECT_EQ(KVHelper::processRemoteUrls("a/{platform}/{app_key}"), "a/iphone/x_y_z");
    // Every occurrence of a placeholder is replaced, not just the first.
    EXPECT_EQ(KVHelper::processRemoteUrls("{platform}{platform}"), "iphoneiphone");
    EXPECT_EQ(KVHelper::bundleIdentifierInWebsiteFormat(), "x_y_z");
    EXPECT_EQ(KVHelper::appVersionInWebsiteFormat(), "3_1_2");
    // Letters and the marks - . _ ~ pass unchanged. A blank becomes %20, not +, and é is escaped
    // byte by byte as its UTF-8 pair C3 A9.
    EXPECT_EQ(KVHelper::urlencode("a b&c=d/é!*'();:@+$,?%#[]-._~"),
              "a%20b%26c%3Dd%2F%C3%A9%21%2A%27%28%29%3B%3A%40%2B%24%2C%3F%25%23%5B%5D-._~");
}

TEST_F(HelperTest, Sha1DigestsEveryUtf8Byte) {
    EXPECT_EQ(KVHelper::sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(KVHelper::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Five characters but seven bytes, since ü and ß take two each in UTF-8; a digest over
    // characters or another encoding would differ.
    EXPECT_EQ(KVHelper::sha1("Grüße"), "f649751d6e1bb46f8c86a8e0300237c33df07074");
}

TEST_F(HelperTest, InstallationIdentifierIsMadeOnceAndKept) {
    const std::string id = KVHelper::uniqueIdentifier();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
    EXPECT_EQ(KVHelper::uniqueIdentifier(), id);
    auto& defaults = platform::UserDefaults::standard();
    defaults.reload();  // as after a restart
    EXPECT_EQ(KVHelper::uniqueIdentifier(), id);
    // The key must match the one the helper stores under. A new value afterwards also shows that
    // the helper asks the defaults on each call and holds no copy of its own.
    defaults.remove("uniqueIdentifierForThisAppInstall");  // another installation
    EXPECT_NE(KVHelper::uniqueIdentifier(), id);
}

// Makes a date at noon local time, so that a daylight-saving shift of an hour cannot move it to a
// neighbouring day. std::tm counts years from 1900 and months from 0; tm_isdst = -1 lets mktime
// work out whether summer time applies.
platform::Date localDate(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return platform::Date{static_cast<double>(std::mktime(&tm))};
}

TEST_F(HelperTest, AgeCountsWholeYears) {
    const platform::Date today = localDate(2026, 6, 15);
    // 2026 - 1996 is 30, less one because 16 June has not come yet on 15 June.
    EXPECT_EQ(KVHelper::ageOnDate(localDate(1996, 6, 16), today), 29);  // birthday tomorrow
    EXPECT_EQ(KVHelper::ageOnDate(localDate(1996, 6, 15), today), 30);
    // The month decides before the day: 1 July is still ahead although 1 is less than 15, and 31
    // May below is past although 31 is more than 15.
    EXPECT_EQ(KVHelper::ageOnDate(localDate(1996, 7, 1), today), 29);
    EXPECT_EQ(KVHelper::ageOnDate(localDate(1996, 5, 31), today), 30);
    // The loop's clock takes milliseconds while Date holds seconds, hence the factor 1000.
    platform::MainLoop::main().reset(static_cast<std::int64_t>(today.secondsSince1970) * 1000);
    EXPECT_EQ(KVHelper::age(localDate(1996, 6, 16)), 29);  // today from the main loop's clock
}

TEST_F(HelperTest, StringListsCompare) {
    const std::vector<std::string> a{"x", "y"}, b{"x", "y"}, c{"x"}, empty1, empty2;
    EXPECT_TRUE(KVHelper::isSameStringArrayArray(&a, &a));
    EXPECT_TRUE(KVHelper::isSameStringArrayArray(&a, &b));
    // c is a prefix of a, so the lengths must be compared as well as the items.
    EXPECT_FALSE(KVHelper::isSameStringArrayArray(&a, &c));
    EXPECT_TRUE(KVHelper::isSameStringArrayArray(&empty1, &empty2));
    // A null list equals only another null; an empty list is not the same as none.
    EXPECT_FALSE(KVHelper::isSameStringArrayArray(&empty1, nullptr));
    EXPECT_TRUE(KVHelper::isSameStringArrayArray(nullptr, nullptr));
}

TEST_F(HelperTest, ListSortedByOneKey) {
    // The keys mix whole numbers with a fraction. Ascending they are 1, 2.5, 3, so the ids read b,
    // c, a; descending is the exact reverse.
    const platform::Array items{platform::Dictionary{{"n", 3}, {"id", "a"}}, platform::Dictionary{{"n", 1}, {"id", "b"}},
                                platform::Dictionary{{"n", 2.5}, {"id", "c"}}};
    auto up = KVHelper::sortedArrayWithArrayPropertyKeyAscending(items, "n", true);
    auto down = KVHelper::sortedArrayWithArrayPropertyKeyAscending(items, "n", false);
    std::string upIds, downIds;
    for (const auto& v : up) upIds += v["id"].toString();
    for (const auto& v : down) downIds += v["id"].toString();
    EXPECT_EQ(upIds, "bca");
    EXPECT_EQ(downIds, "acb");
}

TEST_F(HelperTest, SystemDescriptionEndsWithAccountFields) {
    auto ends = [](const std::string& s, const std::string& tail) {
        // The size is tested first because the unsigned subtraction would wrap round for a text
        // shorter than the tail.
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Both %lld places are to be filled with the user's global id.
    const std::string link = "https://portal/user/%lld/profile?u=%lld";
    EXPECT_TRUE(ends(KVHelper::systemInfoStringWithAppNameUserUserProfileLinkStringFormat("Ride", nullptr, link),
                     "n/a / FB null / (null) / "));
    // A fresh user counts as not logged in until setIsLocal(false), so no link is built for it.
    auto user = std::make_shared<KVUser>();
    EXPECT_TRUE(ends(KVHelper::systemInfoStringWithAppNameUserUserProfileLinkStringFormat("Ride", user, link),
                     "FB no / not logged in / "));
    user->setIsLocal(false);
    user->setIsFacebookUser(true);
    user->setGlobalId(4711);
    const std::string text = KVHelper::systemInfoStringWithAppNameUserUserProfileLinkStringFormat("Ride", user, link);
    EXPECT_TRUE(ends(text, "FB yes / https://portal/user/4711/profile?u=4711 / ")) << text;
    EXPECT_EQ(text.rfind("Ride v", 0), 0u);
}

TEST_F(HelperTest, SlowDeviceIsOnlyTheFirstPhoneModel) {
    auto& device = platform::Device::current();
    device.setModelIdentifier("iPhone1,2");
    EXPECT_TRUE(KVHelper::runningOnSlowDevice());
    EXPECT_NE(KVHelper::systemInfoStringWithAppNameUserUserProfileLinkStringFormat("Ride", nullptr, "").find(
                  " / iPhone1,2 ("),
              std::string::npos);
    device.setModelIdentifier("iPhone4,1");
    EXPECT_FALSE(KVHelper::runningOnSlowDevice());
    // Device::current() outlives this test, so the model set here is taken back.
    device.setModelIdentifier(std::nullopt);
}

TEST_F(HelperTest, CallStackLabelIsEmptyBeyondTheStack) {
    // A position past the end of the stack gives an empty text, not a failure.
    EXPECT_EQ(KVHelper::classNameInCallStackOnPosition(10000), "");
    EXPECT_FALSE(KVHelper::classNameInCallStackOnPosition(0).empty());
}

TEST_F(HelperTest, ImageFolderLivesInTheDocuments) {
    EXPECT_EQ(KVHelper::getImagePathForFileName("p.jpg"), KVHelper::getDocumentDirectoryPath() + "/images/p.jpg");
    const std::string a = KVHelper::pathForTemporaryFileWithPrefix("upload");
    // The same prefix must give another path on each call, so two uploads do not share one file.
    EXPECT_NE(a, KVHelper::pathForTemporaryFileWithPrefix("upload"));
    EXPECT_NE(a.find("/upload-"), std::string::npos);
}

}  // namespace
