#pragma once
// The text lookup: every text shown is looked up by key, first in the localization bundle
// downloaded into the documents folder, then in the application's own string tables, and
// finally the key itself stands. A downloaded entry reading "STR-NOT-FOUND" counts as missing.
//
// Creation is locked; lookups take no lock and may run on any thread once the bundle is
// loaded. The downloaded bundle is loaded on first need and then kept for the process: texts
// unpacked later appear at the next start.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A folder in bundle layout: "Info.plist" and one "<language>.lproj" folder of ".strings"
// tables per language.
class KVStringsBundle {
public:
    // Null when nothing readable is at path.
    static std::shared_ptr<KVStringsBundle> bundleAtPath(const std::string& path);

    // The text of key in table ("Localizable" when empty) in the best language of the bundle
    // for the preferred languages; valueIfMissing when absent.
    std::string localizedString(const std::string& key, const std::string& table,
                                const std::string& valueIfMissing) const;
    // A text entry of the bundle's Info.plist.
    std::optional<std::string> infoString(const std::string& key) const;
    const std::string& path() const { return path_; }
    // The language folder in use ("en", "de", ...).
    const std::string& language() const { return language_; }

    // The preferred languages, most wanted first; tests may set them.
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::vector<std::string> languages);

private:
    using Table = std::map<std::string, std::string, std::less<>>;
    const Table* table(const std::string& name) const;

    std::string path_;
    std::string language_;
    std::map<std::string, std::string> info_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::optional<Table>> tables_;  // loaded on first use
};

class KVLocalization {
public:
    static inline constexpr char kNotFound[] = "STR-NOT-FOUND";

    static std::shared_ptr<KVLocalization> sharedLocalization();

    // Looks the key up in the default table (see the class comment); the comment only guides
    // translators.
    std::string localizedStringWithKeyComment(const std::string& key, std::string_view comment);
    std::string localizedStringWithKeyTableComment(const std::string& key, const std::string& table,
                                                   std::string_view comment);

    // The downloaded bundle; loaded on first call while bundleExists, else null.
    std::shared_ptr<KVStringsBundle> localizationBundle();
    void setLocalizationBundle(std::shared_ptr<KVStringsBundle> bundle);
    const std::string& localizationBundlePath() const { return localizationBundlePath_; }
    // Stores the path and drops the loaded bundle.
    void setLocalizationBundlePath(std::string path);
    bool localizationBundlePathExists() const;
    bool bundleExists() const { return bundleExists_; }
    void setBundleExists(bool exists) { bundleExists_ = exists; }
    // The downloaded bundle's "CFBundleShortVersionString"; nullopt without bundle or entry.
    std::optional<std::string> versionStringOfLocalizationBundle();
    // Empty selects the default table ("Localizable").
    const std::string& defaultLocalizationTable() const { return defaultLocalizationTable_; }
    void setDefaultLocalizationTable(std::string table) { defaultLocalizationTable_ = std::move(table); }

    // The application's own string tables (resources/strings unless set; tests set their own).
    std::shared_ptr<KVStringsBundle> appBundle();
    void setAppBundle(std::shared_ptr<KVStringsBundle> bundle);

    // A fresh object on the documents folder's "Localization.bundle".
    KVLocalization();

private:
    std::shared_ptr<KVStringsBundle> localizationBundle_;
    std::string localizationBundlePath_;
    std::string defaultLocalizationTable_;
    bool bundleExists_ = false;
    std::shared_ptr<KVStringsBundle> appBundle_;
    bool appBundleLoaded_ = false;
};

// Shorthand for the shared lookup.
std::string KVLocalizedStringWithComment(const std::string& key, std::string_view comment);
