/*
 * Turns the phone's locale into a region code and the region into ad ids, and passes link building
 * on to Tools. The code from regionCodeForLocaleIdentifier is in lower case, which callers rely on
 * when they compare it; the id lookup raises it again to match its keys.
 */
#include "app/promo/PromoLinks.h"

#include <cctype>
#include <map>

#include "app/tools/Tools.h"
#include "platform/Locale.h"

namespace promo {

namespace {

struct AdIds {
    const char* banner;
    const char* richMedia;
};

const std::map<std::string, AdIds>& adIds() {
    static const std::map<std::string, AdIds> ids = {
        {"GB", {"1a9e3f70d2c85b64e0a17f93c5d2b8460e3a1f7c", "8d3c1f62a9e04b75d1c8e30f6a2b97d45e0c1a8f"}},
        {"DE", {"5f2b8e14a0d73c96f1e28b05d4a67c39e2f08d1b", "c4e8a1b6f03d92e57a0c4f1b8e63d29a7f05c1e3"}},
        {"ES", {"9c0e6a27f3b185d4c62e0f9a7b31d58e4c06f2a3", "6b1f9d0e3a72c84f5d0b1e96a3c7f28d40e5b9a1"}},
        {"AT", {"d6a13f8c0e59b27a4d81c6f30e7b952a8c1d4e60", "a0d7c3e91f4b68d2e5a0f7c14b93e6d82a1f0c57"}},
        {"FR", {"2e7f0c94b1a6d358e0c2f71b94a6d03e5b8c27f1", "e3c9a57f1d08b64e2c9f0a35d7e18b46c0f2a9d3"}},
    };
    return ids;
}
// Used for each region without a row above.
constexpr AdIds kDefaultIds{"f19c4a06e2d87b35c0a4e91f7d2b60c83e5a1d94", "7f4e1c0a9d5b3e68f2a0c71d4e9b52f8a36c0e1d"};

AdIds idsForCurrentRegion() {
    std::string region = currentRegionCode();
    // The table's keys are in upper case: "gb" becomes "GB" and is found, while "int" becomes
    // "INT" and falls to the default.
    for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = adIds().find(region);
    return it == adIds().end() ? kDefaultIds : it->second;
}

}  // namespace

std::string regionCodeForLocaleIdentifier(const std::string& identifier) {
    // Expects a two-letter language and a separator, so "en_GB" gives "gb". Anything under five
    // characters, such as "en", has no full region and gives "int".
    if (identifier.size() < 5) return "int";
    std::string region = identifier.substr(3);
    for (char& c : region) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return region;
}

// Asks for the current locale on each call and keeps no copy.
std::string currentRegionCode() { return regionCodeForLocaleIdentifier(platform::Locale::current().identifier()); }

std::string appStoreURLString() { return Tools::appStoreURLString(); }

std::string downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent(const std::string& suffix,
                                                                   const std::string& campaign,
                                                                   const std::string& content) {
    return Tools::downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent(suffix, campaign, content);
}

std::string adIdForCurrentCountry() { return idsForCurrentRegion().banner; }
std::string richmediaAdIdForCurrentCountry() { return idsForCurrentRegion().richMedia; }

bool isIphone5() { return Tools::isIphone5(); }

}  // namespace promo
