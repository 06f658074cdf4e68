#pragma once
// Where the settings screens read and write values. Every screen uses the user defaults, in
// which the settings object keeps each setting under its own name; the file store serves a
// screen that edits a property-list file of its own.
#include <string>

#include "platform/Value.h"

namespace platform {
class UserDefaults;
}

class VESKSettingsStore {
public:
    virtual ~VESKSettingsStore() = default;
    virtual void setBoolForKey(bool value, const std::string& key) = 0;
    virtual void setFloatForKey(float value, const std::string& key) = 0;
    virtual void setDoubleForKey(double value, const std::string& key) = 0;
    virtual void setIntegerForKey(std::int64_t value, const std::string& key) = 0;
    virtual void setObjectForKey(const platform::Value& value, const std::string& key) = 0;
    virtual bool boolForKey(const std::string& key) const = 0;
    virtual float floatForKey(const std::string& key) const = 0;
    virtual double doubleForKey(const std::string& key) const = 0;
    virtual std::int64_t integerForKey(const std::string& key) const = 0;
    // Null when nothing is stored under the key.
    virtual platform::Value objectForKey(const std::string& key) const = 0;
    // False when the values could not be written.
    virtual bool synchronize() = 0;
};

// The typed operations as numbers on the two object operations; nothing to synchronize.
class VESKAbstractSettingsStore : public VESKSettingsStore {
public:
    void setBoolForKey(bool value, const std::string& key) override { setObjectForKey(value, key); }
    void setFloatForKey(float value, const std::string& key) override { setObjectForKey(value, key); }
    void setDoubleForKey(double value, const std::string& key) override { setObjectForKey(value, key); }
    void setIntegerForKey(std::int64_t value, const std::string& key) override { setObjectForKey(value, key); }
    bool boolForKey(const std::string& key) const override { return objectForKey(key).toBool(); }
    float floatForKey(const std::string& key) const override { return float(objectForKey(key).toDouble()); }
    double doubleForKey(const std::string& key) const override { return objectForKey(key).toDouble(); }
    std::int64_t integerForKey(const std::string& key) const override { return objectForKey(key).toInt(); }
    bool synchronize() override { return true; }
};

class VESKSettingsStoreUserDefaults : public VESKAbstractSettingsStore {
public:
    VESKSettingsStoreUserDefaults();  // the standard user defaults
    explicit VESKSettingsStoreUserDefaults(platform::UserDefaults& defaults) : defaults_(defaults) {}
    void setObjectForKey(const platform::Value& value, const std::string& key) override;
    platform::Value objectForKey(const std::string& key) const override;
    bool synchronize() override;

private:
    platform::UserDefaults& defaults_;
};

// A dictionary read from a property-list file (empty when the file is missing or unreadable)
// and written back whole, atomically, on synchronize.
class VESKSettingsStoreFile : public VESKAbstractSettingsStore {
public:
    explicit VESKSettingsStoreFile(std::string path);
    void setObjectForKey(const platform::Value& value, const std::string& key) override;
    platform::Value objectForKey(const std::string& key) const override;
    bool synchronize() override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    platform::Dictionary dict_;
};
