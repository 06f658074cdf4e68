#pragma once
// Persistent settings in one JSON file, in the manner of the phone's user defaults.
//
//   auto& d = UserDefaults::standard();        // Library/Preferences/UserDefaults.json in the data folder
//   d.registerDefaults({{"weight", 75}});      // answered while nothing is stored; never written
//   d.setInt("weight", 80);                    // saved in the background moments later
//   d.synchronize();                           // saved now (waits); false when the write failed
//   d.integerForKey("weight");                 // 80
//   d.hasKey("weight");                        // stored, not merely registered
//
// Changes are written on a background queue, coalesced (a burst of changes is one write), so
// the caller never waits for the disk; synchronize() and the destructor wait for it. Every
// write goes through a temp file, fsync and a rename: a crash leaves the old or the new file,
// never half of one. setAutoSynchronize(false) leaves changes in memory until synchronize().
// After each change the center posts didChangeNotification (sender: this, userInfo {"key": key})
// on the changing thread. Thread-safe.
#include <mutex>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace platform {

class UserDefaults {
public:
    static constexpr const char* didChangeNotification = "UserDefaultsDidChange";

    // <data folder>/Library/Preferences/UserDefaults.json; follows Paths::setDataDir (tests).
    static UserDefaults& standard();
    explicit UserDefaults(std::string path);
    ~UserDefaults();  // saves what is pending
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void registerDefaults(const Dictionary& defaults);  // adds to / replaces earlier registrations

    Value objectForKey(const std::string& key) const;  // stored, else registered, else null
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    std::uint64_t unsignedIntegerForKey(const std::string& key) const;  // 64-bit identifiers
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const;  // a stored value (registered ones don't count)

    void setObject(const std::string& key, Value value);  // null removes
    void setBool(const std::string& key, bool v) { setObject(key, Value(v)); }
    void setInt(const std::string& key, std::int64_t v) { setObject(key, Value(v)); }
    void setUInt(const std::string& key, std::uint64_t v) { setObject(key, Value(v)); }
    void setDouble(const std::string& key, double v) { setObject(key, Value(v)); }
    void setString(const std::string& key, const std::string& v) { setObject(key, Value(v)); }
    void remove(const std::string& key);

    // Writes pending changes; false (with lastError()) when the file could not be written.
    bool synchronize();
    void setAutoSynchronize(bool on);
    // Re-reads the file (another writer, tests). A missing file reads as empty; a damaged one
    // is kept aside as <path>.damaged and reads as empty.
    void reload();

    Dictionary storedValues() const;
    Dictionary dictionaryRepresentation() const;  // registered overlaid with stored
    const std::string& path() const { return path_; }
    std::string lastError() const;

private:
    void scheduleWriteLocked();
    bool flush();  // on the writer queue
    void changed(const std::string& key);

    std::string path_;
    mutable std::mutex mutex_;
    Dictionary stored_;
    Dictionary registered_;
    bool dirty_ = false;
    bool autoSync_ = true;
    bool writeScheduled_ = false;
    std::uint64_t version_ = 0;  // counts changes, so a write of an older snapshot stays dirty
    std::string lastError_;
};

}  // namespace platform
