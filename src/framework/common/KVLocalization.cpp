#include "framework/common/KVLocalization.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "framework/common/KVHelper.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// String tables are UTF-8, or UTF-16 with a byte-order mark.
std::string toUtf8(const std::string& bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        const bool little = bytes[0] == '\xFF';
        std::string out;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            auto unit = [&](std::size_t at) -> char32_t {
                const auto lo = static_cast<unsigned char>(bytes[at + (little ? 0 : 1)]);
                const auto hi = static_cast<unsigned char>(bytes[at + (little ? 1 : 0)]);
                return static_cast<char32_t>(hi << 8 | lo);
            };
            char32_t c = unit(i);
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
                const char32_t low = unit(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            appendUtf8(out, c);
        }
        return out;
    }
    return bytes;
}

// A parser of the "key" = "value"; table format with comments. nullopt on a syntax error.
class StringsParser {
public:
    explicit StringsParser(std::string text) : s_(std::move(text)) {}

    std::optional<std::map<std::string, std::string, std::less<>>> parse() {
        std::map<std::string, std::string, std::less<>> table;
        while (true) {
            if (!skipSpace()) return std::nullopt;
            if (i_ >= s_.size()) return table;
            std::string key, value;
            if (!token(key) || !skipSpace()) return std::nullopt;
            if (i_ < s_.size() && s_[i_] == ';') {
                ++i_;
                table[key] = key;
                continue;
            }
            if (i_ >= s_.size() || s_[i_] != '=') return std::nullopt;
            ++i_;
            if (!skipSpace() || !token(value) || !skipSpace()) return std::nullopt;
            if (i_ >= s_.size() || s_[i_] != ';') return std::nullopt;
            ++i_;
            table[key] = std::move(value);
        }
    }

private:
    // Skips blanks and comments; false on an unterminated comment.
    bool skipSpace() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++i_;
            } else if (s_.compare(i_, 2, "/*") == 0) {
                const auto end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) return false;
                i_ = end + 2;
            } else if (s_.compare(i_, 2, "//") == 0) {
                const auto end = s_.find('\n', i_);
                i_ = end == std::string::npos ? s_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    static bool bareChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
    }

    bool token(std::string& out) {
        if (i_ >= s_.size()) return false;
        if (s_[i_] != '"') {
            const std::size_t start = i_;
            while (i_ < s_.size() && bareChar(s_[i_])) ++i_;
            out = s_.substr(start, i_ - start);
            return !out.empty();
        }
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'U':
                case 'u': {
                    char32_t c32 = 0;
                    int digits = 0;
                    while (digits < 4 && i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
                        c32 = c32 * 16 + static_cast<char32_t>(std::stoi(std::string(1, s_[i_]), nullptr, 16));
                        ++i_;
                        ++digits;
                    }
                    if (digits == 0) return false;
                    appendUtf8(out, c32);
                    break;
                }
                default: out += e; break;  // \" \\ \' and anything else stand for themselves
            }
        }
        return false;
    }

    std::string s_;
    std::size_t i_ = 0;
};

std::mutex& languagesMutex() {
    static std::mutex m;
    return m;
}

std::optional<std::vector<std::string>>& languagesOverride() {
    static std::optional<std::vector<std::string>> l;
    return l;
}

std::string baseLanguage(const std::string& language) {
    const auto cut = language.find_first_of("-_");
    return cut == std::string::npos ? language : language.substr(0, cut);
}

}  // namespace

std::vector<std::string> KVStringsBundle::preferredLanguages() {
    {
        std::lock_guard<std::mutex> lock(languagesMutex());
        if (languagesOverride()) return *languagesOverride();
    }
    // From the environment's locale ("de_AT.UTF-8" gives "de-AT").
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value) continue;
        std::string l = value;
        l = l.substr(0, l.find('.'));
        if (l == "C" || l == "POSIX") break;
        std::replace(l.begin(), l.end(), '_', '-');
        return {l};
    }
    return {"en"};
}

void KVStringsBundle::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard<std::mutex> lock(languagesMutex());
    languagesOverride() = std::move(languages);
}

std::shared_ptr<KVStringsBundle> KVStringsBundle::bundleAtPath(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec)) return nullptr;
    auto bundle = std::make_shared<KVStringsBundle>();
    bundle->path_ = path;

    pugi::xml_document doc;
    const std::string plist = readFile(fs::path(path) / "Info.plist");
    if (!plist.empty() && doc.load_buffer(plist.data(), plist.size())) {
        const pugi::xml_node dict = doc.child("plist").child("dict");
        for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
            const pugi::xml_node value = key.next_sibling();
            if (std::string_view(value.name()) == "string") bundle->info_[key.child_value()] = value.child_value();
        }
    }

    std::vector<std::string> languages;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        if (entry.is_directory(ec) && entry.path().extension() == ".lproj")
            languages.push_back(entry.path().stem().string());
    }
    std::sort(languages.begin(), languages.end());
    auto has = [&](const std::string& l) { return std::find(languages.begin(), languages.end(), l) != languages.end(); };
    for (const std::string& wanted : preferredLanguages()) {
        if (has(wanted)) {
            bundle->language_ = wanted;
            break;
        }
        const std::string base = baseLanguage(wanted);
        if (has(base)) {
            bundle->language_ = base;
            break;
        }
    }
    if (bundle->language_.empty()) {
        for (const char* fallback : {"en", "English", "Base"})
            if (has(fallback)) {
                bundle->language_ = fallback;
                break;
            }
    }
    if (bundle->language_.empty() && !languages.empty()) bundle->language_ = languages.front();
    return bundle;
}

const KVStringsBundle::Table* KVStringsBundle::table(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tables_.find(name);
    if (it == tables_.end()) {
        std::optional<Table> loaded;
        if (!language_.empty()) {
            const fs::path file = fs::path(path_) / (language_ + ".lproj") / (name + ".strings");
            std::error_code ec;
            if (fs::is_regular_file(file, ec)) loaded = StringsParser(toUtf8(readFile(file))).parse();
        }
        it = tables_.emplace(name, std::move(loaded)).first;
    }
    return it->second ? &*it->second : nullptr;
}

std::string KVStringsBundle::localizedString(const std::string& key, const std::string& tableName,
                                             const std::string& valueIfMissing) const {
    const Table* t = table(tableName.empty() ? "Localizable" : tableName);
    if (!t) return valueIfMissing;
    auto it = t->find(key);
    return it == t->end() ? valueIfMissing : it->second;
}

std::optional<std::string> KVStringsBundle::infoString(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<KVLocalization> KVLocalization::sharedLocalization() {
    static std::shared_ptr<KVLocalization>* instance = new std::shared_ptr<KVLocalization>(std::make_shared<KVLocalization>());
    return *instance;
}

KVLocalization::KVLocalization() {
    setLocalizationBundlePath((fs::path(KVHelper::getDocumentDirectoryPath()) / "Localization.bundle").string());
    bundleExists_ = localizationBundlePathExists();
}

void KVLocalization::setLocalizationBundlePath(std::string path) {
    localizationBundlePath_ = std::move(path);
    setLocalizationBundle(nullptr);
}

void KVLocalization::setLocalizationBundle(std::shared_ptr<KVStringsBundle> bundle) {
    localizationBundle_ = std::move(bundle);
}

bool KVLocalization::localizationBundlePathExists() const {
    std::error_code ec;
    return !localizationBundlePath_.empty() && fs::exists(localizationBundlePath_, ec);
}

std::shared_ptr<KVStringsBundle> KVLocalization::localizationBundle() {
    if (!localizationBundle_ && bundleExists_) localizationBundle_ = KVStringsBundle::bundleAtPath(localizationBundlePath_);
    return localizationBundle_;
}

std::shared_ptr<KVStringsBundle> KVLocalization::appBundle() {
    if (!appBundleLoaded_) {
        appBundle_ = KVStringsBundle::bundleAtPath((fs::path(platform::Paths::resources()) / "strings").string());
        appBundleLoaded_ = true;
    }
    return appBundle_;
}

void KVLocalization::setAppBundle(std::shared_ptr<KVStringsBundle> bundle) {
    appBundle_ = std::move(bundle);
    appBundleLoaded_ = true;
}

std::optional<std::string> KVLocalization::versionStringOfLocalizationBundle() {
    auto bundle = localizationBundle();
    if (!bundle) return std::nullopt;
    return bundle->infoString("CFBundleShortVersionString");
}

std::string KVLocalization::localizedStringWithKeyComment(const std::string& key, std::string_view comment) {
    return localizedStringWithKeyTableComment(key, defaultLocalizationTable_, comment);
}

std::string KVLocalization::localizedStringWithKeyTableComment(const std::string& key, const std::string& table,
                                                               std::string_view) {
    if (auto bundle = localizationBundle()) {
        std::string text = bundle->localizedString(key, table, kNotFound);
        if (text != kNotFound) return text;
    }
    auto app = appBundle();
    // The key stands when the application has no entry either.
    return app ? app->localizedString(key, table, key) : key;
}

std::string KVLocalizedStringWithComment(const std::string& key, std::string_view comment) {
    return KVLocalization::sharedLocalization()->localizedStringWithKeyComment(key, comment);
}
