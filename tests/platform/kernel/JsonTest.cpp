/*
 * Checks that JSON text and Base64 survive a round trip through the program's values, and that bad
 * input fails without a result. Dates and bytes have no JSON type of their own, so there is a
 * plain form, which loses the type, and a tagged form, which restores it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/Base64.h"
#include "platform/Json.h"

using namespace platform;

TEST(Json, ParsesIntoValuesAndBack) {
    auto v = json::parse(R"({"id": 12, "speed": 4.5, "ok": true, "name": "x\u00e9", "none": null,
                            "list": [1, "two", {"three": 3}], "big": 18446744073709551615})");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["id"], Value(12));
    EXPECT_TRUE((*v)["id"].isInt());
    EXPECT_EQ((*v)["speed"].toDouble(), 4.5);
    EXPECT_TRUE((*v)["none"].isNull());
    EXPECT_EQ((*v)["none"].toString(), "");  // web answers: null reads as empty text
    EXPECT_EQ((*v)["name"].toString(), "x\xc3\xa9");
    EXPECT_EQ((*v)["list"].at(2)["three"].toInt(), 3);
    EXPECT_EQ((*v)["big"].toUInt(), 18446744073709551615u);  // beyond int64: every bit kept
    auto back = json::parse(json::dump(*v));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *v);
}

TEST(Json, MalformedOrTooDeepInputFailsWithAReason) {
    // The last entry opens 100000 arrays, enough to exhaust the stack of a recursive parser that
    // has no depth limit.
    for (std::string bad : std::vector<std::string>{"", "{", "[1,]", "{\"a\" 1}", "nul", std::string(100000, '[')}) {
        std::string error;
        EXPECT_FALSE(json::parse(bad, &error)) << bad.substr(0, 10);
        EXPECT_FALSE(error.empty());
    }
    // The brackets balance, so the text is well formed and only its depth can be the reason for
    // refusal.
    std::string deep = std::string(1000, '[') + std::string(1000, ']');
    std::string error;
    EXPECT_FALSE(json::parse(deep, &error));
    EXPECT_NE(error.find("deep"), std::string::npos);
}

TEST(Json, DatesAndBytesPlainOrTagged) {
    Value v = Dictionary{{"when", Date{12.5}}, {"raw", Bytes{'h', 'i'}}, {"nan", std::nan("")}};
    // NaN has no JSON form and becomes null; the two bytes of "hi" become the Base64 text aGk=.
    EXPECT_EQ(json::toJson(v).dump(), R"({"nan":null,"raw":"aGk=","when":12.5})");
    Value back = json::fromTaggedJson(json::toTaggedJson(v));
    EXPECT_EQ(back["when"], Value(Date{12.5}));
    EXPECT_EQ(back["raw"], Value(Bytes{'h', 'i'}));
}

TEST(Base64, EncodesDecodesAndRejects) {
    struct Case {
        std::string plain, coded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\x10", 3), "/wAQ"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64::encode(c.plain), c.coded);
        EXPECT_EQ(base64::decode(c.coded).value_or("?"), c.plain);
    }
    std::string long_(100, 'x');
    // 100 bytes give 136 characters, broken into lines of 76 and 60, so the first line break
    // stands at index 76.
    std::string wrapped = base64::encode(long_, true);
    EXPECT_EQ(wrapped.find("\r\n"), 76u);
    EXPECT_EQ(base64::decode(wrapped).value_or(""), long_);
    for (std::string bad : {"Zg=a", "Z", "Zm9v!", "Zg==="}) EXPECT_FALSE(base64::decode(bad)) << bad;
}
