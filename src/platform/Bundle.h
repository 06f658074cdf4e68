#pragma once
// A folder in the phone's bundle layout: Info.plist, resources, and one "<lang>.lproj" folder
// per language holding ".strings" tables.
//
//   Bundle::main().localizedString("Distance", "Localizable", "");   // the app's resources
//   Bundle b(documents + "/Localization.bundle");
//   b.localizedString(key, "Localizable", "STR-NOT-FOUND");          // tells a miss apart
//   b.infoValue("CFBundleShortVersionString").toString();
//
// Like the phone, one localization is chosen (the first preferred language the bundle has,
// else "en", else "Base"); a key missing from its table answers valueIfMissing, or the key when
// that is empty. Tables are read once and cached.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace platform {

class Bundle {
public:
    // `languages` overrides the user's preferred languages (tests); empty = the user's.
    explicit Bundle(std::string path, std::vector<std::string> languages = {});
    static Bundle& main();  // over Paths::resources()

    const std::string& path() const { return path_; }
    bool exists() const;

    std::string localizedString(const std::string& key, const std::string& table = "Localizable",
                                const std::string& valueIfMissing = "") const;
    Value infoValue(const std::string& key) const;  // from Info.plist; null when missing
    std::string pathForResource(const std::string& name, const std::string& type) const;  // "" when missing

    std::vector<std::string> localizations() const;  // "de", "en", ... found as .lproj folders
    std::string chosenLocalization() const;          // "" when the bundle has none
    void clearCache();

    // The user's languages, most wanted first: "AppleLanguages" of the standard user defaults,
    // else $LANG ("de_DE.UTF-8" -> "de-DE"), else "en".
    static std::vector<std::string> preferredLanguages();
    // The best of `available` for `preferred` (exact, then language only), else "en", "Base", else
    // the first available; "" when there is none.
    static std::string chooseLocalization(const std::vector<std::string>& available,
                                          const std::vector<std::string>& preferred);

private:
    std::string path_;
    std::vector<std::string> languages_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<const std::map<std::string, std::string>>> tables_;
    mutable std::shared_ptr<const Value> info_;
    mutable std::string chosen_;
    mutable bool chosenKnown_ = false;
};

}  // namespace platform
