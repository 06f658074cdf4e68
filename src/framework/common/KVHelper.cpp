/*
 * Works out paths, texts, dates and device facts on the caller's thread, mostly as small functions
 * built on one another: image paths extend the documents path, and the website forms and
 * web-address templates draw on the bundle identifier and version. Those two strings are the state
 * shared across methods. They sit behind one mutex and stay empty until setBundleInfo has run, so
 * it has to come before anything that needs real values. The installation identifier has its own
 * lock and lives in the user defaults.
 */
#include "framework/common/KVHelper.h"

#include <execinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/Bundle.h"
#include "platform/Crypto.h"
#include "platform/Device.h"
#include "platform/Locale.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/Url.h"

namespace fs = std::filesystem;

namespace {

// Never destroyed: a web request still on its thread while the program ends signs itself with
// them.
std::mutex& infoMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::string& bundleIdentifierValue() {
    static auto* v = new std::string;
    return *v;
}
std::string& shortVersionValue() {
    static auto* v = new std::string;
    return *v;
}

// Replaces from left to right and resumes after the inserted text, so a replacement that itself
// contains the pattern is not expanded again. With "." to "_", "com.a.b" becomes "com_a_b".
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty pattern is found at every position, so the loop below would never end.
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string newUuidText() { return platform::crypto::uuidString(); }

// Plain ASCII ranges, independent of the C locale; the bytes of accented UTF-8 letters do not
// count.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string KVHelper::getDocumentDirectoryPath() { return platform::Paths::documents(); }

std::string KVHelper::getImageDirectory() { return (fs::path(getDocumentDirectoryPath()) / "images").string(); }

std::string KVHelper::getImagePathForFileName(const std::string& fileName) {
    return (fs::path(getImageDirectory()) / fileName).string();
}

std::string KVHelper::pathForTemporaryFileWithPrefix(const std::string& prefix) {
    return (fs::path(platform::Paths::temp()) / (prefix + "-" + newUuidText())).string();
}

bool KVHelper::isEmailValid(const std::string& email) {
    // One "@": neither part may hold another.
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    for (std::size_t i = 0; i < at; ++i) {
        const char c = email[i];
        if (!isLetter(c) && !isDigit(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-') return false;
    }
    // An empty domain passes the character loop and is turned down afterwards for having no dot.
    const std::string domain = email.substr(at + 1);
    for (const char c : domain)
        if (!isLetter(c) && !isDigit(c) && c != '.' && c != '-') return false;
    // The top-level domain follows the last dot, after at least one character of domain.
    const auto dot = domain.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string tld = domain.substr(dot + 1);
    if (tld.size() < 2 || tld.size() > 63) return false;
    return std::all_of(tld.begin(), tld.end(), isLetter);
}

std::string KVHelper::systemInfoStringWithAppNameUserUserProfileLinkStringFormat(
    const std::string& appName, const std::shared_ptr<KVUser>& user, const std::string& userProfileLinkFormat) {
    const auto& device = platform::Device::current();
    const auto languages = platform::Bundle::preferredLanguages();
    std::string out;
    // Each field brings its own separator, the last one too, so the finished text ends in " / ".
    auto field = [&](const std::string& f) { out += f + " / "; };
    field(appName + " v" + appShortVersion());
    field(device.systemName() + " " + device.systemVersion());
    field(device.modelIdentifier() + " (" + device.hardwareModel() + ")");
    // An empty list still adds a field, which keeps the later fields in their places.
    field(languages.empty() ? "" : languages.front());
    field(platform::Locale::current().countryCode());
    const std::string carrier = device.carrierName();
    field(carrier.empty() ? "n/a" : carrier);
    field(!user ? "FB null" : (user->isFacebookUser() ? "FB yes" : "FB no"));
    if (!user) {
        field("(null)");
    } else if (user->isLocal()) {
        field("not logged in");
    } else {
        // The link format carries "%lld" twice; fill it without handing it to printf.
        const std::string id = std::to_string(static_cast<long long>(user->globalId()));
        field(replaceAll(userProfileLinkFormat, "%lld", id));
    }
    return out;
}

std::string KVHelper::urlencode(const std::string& text) { return platform::url::percentEncode(text); }

std::string KVHelper::processRemoteUrls(const std::string& text) {
    // The platform name goes in first and the result is then searched for the key marker. A text
    // with neither marker comes back unchanged.
    return replaceAll(replaceAll(text, "{platform}", "iphone"), "{app_key}", bundleIdentifierInWebsiteFormat());
}

std::string KVHelper::bundleIdentifier() {
    std::lock_guard<std::mutex> lock(infoMutex());
    return bundleIdentifierValue();
}

std::string KVHelper::appShortVersion() {
    std::lock_guard<std::mutex> lock(infoMutex());
    return shortVersionValue();
}

// Both values change under one lock, but the getters lock separately: two getter calls around an
// update can return an old identifier and a new version.
void KVHelper::setBundleInfo(std::string identifier, std::string shortVersion) {
    std::lock_guard<std::mutex> lock(infoMutex());
    bundleIdentifierValue() = std::move(identifier);
    shortVersionValue() = std::move(shortVersion);
}

std::string KVHelper::bundleIdentifierInWebsiteFormat() { return replaceAll(bundleIdentifier(), ".", "_"); }
std::string KVHelper::appVersionInWebsiteFormat() { return replaceAll(appShortVersion(), ".", "_"); }

// Works on a copy, so the caller's list keeps its order. The values under key should be of one
// kind, because a pair of different kinds, or of a kind not handled here, compares as equal.
platform::Array KVHelper::sortedArrayWithArrayPropertyKeyAscending(const platform::Array& items, const std::string& key,
                                                                  bool ascending) {
    platform::Array out = items;
    auto less = [&](const platform::Value& a, const platform::Value& b) {
        const platform::Value& x = a[key];
        const platform::Value& y = b[key];
        if (x.isNumber() && y.isNumber()) return x.toDouble() < y.toDouble();
        if (x.isString() && y.isString()) return *x.asString() < *y.asString();
        if (const auto* dx = x.asDate(); dx && y.asDate()) return dx->secondsSince1970 < y.asDate()->secondsSince1970;
        return false;
    };
    // Descending swaps the arguments instead of negating the result. Negation would put equal
    // items before each other both ways, which std::stable_sort does not allow; swapped, equal
    // items keep their original order.
    std::stable_sort(out.begin(), out.end(), [&](const platform::Value& a, const platform::Value& b) {
        return ascending ? less(a, b) : less(b, a);
    });
    return out;
}

bool KVHelper::currentLocaleUsesMetric() { return platform::Locale::current().usesMetricSystem(); }

// Divides by 1024 until the value is below 1024 or TB is reached: 1572864 bytes become 1536, then
// 1.5, giving "1.5 MB". The unit is chosen before rounding, so 1048575 bytes read "1024 KB".
// Negative counts stay in the first branch, in bytes.
std::string KVHelper::stringForNumberOfBytes(std::int64_t bytes) {
    double x = static_cast<double>(bytes);
    char buf[64];
    if (x < 1024) {
        std::snprintf(buf, sizeof buf, "%.0f B", x);
        return buf;
    }
    x /= 1024;
    if (x < 1024) {
        std::snprintf(buf, sizeof buf, "%.0f KB", x);
        return buf;
    }
    x /= 1024;
    if (x < 1024) {
        std::snprintf(buf, sizeof buf, "%.1f MB", x);
        return buf;
    }
    x /= 1024;
    if (x < 1024) {
        std::snprintf(buf, sizeof buf, "%.1f GB", x);
        return buf;
    }
    x /= 1024;
    std::snprintf(buf, sizeof buf, "%.2f TB", x);
    return buf;
}

// Takes the first two numbers of the version, so "6.1.3" gives 6 + 0.1 and then 61; rounding
// removes the binary error of the tenths. A minor number outside 0 to 9 adds nothing, and
// unreadable text gives 0.
float KVHelper::iOSVersionAsFloat() {
    int major = 0, minor = 0;
    std::sscanf(platform::Device::current().systemVersion().c_str(), "%d.%d", &major, &minor);
    const double version = major + (minor >= 0 && minor < 10 ? minor / 10.0 : 0.0);
    return static_cast<float>(std::round(version * 10));
}

bool KVHelper::isBackgroundSupported() { return platform::Device::current().isMultitaskingSupported(); }
bool KVHelper::runningOnSlowDevice() { return platform::Device::current().modelIdentifier() == "iPhone1,2"; }
bool KVHelper::isRetinaDisplay() { return platform::Device::current().screenScale() == 2; }

// Subtracts the years, then takes one off while this year's birthday is still ahead: born 15 June
// 2000, the age is 19 on 14 June 2020 and 20 a day later. Someone born on 29 February turns a year
// older on 1 March in common years.
int KVHelper::ageOnDate(const platform::Date& birthday, const platform::Date& today) {
    auto parts = [](const platform::Date& d) {
        // Floor, not truncation, so a moment before 1970 falls in its own second: -0.5 becomes -1,
        // not 0.
        const std::time_t t = static_cast<std::time_t>(std::floor(d.secondsSince1970));
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm;
    };
    const std::tm b = parts(birthday);
    const std::tm n = parts(today);
    int years = n.tm_year - b.tm_year;
    if (n.tm_mon < b.tm_mon || (n.tm_mon == b.tm_mon && n.tm_mday < b.tm_mday)) --years;
    return years;
}

int KVHelper::age(const platform::Date& birthday) {
    return ageOnDate(birthday, platform::Date{platform::MainLoop::main().now()});
}

// Position 0 is this function's own frame, so callers count from 1. At most 64 frames are
// captured; deeper positions give "".
std::string KVHelper::classNameInCallStackOnPosition(int position) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    if (position < 0 || position >= count) return "";
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) return "";
    std::string line = symbols[position];
    // The strings live in the same block as the array, so one free releases them, and the line
    // must have been copied before it.
    std::free(symbols);
    const auto open = line.find('[');
    if (open == std::string::npos) return line;
    const auto close = line.find(']');
    if (close == std::string::npos || close < open) return line;
    return line.substr(open, close - open + 1);
}

// Returns the stored text if there is one, otherwise makes, stores and synchronizes a new one
// before the lock is released. A stored empty text counts as absent and is replaced.
std::string KVHelper::uniqueIdentifier() {
    static constexpr char kKey[] = "uniqueIdentifierForThisAppInstall";
    // Serialises first use, so two threads cannot make two identifiers.
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    auto& defaults = platform::UserDefaults::standard();
    std::string id = defaults.stringForKey(kKey);
    if (!id.empty()) return id;
    id = newUuidText();
    defaults.setString(kKey, id);
    defaults.synchronize();
    return id;
}

std::string KVHelper::sha1(const std::string& text) { return platform::crypto::sha1Hex(text); }

// Compares addresses first, which also makes two null pointers equal. A null pointer and an empty
// list are different.
bool KVHelper::isSameStringArrayArray(const std::vector<std::string>* a, const std::vector<std::string>* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}
