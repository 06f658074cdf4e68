#include "platform/UserDefaults.h"

#include <cstdio>

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"

namespace platform {

UserDefaults& UserDefaults::standard() {
    // Follows the data folder when a test (or the command line) moves it; an instance once
    // handed out is never released, so references to it stay valid.
    static std::mutex m;
    static UserDefaults* current = nullptr;
    std::string path = files::join(Paths::preferences(), "UserDefaults.json");
    std::lock_guard lock(m);
    if (!current || current->path() != path) current = new UserDefaults(path);
    return *current;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { reload(); }

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    stored_.clear();
    dirty_ = false;
    if (!files::exists(path_)) return;
    std::string error;
    auto text = files::read(path_, &error);
    if (text) {
        nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
        if (j.is_object()) {
            stored_ = *json::fromTaggedJson(j).asDictionary();
            return;
        }
        error = "not a JSON object";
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
        dirty_ = true;
        if (autoSync_) writeLocked();
    }
    changed(key);
}

void UserDefaults::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (stored_.erase(key) == 0) return;
        dirty_ = true;
        if (autoSync_) writeLocked();
    }
    changed(key);
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return !dirty_ || writeLocked();
}

void UserDefaults::setAutoSynchronize(bool on) {
    std::lock_guard lock(mutex_);
    autoSync_ = on;
}

bool UserDefaults::writeLocked() {
    std::string parent = path_.substr(0, path_.find_last_of('/'));
    if (path_.find('/') != std::string::npos && !parent.empty()) files::createDirectories(parent, 0700);
    std::string text = json::toTaggedJson(Value(stored_)).dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    std::string error;
    if (!files::writeAtomically(path_, text + "\n", &error, 0600)) {
        lastError_ = error;
        std::fprintf(stderr, "user defaults not saved: %s\n", error.c_str());
        return false;  // stays dirty: the next change or synchronize tries again
    }
    dirty_ = false;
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
