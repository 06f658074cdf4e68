/*
 * Checks that a flat JSON object is read as texts, that a positive number is taken from such a
 * text, and which file the shared configuration comes from. Parsing and loading can fail, so their
 * results are asserted before they are dereferenced. The shared configuration belongs to the whole
 * process, so the test that changes FENNOWLARK_CONFIG calls reloadShared() both after setting it
 * and after removing it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TempDir.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Paths.h"

using namespace platform;

TEST(Config, ReadsFlatTextsAndRefusesAnythingElse) {
    auto c = Config::parse(R"({"serverBaseUrl": "http://127.0.0.1:8080", "port": 8080, "debug": true})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->value("serverBaseUrl"), "http://127.0.0.1:8080");
    EXPECT_EQ(c->value("port"), "8080");
    EXPECT_EQ(c->value("debug"), "true");
    EXPECT_EQ(c->value("missing", "fallback"), "fallback");
    EXPECT_FALSE(c->has("missing"));
    for (const char* bad : {"", "[1]", "{\"a\": {\"b\": 1}}", "{\"a\": null}", "{\"a\": "}) {
        // A fresh text for each input, so that one refusal's reason cannot pass for the next
        // one's.
        std::string error;
        EXPECT_FALSE(Config::parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// Time limits come from here: only a whole finite number above 0 counts.
TEST(Config, APositiveNumberIsItsWholeTextAboveNothing) {
    auto c = Config::parse(R"({"a": 1.5, "b": "20", "c": 0, "d": -3, "e": "5 s", "f": "nan", "g": "inf", "h": ""})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->positiveNumber("a"), 1.5);
    EXPECT_EQ(c->positiveNumber("b"), 20.0);
    // Reading only the leading digits would turn "5 s" into 5, and strtod takes "nan" and "inf" as
    // numbers; all three must give nothing.
    for (const char* none : {"c", "d", "e", "f", "g", "h", "missing"}) EXPECT_FALSE(c->positiveNumber(none)) << none;
}

TEST(Config, SharedFollowsTheEnvironmentAndTheShippedFileLoads) {
    TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir / "c.json", R"({"appSecret": "x"})"));
    ::setenv("FENNOWLARK_CONFIG", (dir / "c.json").c_str(), 1);
    Config::reloadShared();
    EXPECT_EQ(Config::shared().value("appSecret"), "x");
    ::unsetenv("FENNOWLARK_CONFIG");
    Config::reloadShared();
    EXPECT_EQ(Config::defaultPath(), std::string(FENNOWLARK_RESOURCES_DIR) + "/config/app.json");
    std::string error;
    auto shipped = Config::load(Config::defaultPath(), &error);
    ASSERT_TRUE(shipped) << error;
    EXPECT_TRUE(shipped->has("serverBaseUrl"));
}

TEST(Config, TheShippedServicesAreReachedOverHttps) {
    // The file as shipped, not the tests' configuration that FENNOWLARK_CONFIG names.
    auto shipped = Config::load(platform::files::join(platform::Paths::resources(), "config/app.json"));
    ASSERT_TRUE(shipped);
    // What the program fetches or sends on its own (positions, voice packs, maps, logins).
    for (const char* key : {"serverBaseUrl", "weatherServiceBaseUrl", "reverseGeocoderBaseUrl", "vfbVoicesBaseUrl",
                            "routeStaticMapUrlFormat", "facebookGraphBaseUrl", "twitterApiBaseUrl", "bitlyApiBaseUrl"})
        EXPECT_EQ(shipped->value(key).rfind("https://", 0), 0u) << key << ": " << shipped->value(key);
}
