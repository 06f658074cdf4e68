#include "platform/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/FileSaving.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

namespace platform {

UserDefaults& UserDefaults::standard() {
    // Follows the data folder when a test (or the command line) moves it; an instance once
    // handed out is never released, so references to it stay valid.
    static std::mutex m;
    static UserDefaults* current = nullptr;
    std::string path = files::join(Paths::preferences(), "UserDefaults.json");
    std::lock_guard lock(m);
    if (!current) {
        // Standard instances live to the end: save what is pending when the program exits.
        std::atexit([] {
            std::lock_guard lock(m);
            if (current) current->synchronize();
        });
    }
    if (!current || current->path() != path) {
        if (current) current->synchronize();
        // Replaced instances stay reachable (and valid for whoever holds them), never leaked.
        static auto* all = new std::vector<std::unique_ptr<UserDefaults>>();  // never destroyed
        all->push_back(std::make_unique<UserDefaults>(path));
        current = all->back().get();
    }
    return *current;
}

namespace {
// One writer thread for every instance: writes are rare, short and must not overlap per file.
SerialQueue& writer() {
    static SerialQueue* q = new SerialQueue("user-defaults");  // never released
    return *q;
}
}  // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { reload(); }

UserDefaults::~UserDefaults() {
    // Pending writes refer to this object: let them finish, then save what is left.
    synchronize();
}

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    stored_.clear();
    dirty_ = false;
    if (!files::exists(path_)) return;
    std::string error;
    auto text = files::read(path_, &error);
    if (text) {
        auto j = json::parseDocument(*text, &error);
        // A top-level object may still be one tagged value ({"$date": ...}), not a dictionary.
        Value stored = j && j->is_object() ? json::fromTaggedJson(*j) : Value();
        if (Dictionary* d = stored.asDictionary()) {
            stored_ = std::move(*d);
            return;
        }
        if (j) error = j->is_object() ? "a single tagged value, not settings" : "not a JSON object";
    }
    // Keep a damaged file for inspection instead of overwriting it on the next change.
    lastError_ = "unreadable user defaults " + path_ + (error.empty() ? "" : ": " + error);
    std::fprintf(stderr, "%s\n", lastError_.c_str());
    files::move(path_, path_ + ".damaged");
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : defaults) registered_[k] = v;
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = stored_.find(key); it != stored_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return {};
}

bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).toBool(); }
std::int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).toInt(); }
std::uint64_t UserDefaults::unsignedIntegerForKey(const std::string& key) const { return objectForKey(key).toUInt(); }
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).toDouble(); }
std::string UserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    // Like the phone: numbers answer their text, other kinds answer nothing.
    return v.isString() || v.isNumber() ? v.toString() : std::string();
}

bool UserDefaults::hasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return stored_.count(key) > 0;
}

void UserDefaults::setObject(const std::string& key, Value value) {
    if (value.isNull()) {
        remove(key);
        return;
    }
    if (value.isObject()) return;  // live objects cannot be stored
    {
        std::lock_guard lock(mutex_);
        auto it = stored_.find(key);
        if (it != stored_.end() && it->second == value && it->second.type() == value.type()) return;
        stored_[key] = std::move(value);
        scheduleWriteLocked();
    }
    changed(key);
}

void UserDefaults::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (stored_.erase(key) == 0) return;
        scheduleWriteLocked();
    }
    changed(key);
}

void UserDefaults::scheduleWriteLocked() {
    dirty_ = true;
    ++version_;
    if (!autoSync_ || writeScheduled_) return;
    writeScheduled_ = true;
    writer().async([this] { flush(); });
}

bool UserDefaults::synchronize() {
    // On the writer queue, behind any scheduled write (in place when already there).
    return writer().syncResult<bool>([this] { return flush(); });
}

void UserDefaults::setAutoSynchronize(bool on) {
    std::lock_guard lock(mutex_);
    autoSync_ = on;
}

bool UserDefaults::flush() {
    Dictionary snapshot;
    std::uint64_t version;
    {
        std::lock_guard lock(mutex_);
        writeScheduled_ = false;
        if (!dirty_) return true;
        snapshot = stored_;
        version = version_;
    }
    std::string text = json::toTaggedJson(Value(std::move(snapshot))).dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    std::string error;
    bool ok = files::saveTelling("user defaults", path_, text + "\n", &error, 0600);
    std::lock_guard lock(mutex_);
    if (!ok) {
        lastError_ = error;
        return false;  // stays dirty: the next change or synchronize tries again
    }
    if (version == version_) dirty_ = false;
    return true;
}

void UserDefaults::changed(const std::string& key) {
    NotificationCenter::defaultCenter().post(didChangeNotification, this, Dictionary{{"key", key}});
}

Dictionary UserDefaults::storedValues() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    Dictionary all = registered_;
    for (const auto& [k, v] : stored_) all[k] = v;
    return all;
}

std::string UserDefaults::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace platform
