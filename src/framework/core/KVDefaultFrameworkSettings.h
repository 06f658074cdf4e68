#pragma once
// Settings held in memory with the registered defaults: the settings object of a framework run
// without the application (headless replay, tests). Thread-safe; nothing is persisted.
#include <mutex>

#include "framework/core/KVFrameworkSettings.h"

class KVDefaultFrameworkSettings : public KVFrameworkSettings {
public:
#define KV_DEFAULT_SETTING(Type, name, Name, def, registered)          \
    Type name() const override {                                       \
        std::lock_guard<std::mutex> lock(mutex_);                      \
        return name##_;                                                \
    }                                                                  \
    void set##Name(Type value) override {                              \
        std::lock_guard<std::mutex> lock(mutex_);                      \
        name##_ = value;                                               \
    }
    KV_FRAMEWORK_SETTINGS(KV_DEFAULT_SETTING)
#undef KV_DEFAULT_SETTING

private:
    mutable std::mutex mutex_;
#define KV_DEFAULT_FIELD(Type, name, Name, def, registered) Type name##_ = def;
    KV_FRAMEWORK_SETTINGS(KV_DEFAULT_FIELD)
#undef KV_DEFAULT_FIELD
};
