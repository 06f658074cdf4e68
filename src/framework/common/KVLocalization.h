#pragma once
// The text lookup: every text shown is looked up by key, first in the localization bundle
// downloaded into the documents folder, then in the application's own string tables, and
// finally the key itself stands. A downloaded entry reading "STR-NOT-FOUND" counts as missing.
//
// Lookups may run on any thread (the speech queue looks texts up too); the object's state is
// guarded by one lock. The downloaded bundle is loaded on first need and then kept for the
// process: texts unpacked later appear at the next start.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

private:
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
