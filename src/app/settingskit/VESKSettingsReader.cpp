/*
 * Turns a property-list file into the sections and rows of a settings screen. Loading finds the
 * file, opens its folder as a bundle, reads the dictionary, picks a strings table and builds the
 * sections, in that order because later steps use the results of earlier ones. Queries then work
 * on the built sections without reading the settings file again. Entries point back to the reader
 * weakly, so whoever wants translated titles must keep the reader alive.
 */
#include "app/settingskit/VESKSettingsReader.h"

#include <filesystem>

#include "app/settingskit/VESKSpecifier.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace fs = std::filesystem;

namespace {
// Constructed on first use. A change affects readers made afterwards, since a reader keeps its own
// copy of the path in its options.
std::string& defaultMainBundlePath() {
    static std::string path;
    return path;
}
}  // namespace

void VESKSettingsReader::setDefaultMainBundlePath(std::string path) { defaultMainBundlePath() = std::move(path); }

std::shared_ptr<VESKSettingsReader> VESKSettingsReader::make(const std::string& file) {
    return make(file, Options{defaultMainBundlePath(), false});
}

std::shared_ptr<VESKSettingsReader> VESKSettingsReader::make(const std::string& file, Options options) {
    if (options.mainBundlePath.empty()) options.mainBundlePath = platform::Paths::resources();
    // The shared pointer must own the reader before load runs, because buildSections hands out
    // weak_from_this, which would be empty inside the constructor.
    std::shared_ptr<VESKSettingsReader> reader(new VESKSettingsReader(std::move(options)));
    reader->load(file);
    return reader;
}

VESKSettingsReader::VESKSettingsReader(Options options) : options_(std::move(options)) {}

std::string VESKSettingsReader::fileWithBundleSuffixExtension(const std::string& file, const std::string& bundle,
                                                              const std::string& suffix,
                                                              const std::string& extension) const {
    return (fs::path(options_.mainBundlePath) / bundle / (file + suffix + extension)).string();
}

// For "Root" on a phone the order within a bundle is Root~iphone.inApp.plist, Root.inApp.plist,
// Root~iphone.plist, Root.plist. The kit bundle is tried completely before Settings.bundle, so a
// plain file in the first wins over a more specific one in the second.
std::string VESKSettingsReader::locateSettingsFile(const std::string& file) const {
    std::string candidate;
    for (const char* bundle : {kKitBundle, kSettingsBundle})
        for (const char* extension : {".inApp.plist", ".plist"})
            for (const std::string& suffix : {platformSuffix(), std::string()}) {
                candidate = fileWithBundleSuffixExtension(file, bundle, suffix, extension);
                std::error_code ec;
                if (fs::is_regular_file(candidate, ec)) return candidate;
            }
    return candidate;  // the last one tried; reading it gives nothing
}

void VESKSettingsReader::load(const std::string& file) {
    path_ = locateSettingsFile(file);
    // Taken from the path even if no file was found, so bundle_ is set and title lookups can use
    // it. Strings and images come from the same folder as the settings file.
    bundlePath_ = fs::path(path_).parent_path().string();
    bundle_ = std::make_unique<platform::Bundle>(bundlePath_);
    std::error_code ec;
    if (fs::is_regular_file(path_, ec))
        if (auto root = platform::PropertyList::readFile(path_))
            if (const auto* d = root->asDictionary()) {
                settingsBundle_ = *d;
                loaded_ = true;
            }
    localizationTable_ = chooseLocalizationTable();
    if (loaded_) buildSections();
}

std::string VESKSettingsReader::chooseLocalizationTable() const {
    if (auto it = settingsBundle_.find("StringsTable"); it != settingsBundle_.end() && it->second.isString())
        return *it->second.asString();
    // Root~iphone.inApp.plist -> Root
    std::string name = fs::path(path_).stem().stem().string();
    for (const std::string& suffix : {std::string("~iphone"), std::string("~ipad")})
        if (auto at = name.find(suffix); at != std::string::npos) name.erase(at, suffix.size());
    // Without a strings file named after the settings file, the table called Root is used.
    if (!bundle_->pathForResource(name, "strings").empty()) return name;
    return "Root";
}

void VESKSettingsReader::buildSections() {
    auto it = settingsBundle_.find("PreferenceSpecifiers");
    if (it == settingsBundle_.end() || !it->second.asArray()) return;
    for (const platform::Value& entry : *it->second.asArray()) {
        const platform::Dictionary* d = entry.asDictionary();
        if (!d) continue;  // not an entry: nothing to show
        const platform::Value& type = entry["Type"];
        if (type.isString() && *type.asString() == vesk::kGroup) {
            dataSource_.push_back(Section{*d, {}});
            continue;
        }
        // Entries ahead of the first group need a section to land in, so one without heading is
        // opened. This happens before the visibility test, so that section can stay empty.
        if (dataSource_.empty()) dataSource_.push_back(Section{});
        auto specifier = std::make_shared<VESKSpecifier>(*d);
        // A true answer drops the entry: it takes no row number, and specifierForKey cannot find
        // it either.
        if (specifier->checkIfShouldBeVisible()) continue;
        specifier->setSettingsReader(weak_from_this());
        dataSource_.back().specifiers.push_back(std::move(specifier));
    }
}

int VESKSettingsReader::numberOfRowsForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return int(dataSource_[std::size_t(section)].specifiers.size());
}

// A section out of range counts as having 0 rows, so the row test rejects it too: row 0 fails
// because 0 >= 0.
std::shared_ptr<VESKSpecifier> VESKSettingsReader::specifierForIndexPath(const ui::IndexPath& ip) {
    if (ip.row < 0 || ip.row >= numberOfRowsForSection(ip.section)) return nullptr;
    auto specifier = dataSource_[std::size_t(ip.section)].specifiers[std::size_t(ip.row)];
    specifier->setSettingsReader(weak_from_this());
    return specifier;
}

// Searches in display order and returns the first match, so an entry that repeats an earlier key
// is not reached here. Group headings are not searched.
std::shared_ptr<VESKSpecifier> VESKSettingsReader::specifierForKey(const std::string& key) const {
    for (const auto& section : dataSource_)
        for (const auto& s : section.specifiers)
            if (s->key() == key) return s;
    return nullptr;
}

namespace {
std::string headingText(const std::vector<VESKSettingsReader::Section>& sections, int section, const char* key) {
    if (section < 0 || section >= int(sections.size())) return {};
    const auto& heading = sections[std::size_t(section)].heading;
    if (!heading) return {};
    auto it = heading->find(key);
    return it == heading->end() ? std::string() : it->second.toString();
}
}  // namespace

std::string VESKSettingsReader::titleForSection(int section) const {
    std::string t = headingText(dataSource_, section, "Title");
    return t.empty() ? t : titleForStringId(t);
}

std::string VESKSettingsReader::footerTextForSection(int section) const {
    std::string t = headingText(dataSource_, section, "FooterText");
    return t.empty() ? t : titleForStringId(t);
}

// Returned as written in the file, without the translation that titles and footers get.
std::string VESKSettingsReader::keyForSection(int section) const { return headingText(dataSource_, section, "Key"); }

std::string VESKSettingsReader::titleForStringId(const std::string& id) const {
    return bundle_->localizedString(id, localizationTable_, id);
}

std::string VESKSettingsReader::pathForImageNamed(const std::string& name) const {
    return (fs::path(bundlePath_) / name).string();
}
