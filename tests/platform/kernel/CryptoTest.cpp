/*
 * Checks SHA-1 and HMAC-SHA-1 against known results, and random identifiers by their form,
 * distinctness and length.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/Crypto.h"

using namespace platform;

TEST(Crypto, KnownDigests) {
    EXPECT_EQ(crypto::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(crypto::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // RFC 2202, test case 2
    EXPECT_EQ(crypto::hex(crypto::hmacSha1("Jefe", "what do ya want for nothing?")),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(Crypto, UuidsAreVersion4UpperCaseAndDistinct) {
    // The third group opens with the version, 4, and the fourth with the variant, 8, 9, A or B;
    // lower-case digits do not match.
    std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string u = crypto::uuidString();
        EXPECT_TRUE(std::regex_match(u, form)) << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(crypto::randomBytes(32).size(), 32u);
}
