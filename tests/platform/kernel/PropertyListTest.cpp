/*
 * Checks PropertyList in both directions: XML parsed into a Value tree, and a Value tree written
 * out and read back as equal. Parsing, reading and serializing return an empty result on failure
 * and put a reason in the optional error string, so the failure tests require both. Files are
 * written inside a TempDir.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TempDir.h"
#include "platform/Files.h"
#include "platform/PropertyList.h"

using namespace platform;

TEST(PropertyList, ReadsEveryElementType) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//X//DTD PLIST 1.0//EN" "x.dtd">
<plist version="1.0">
<dict>
	<key>setDataViews</key>
	<dict>
		<key>0,0</key><string>duration</string>
		<key>1,2</key><string>multipleSensors</string>
	</dict>
	<key>count</key><integer>-42</integer>
	<key>big</key><integer>9000000000</integer>
	<key>ratio</key><real>0.25</real>
	<key>on</key><true/>
	<key>off</key><false/>
	<key>when</key><date>2020-09-13T12:26:40Z</date>
	<key>blob</key><data>
	aGVs
	bG8=
	</data>
	<key>list</key><array><string>a &amp; b</string><string>  </string><string/><array/></array>
</dict>
</plist>)";
    std::string error;
    auto v = PropertyList::parse(xml, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ((*v)["setDataViews"]["1,2"], Value("multipleSensors"));
    EXPECT_EQ((*v)["count"], Value(-42));
    // Nine billion does not fit in 32 bits, so integers have to be read at 64-bit width.
    EXPECT_EQ((*v)["big"], Value(9'000'000'000LL));
    EXPECT_TRUE((*v)["ratio"].isDouble());
    EXPECT_EQ((*v)["on"], Value(true));
    EXPECT_EQ((*v)["off"], Value(false));
    // Date counts seconds since the Unix epoch; the timestamp in the XML is 1,600,000,000 in UTC.
    EXPECT_EQ((*v)["when"], Value(Date{1'600'000'000}));
    // The base64 text is split over two indented lines, so whitespace inside a data element must
    // be ignored.
    EXPECT_EQ((*v)["blob"], Value(Bytes{'h', 'e', 'l', 'l', 'o'}));
    // Entities are decoded, a string of two spaces is kept untrimmed, and a self-closed string
    // element becomes an empty string rather than null.
    EXPECT_EQ((*v)["list"], Value(Array{"a & b", "  ", "", Array{}}));
}

TEST(PropertyList, WritesWhatItReadsBack) {
    // Values that are easy to lose in text: markup characters, a fraction with no exact decimal
    // form, infinity, a zero byte, empty containers, and an unsigned integer above the signed
    // 64-bit maximum.
    Value v = Dictionary{{"s", "<tag> & \"quote\""}, {"i", -7}, {"r", 1.0 / 3},  {"inf", HUGE_VAL},
                         {"b", false}, {"d", Date{1'600'000'000}}, {"raw", Bytes{0, 1, 254}},
                         {"nested", Array{Dictionary{{"k", "v"}}, Array{}}}, {"empty", Dictionary{}},
                         {"songId", std::uint64_t{17'000'000'000'000'000'001u}}};
    TempDir dir;
    std::string path = dir / "out.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, v));
    std::string error;
    auto back = PropertyList::readFile(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, v);
    EXPECT_TRUE((*back)["r"].isDouble());
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with the XML declaration.
    EXPECT_EQ(files::read(path).value().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

TEST(PropertyList, SkipsWhatAPropertyListCannotHold) {
    // A null or object entry is dropped together with its key, and a null in an array closes the
    // gap, so 2 becomes the first element.
    Value v = Dictionary{{"null", Value()}, {"obj", Value::object(std::make_shared<int>(1))}, {"kept", 1},
                         {"list", Array{Value(), 2}}};
    auto xml = PropertyList::serialize(v);
    ASSERT_TRUE(xml);
    EXPECT_EQ(PropertyList::parse(*xml).value(), Value(Dictionary{{"kept", 1}, {"list", Array{2}}}));
    std::string error;
    // At the root there is nothing left to write once the null is skipped, so the whole call
    // fails.
    EXPECT_FALSE(PropertyList::serialize(Value(), &error));
    EXPECT_FALSE(error.empty());
}

TEST(PropertyList, MalformedInputFailsWithAReason) {
    // The 2000 arrays are properly closed, so depth is the only ground for refusing this input.
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<array>";
    for (int i = 0; i < 2000; ++i) deep += "</array>";
    const std::string cases[] = {
        "",
        "<plist>",                                                      // unclosed
        "<plist version=\"1.0\"></plist>",                              // no root object
        "<plist><dict><key>a</key></dict></plist>",                     // key without value
        "<plist><dict><string>a</string></dict></plist>",               // value without key
        "<plist><integer>12x</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",       // overflows 64 bits
        "<plist><real>fast</real></plist>",
        "<plist><date>2020-13-01T00:00:00Z</date></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>@@@@</data></plist>",
        "<plist><set/></plist>",
        "<plist><string>a</string><string>b</string></plist>",        // two roots
        "<plist>" + deep + "</plist>",
    };
    for (const auto& xml : cases) {
        // Declared anew for each case, so a message left by an earlier one cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(PropertyList::parse(xml, &error)) << xml.substr(0, 60);
        EXPECT_FALSE(error.empty()) << xml.substr(0, 60);
    }
    std::string error;
    EXPECT_FALSE(PropertyList::readFile("/no/such/file.plist", &error));
    EXPECT_FALSE(error.empty());
}
