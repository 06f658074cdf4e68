#pragma once
// The region code and the third network's ad-unit ids by region (the application's tools
// answer with these), and the tools' links the promotion views use.
#include <string>

namespace promo {

// "int" unless the locale identifier has 5 or more characters; then the identifier from its
// fourth character on, in lower case: de_AT gives "at", zh_Hans_CN "hans_cn".
std::string regionCodeForLocaleIdentifier(const std::string& identifier);
std::string currentRegionCode();

std::string appStoreURLString();
std::string downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent(const std::string& suffix,
                                                                   const std::string& campaign,
                                                                   const std::string& content);
std::string adIdForCurrentCountry();
std::string richmediaAdIdForCurrentCountry();
bool isIphone5();

}  // namespace promo
