#pragma once
// The text lookup: every text shown is looked up by key, first in the localization bundle
// downloaded into the documents folder, then in the application's own string tables, and
// finally the key itself stands. A downloaded entry reading "STR-NOT-FOUND" counts as missing.
//
// Lookups may run on any thread (the speech queue looks texts up too); the object's state is
// guarded by one lock. The downloaded bundle is loaded on first need and then kept for the
// process: texts unpacked later appear at the next start. So every answer is kept, per table
// and key, until a bundle or its path is set anew: a live screen asks for its units at every
// position.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Bundle.h"

class KVLocalization {
public:
    static inline constexpr char kNotFound[] = "STR-NOT-FOUND";
    static inline constexpr char kDefaultTable[] = "Localizable";

    static std::shared_ptr<KVLocalization> sharedLocalization();

    // Looks the key up in the default table (see the class comment); the comment only guides
    // translators.
    std::string localizedStringWithKeyComment(const std::string& key, std::string_view comment);
    std::string localizedStringWithKeyTableComment(const std::string& key, const std::string& table,
                                                   std::string_view comment);

    // The downloaded bundle; loaded on first call while bundleExists, else null.
    std::shared_ptr<platform::Bundle> localizationBundle();
    void setLocalizationBundle(std::shared_ptr<platform::Bundle> bundle);
    std::string localizationBundlePath() const;
    // Stores the path and drops the loaded bundle.
    void setLocalizationBundlePath(std::string path);
    bool localizationBundlePathExists() const;
    bool bundleExists() const;
    void setBundleExists(bool exists);
    // The downloaded bundle's "CFBundleShortVersionString"; nullopt without bundle or entry.
    std::optional<std::string> versionStringOfLocalizationBundle();
    // Empty selects the default table ("Localizable").
    std::string defaultLocalizationTable() const;
    void setDefaultLocalizationTable(std::string table);

    // The application's own string tables (resources/strings unless set; tests set their own).
    std::shared_ptr<platform::Bundle> appBundle();
    void setAppBundle(std::shared_ptr<platform::Bundle> bundle);

    // A fresh object on the documents folder's "Localization.bundle".
    KVLocalization();

    // Answers kept at most; past that they start over (a bound, not a working set).
    static constexpr std::size_t kKeptTexts = 4096;
    // Changes whenever an answer may have changed (a bundle or path set, a downloaded bundle not
    // readable yet): what a caller kept of an answer holds while this stays the same.
    static std::uint64_t textsGeneration();

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Texts = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
    // The text of `key` in `table` (empty: the default table), as looked up and kept.
    std::string lookUp(const std::string& key, const std::string* table);
    std::string lookUpInBundles(const std::string& key, const std::string& table);
    void forgetTextsLocked();

    // Kept answers by table, then key; `generation_` counts the changes that make them stale.
    std::unordered_map<std::string, Texts, TextHash, std::equal_to<>> kept_;
    std::size_t keptCount_ = 0;
    std::uint64_t generation_ = 0;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::Bundle> localizationBundle_;
    std::string localizationBundlePath_;
    std::string defaultLocalizationTable_;
    bool bundleExists_ = false;
    std::shared_ptr<platform::Bundle> appBundle_;
    bool appBundleLoaded_ = false;
};

// Shorthand for the shared lookup.
std::string KVLocalizedStringWithComment(const std::string& key, std::string_view comment);
