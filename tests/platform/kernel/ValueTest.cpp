/*
 * Pins down how Value stores, converts, compares and shares its contents. The lenient readers,
 * such as toInt, convert between types and take a fallback, while the strict ones, such as asInt,
 * give a null pointer on a type mismatch. Lookups answer a null Value on a miss, so they can be
 * chained without checks. Shared objects are held by reference count and come back under the exact
 * type they went in with. The date test sets the main loop's clock, which Date::now reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "platform/MainLoop.h"
#include "platform/Value.h"

using namespace platform;

// An unsigned 7 fits the signed range and therefore reports Int, not an unsigned type.
TEST(Value, HoldsEachTypeAndReportsIt) {
    struct Case {
        Value v;
        Value::Type t;
    } cases[] = {
        {Value(), Value::Type::Null},
        {Value(true), Value::Type::Bool},
        {Value(42), Value::Type::Int},
        {Value(std::uint64_t{7}), Value::Type::Int},
        {Value(2.5), Value::Type::Double},
        {Value("text"), Value::Type::String},
        {Value(Date{12.5}), Value::Type::Date},
        {Value(Bytes{1, 2}), Value::Type::Bytes},
        {Value(Array{1, "a"}), Value::Type::Array},
        {Value(Dictionary{{"k", 1}}), Value::Type::Dictionary},
        {Value::object(std::make_shared<int>(3)), Value::Type::Object},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.type(), c.t) << static_cast<int>(c.t);
    // An empty shared pointer becomes Null, so an Object made this way never holds nothing.
    EXPECT_TRUE(Value::object(std::shared_ptr<int>()).isNull());
}

// Fractions are cut towards zero, so -2.75 reads as -2. Text gives the number it starts with,
// after leading spaces: "3.9" is 3 or 3.9, while "YES" holds no number and gives 0.
TEST(Value, LenientReadersConvertLikeThePhone) {
    struct Case {
        Value v;
        bool b;
        std::int64_t i;
        double d;
        std::string s;
    } cases[] = {
        {Value(), false, 0, 0, ""},
        {Value(true), true, 1, 1, "1"},
        {Value(-3), true, -3, -3, "-3"},
        {Value(2.75), true, 2, 2.75, "2.75"},
        {Value(-2.75), true, -2, -2.75, "-2.75"},
        {Value(0.1), true, 0, 0.1, "0.1"},
        {Value("  42"), true, 42, 42, "  42"},
        {Value("3.9"), true, 3, 3.9, "3.9"},
        {Value("1e3"), true, 1000, 1000, "1e3"},
        {Value("-17abc"), false, -17, -17, "-17abc"},  // "-1..." : first digit after sign is 1
        {Value("YES"), true, 0, 0, "YES"},
        {Value("true"), true, 0, 0, "true"},
        {Value("no"), false, 0, 0, "no"},
        {Value("0"), false, 0, 0, "0"},
        {Value("007"), true, 7, 7, "007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(c.v.toInt(), c.i);
        EXPECT_DOUBLE_EQ(c.v.toDouble(), c.d);
        EXPECT_EQ(c.v.toString(), c.s);
    }
    // "-17abc" reads as true: the phone skips the sign and finds a 1.
    EXPECT_TRUE(Value("-17abc").toBool());
    EXPECT_FALSE(Value("no").toBool());
    EXPECT_TRUE(Value("y").toBool());
    EXPECT_FALSE(Value("0.0").toBool());
}

TEST(Value, FallbacksApplyOnlyWhenNothingReadable) {
    // The fallback answers for null, for text without a number and for a container asked for its
    // text.
    EXPECT_EQ(Value().toInt(-1), -1);
    EXPECT_EQ(Value("abc").toInt(-1), -1);
    EXPECT_EQ(Value("").toDouble(7.5), 7.5);
    EXPECT_TRUE(Value().toBool(true));
    EXPECT_EQ(Value(Array{}).toString("none"), "none");
    EXPECT_EQ(Value("0").toInt(-1), 0);  // a real zero is no miss
    // 1e30 is far above the 64-bit limit of about 9.2e18. Casting it directly would be undefined
    // behaviour, so the reader stops at the maximum.
    EXPECT_EQ(Value(1e30).toInt(), std::numeric_limits<std::int64_t>::max());
    // NaN has no integer value either and reads as 0.
    EXPECT_EQ(Value(std::nan("")).toInt(), 0);
}

TEST(Value, EqualityComparesDeeplyAndNumbersByValue) {
    Value a = Dictionary{{"list", Array{1, 2.5, "x"}}, {"when", Date{10}}};
    Value b = Dictionary{{"list", Array{1, 2.5, "x"}}, {"when", Date{10}}};
    EXPECT_EQ(a, b);
    b.set("when", Date{11});
    EXPECT_NE(a, b);
    // Int and Double compare by number, but text and booleans are not converted: "1" and true
    // differ from 1, even though toInt reads both as 1.
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(1.5));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(true), Value(1));
    EXPECT_EQ(Value(), Value(nullptr));
    // Objects compare by identity, not content: two separate ints holding 5 are unequal.
    auto p = std::make_shared<int>(5);
    EXPECT_EQ(Value::object(p), Value::object(p));
    EXPECT_NE(Value::object(p), Value::object(std::make_shared<int>(5)));
}

TEST(Value, LookupsOnMissingOrWrongTypesReadAsNull) {
    Value d = Dictionary{{"a", Dictionary{{"b", 5}}}, {"list", Array{"x", "y"}}};
    EXPECT_EQ(d["a"]["b"].toInt(), 5);
    // The missing key yields a Null, which can be indexed again and yields Null once more.
    EXPECT_TRUE(d["missing"]["deeper"].isNull());
    EXPECT_TRUE(d["list"]["a"].isNull());
    EXPECT_TRUE(Value(3)["a"].isNull());
    EXPECT_TRUE(d.contains("a"));
    // contains looks at the top level; "b" sits inside "a".
    EXPECT_FALSE(d.contains("b"));
    EXPECT_EQ(d["list"].at(1).toString(), "y");
    EXPECT_TRUE(d["list"].at(2).isNull());
    EXPECT_EQ(d["list"].size(), 2u);
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(Value(5).size(), 0u);
}

TEST(Value, BuildersAndStrictAccessors) {
    Value v;
    // set turns a Null into a dictionary, and append below turns one into an array. Both return
    // something to chain on.
    v.set("n", 1).set("s", "t");
    ASSERT_TRUE(v.isDictionary());
    ASSERT_NE(v["n"].asInt(), nullptr);
    EXPECT_EQ(*v["n"].asInt(), 1);
    EXPECT_EQ(v["n"].asDouble(), nullptr);
    Value list;
    list.append(1).append("two");
    EXPECT_EQ(list, Value(Array{1, "two"}));
}

TEST(Value, SharedObjectsComeBackOnlyAsTheirOwnType) {
    struct Ride {
        int id;
    };
    auto ride = std::make_shared<Ride>(Ride{9});
    Value v = Value::object(ride);
    ASSERT_EQ(v.asObject<Ride>(), ride);
    EXPECT_EQ(v.asObject<int>(), nullptr);
    EXPECT_EQ(Value(3).asObject<Ride>(), nullptr);

    // Exactly the pointer type it came as: neither constness nor a base class is converted.
    struct Base {
        virtual ~Base() = default;
    };
    struct Derived : Base {};
    // Shares ownership with ride, so it counts as an owner until the reset below.
    std::shared_ptr<const Ride> constRide = ride;
    EXPECT_EQ(Value::object(constRide).asObject<Ride>(), nullptr);
    EXPECT_EQ(Value::object(constRide).asObject<const Ride>(), ride);
    auto derived = std::make_shared<Derived>();
    EXPECT_EQ(Value::object(derived).asObject<Base>(), nullptr);
    // Converting to a Base pointer before storing makes Base the recorded type, so asking for Base
    // now succeeds.
    EXPECT_EQ(Value::object(std::shared_ptr<Base>(derived)).asObject<Base>(), derived);

    // Values own a share of the object, copies too, and let it go when they go.
    constRide.reset();
    // Two owners are left, ride and v; the temporary Values above have released their shares.
    EXPECT_EQ(ride.use_count(), 2);
    {
        Value copy = v;
        Value moved = std::move(copy);
        // The copy adds a share and the move hands that share on, so the owners are ride, v and
        // moved.
        EXPECT_EQ(ride.use_count(), 3);
        EXPECT_EQ(moved, v);  // the same object
    }
    v = Value();
    EXPECT_EQ(ride.use_count(), 1);
}

TEST(Value, DictionaryKeysLookedUpAsLiteralsViewsOrStrings) {
    Value v = Dictionary{{"accumCrankRevolutions", 7}, {"userObject", "x"}};
    const std::string key = "accumCrankRevolutions";
    EXPECT_EQ(v["accumCrankRevolutions"].toInt(), 7);
    EXPECT_EQ(v[std::string_view(key)].toInt(), 7);
    EXPECT_EQ(v[key].toInt(), 7);
    EXPECT_TRUE(v.contains("userObject"));
    EXPECT_FALSE(v.contains("userObjec"));
    // The view is one character longer than the stored key, so a mere prefix does not match.
    EXPECT_FALSE(v.contains(std::string_view("userObjectX", 11)));
    // A view of 10 characters into an 11-character literal has no terminator at its end; the
    // lookup must go by the view's length.
    EXPECT_TRUE(v[std::string_view("userObjectX", 10)].isString());
    EXPECT_TRUE(v["missing"].isNull());
}

TEST(Value, DateMillisecondsRoundTrip) {
    // A Date counts seconds in a double, which cannot hold .123 exactly, so milliseconds() has to
    // round to give the same number back.
    Date d = Date::fromMilliseconds(1'600'000'000'123);
    EXPECT_EQ(d.milliseconds(), 1'600'000'000'123);
    // This is -1.5 ms, which becomes -2; cutting off the fraction would give -1.
    EXPECT_EQ(Date{-0.0015}.milliseconds(), -2);
    EXPECT_DOUBLE_EQ(Value(Date{12.5}).toDouble(), 12.5);
    // Fixes the clock first, so the comparison below can be exact.
    MainLoop::main().reset(1'600'000'000'500);
    EXPECT_EQ(Date::now().milliseconds(), 1'600'000'000'500);  // the loop's clock, virtual here
}

TEST(Value, NullPointersAndHugeUnsignedsAreSafe) {
    const char* none = nullptr;
    // A null text pointer reads as null instead of being walked as a string.
    EXPECT_TRUE(Value(none).isNull());
    // 64-bit identifiers beyond the signed range keep every bit.
    Value huge(std::uint64_t{18'446'744'073'709'551'615u});
    // 2^64 - 1 does not fit a signed 64-bit integer, so it keeps an unsigned type. toUInt and
    // toString give it whole, while toInt stops at 2^63 - 1.
    EXPECT_TRUE(huge.isUInt());
    EXPECT_EQ(huge.toUInt(), 18'446'744'073'709'551'615u);
    EXPECT_EQ(huge.toInt(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(huge.toString(), "18446744073709551615");
    // Reading these digits by way of a double would round them up to 2^64.
    EXPECT_EQ(Value("18446744073709551615").toUInt(), 18'446'744'073'709'551'615u);
    // Negative numbers wrap modulo 2^64 here, so -1 gives the largest value.
    EXPECT_EQ(Value(-1).toUInt(), 18'446'744'073'709'551'615u);
    EXPECT_TRUE(Value(std::uint64_t{42}).isInt());
    // Small unsigned numbers are held as Int, so an identifier equals the same number given as
    // signed.
    EXPECT_EQ(Value(std::uint64_t{42}), Value(42));
}
