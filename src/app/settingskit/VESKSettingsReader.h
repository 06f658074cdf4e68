#pragma once
// Finds a specifier file among the resources, reads it once, picks its strings table and cuts
// its entries into sections: a group entry opens a section (and is its heading), entries marked
// "KVVESKCheckIfShouldBeVisible" are left out.
//
//   auto reader = VESKSettingsReader::make("VoiceFeedback");
//   reader->numberOfSections();  reader->specifierForIndexPath({0, 2})->title();
//
// A file that exists nowhere gives a reader without sections (an empty screen).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Value.h"
#include "ui/IndexPath.h"

class VESKSpecifier;

class VESKSettingsReader : public std::enable_shared_from_this<VESKSettingsReader> {
public:
    // Folders searched, in order, below the main bundle.
    static constexpr const char* kKitBundle = "VESKSettings.bundle";
    static constexpr const char* kSettingsBundle = "Settings.bundle";

    struct Options {
        std::string mainBundlePath;  // empty: the program's resources
        bool padIdiom = false;       // the device reports a tablet
    };

    // One element of a section: the heading's plain dictionary or an entry.
    struct Section {
        std::optional<platform::Dictionary> heading;
        std::vector<std::shared_ptr<VESKSpecifier>> specifiers;
    };

    static std::shared_ptr<VESKSettingsReader> make(const std::string& file = "Root");
    // Where readers made without options look (tests); empty: the program's resources.
    static void setDefaultMainBundlePath(std::string path);
    static std::shared_ptr<VESKSettingsReader> make(const std::string& file, Options options);

    int numberOfSections() const { return int(dataSource_.size()); }
    int numberOfRowsForSection(int section) const;
    // Null outside the sections.
    std::shared_ptr<VESKSpecifier> specifierForIndexPath(const ui::IndexPath& ip);
    std::shared_ptr<VESKSpecifier> specifierForKey(const std::string& key) const;
    // Null-equivalent (empty) for a section without heading.
    std::string titleForSection(int section) const;
    std::string footerTextForSection(int section) const;
    std::string keyForSection(int section) const;
    std::string titleForStringId(const std::string& id) const;
    std::string pathForImageNamed(const std::string& name) const;
    std::string platformSuffix() const { return options_.padIdiom ? "~ipad" : "~iphone"; }

    std::string locateSettingsFile(const std::string& file) const;
    std::string fileWithBundleSuffixExtension(const std::string& file, const std::string& bundle,
                                              const std::string& suffix, const std::string& extension) const;

    const std::string& path() const { return path_; }
    const std::string& localizationTable() const { return localizationTable_; }
    const std::string& bundlePath() const { return bundlePath_; }
    bool fileLoaded() const { return loaded_; }
    const std::vector<Section>& dataSource() const { return dataSource_; }

private:
    explicit VESKSettingsReader(Options options);
    void load(const std::string& file);
    std::string chooseLocalizationTable() const;
    void buildSections();

    Options options_;
    std::string path_, localizationTable_, bundlePath_;
    platform::Dictionary settingsBundle_;
    bool loaded_ = false;
    std::vector<Section> dataSource_;
    std::unique_ptr<platform::Bundle> bundle_;
};
