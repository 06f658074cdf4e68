/*
 * Looks up texts, Info.plist values and resource files in a bundle folder. The localization is
 * chosen once from the .lproj folders and the language list, and both text and file lookups then
 * use it. The choice, the parsed tables and Info.plist are filled in on first use, kept under one
 * mutex, and forgotten by clearCache. Tables and Info.plist are parsed outside the lock, so two
 * threads may parse the same file at once.
 */
#include "platform/Bundle.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StringsTable.h"
#include "platform/UserDefaults.h"

namespace platform {

namespace {

std::string normalize(std::string lang) {
    std::replace(lang.begin(), lang.end(), '_', '-');
    return lang;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

Bundle::Bundle(std::string path, std::vector<std::string> languages)
    : path_(std::move(path)), languages_(std::move(languages)) {}

Bundle& Bundle::main() {
    static Bundle* b = new Bundle(Paths::resources());  // never released
    return *b;
}

bool Bundle::exists() const { return files::isDirectory(path_); }

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> out;
    for (const auto& name : files::list(path_)) {
        const std::string suffix = ".lproj";
        // The size test skips a folder named just ".lproj", which would give an empty language
        // name.
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            files::isDirectory(files::join(path_, name)))
            out.push_back(name.substr(0, name.size() - suffix.size()));
    }
    return out;
}

std::string Bundle::chooseLocalization(const std::vector<std::string>& available,
                                       const std::vector<std::string>& preferred) {
    // Case and '_' versus '-' are ignored, but the bundle's own spelling is returned because it
    // becomes a folder name: wanting "pt-br" finds "pt_BR".
    auto find = [&](const std::string& want) -> std::string {
        for (const auto& a : available)
            if (lower(normalize(a)) == lower(normalize(want))) return a;
        return {};
    };
    // Each language is tried in full and then without its region before the next one gets a turn:
    // {"de-AT", "fr"} against {"fr", "de"} gives "de". The cut is at the first dash, so
    // "zh-Hant-TW" falls back to "zh" without trying "zh-Hant".
    for (const auto& p : preferred) {
        std::string n = normalize(p);
        if (auto hit = find(n); !hit.empty()) return hit;
        auto dash = n.find('-');
        if (dash != std::string::npos)
            if (auto hit = find(n.substr(0, dash)); !hit.empty()) return hit;
    }
    for (const char* fallback : {"en", "English", "Base"})
        if (auto hit = find(fallback); !hit.empty()) return hit;
    return available.empty() ? std::string() : available.front();
}

std::string Bundle::chosenLocalization() const {
    // Held through the folder scan as well, so the choice is made by one thread. The mutex is not
    // recursive: callers must not hold it here.
    std::lock_guard lock(mutex_);
    if (!chosenKnown_) {
        chosen_ = chooseLocalization(localizations(), languages_.empty() ? preferredLanguages() : languages_);
        chosenKnown_ = true;
    }
    return chosen_;
}

std::vector<std::string> Bundle::preferredLanguages() {
    std::vector<std::string> out;
    Value langs = UserDefaults::standard().objectForKey("AppleLanguages");
    if (auto* a = langs.asArray())
        for (const Value& l : *a)
            if (l.isString() && !l.asString()->empty()) out.push_back(normalize(*l.asString()));
    if (!out.empty()) return out;
    // The first variable that is set and not empty decides, even when it names no language:
    // LC_ALL=C ends the search and gives "en" whatever LANG says.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        // Cuts off the encoding and modifier, so "sr_RS@latin" becomes "sr_RS"; with neither
        // present, the whole text stays.
        s = s.substr(0, s.find_first_of(".@"));
        if (s == "C" || s == "POSIX" || s.empty()) break;
        out.push_back(normalize(s));
        break;
    }
    if (out.empty()) out.push_back("en");
    return out;
}

std::string Bundle::localizedString(const std::string& key, const std::string& table,
                                    const std::string& valueIfMissing) const {
    // Must come before the lock below, since chosenLocalization takes the same mutex.
    std::string lang = chosenLocalization();
    std::string tableName = (table.empty() ? std::string("Localizable") : table);
    std::string cacheKey = lang + "/" + tableName;
    std::shared_ptr<const std::map<std::string, std::string>> map;
    {
        std::lock_guard lock(mutex_);
        auto it = tables_.find(cacheKey);
        if (it != tables_.end()) map = it->second;
    }
    if (!map) {
        std::string dir = lang.empty() ? path_ : files::join(path_, lang + ".lproj");
        auto parsed = StringsTable::readFile(files::join(dir, tableName + ".strings"));
        // A table that cannot be read is cached as an empty one, so its file is not tried again
        // until clearCache.
        map = std::make_shared<const std::map<std::string, std::string>>(parsed ? std::move(*parsed)
                                                                               : std::map<std::string, std::string>{});
        std::lock_guard lock(mutex_);
        // If another thread stored this table first, emplace keeps that one, and this call goes on
        // with its own copy.
        tables_.emplace(cacheKey, map);
    }
    // A key present with an empty text returns that empty text, not the fallback.
    if (auto it = map->find(key); it != map->end()) return it->second;
    return valueIfMissing.empty() ? key : valueIfMissing;
}

Value Bundle::infoValue(const std::string& key) const {
    std::shared_ptr<const Value> info;
    {
        std::lock_guard lock(mutex_);
        info = info_;
    }
    if (!info) {
        auto v = PropertyList::readFile(files::join(path_, "Info.plist"));
        // An unreadable Info.plist is remembered as a null Value, so later calls do not read it
        // again.
        info = std::make_shared<const Value>(v ? std::move(*v) : Value());
        std::lock_guard lock(mutex_);
        info_ = info;
    }
    return (*info)[key];
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const {
    std::string file = type.empty() ? name : name + "." + type;
    // Refuses ".." anywhere, even in "a..b", so that a name cannot climb to a parent folder.
    if (file.empty() || file.find("..") != std::string::npos) return {};
    std::string direct = files::join(path_, file);
    // A file at the top of the bundle wins over one of the same name in the language folder.
    if (files::exists(direct)) return direct;
    std::string lang = chosenLocalization();
    if (!lang.empty()) {
        std::string localized = files::join(files::join(path_, lang + ".lproj"), file);
        if (files::exists(localized)) return localized;
    }
    return {};
}

// Lookups already under way keep their table or Info.plist through their own shared_ptr. Clearing
// chosenKnown_ is enough to have the language chosen again.
void Bundle::clearCache() {
    std::lock_guard lock(mutex_);
    tables_.clear();
    info_.reset();
    chosenKnown_ = false;
}

}  // namespace platform
