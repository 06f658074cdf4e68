/*
 * Overrides the setters listed by KV_FRAMEWORK_SETTINGS so that each notes its setting's name and
 * then stores the value as the base class does. The list of names has its own mutex, and writes()
 * returns a copy.
 */
#pragma once
// Settings with the registered defaults that remember which settings were written, in order.
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/KVDefaultFrameworkSettings.h"

namespace testsupport {

class FakeFrameworkSettings : public KVDefaultFrameworkSettings {
public:
// Expanded once per setting; #name turns the setting's name into the text that writes() reports. A
// write is recorded even when the value is unchanged.
#define FAKE_SETTING_SETTER(Type, name, Name, def, registered) \
    void set##Name(Type value) override {                      \
        record(#name);                                         \
        KVDefaultFrameworkSettings::set##Name(value);          \
    }
    KV_FRAMEWORK_SETTINGS(FAKE_SETTING_SETTER)
#undef FAKE_SETTING_SETTER

    std::vector<std::string> writes() const {
        std::lock_guard<std::mutex> lock(writesMutex_);
        return writes_;
    }
    void clearWrites() {
        std::lock_guard<std::mutex> lock(writesMutex_);
        writes_.clear();
    }

private:
    void record(const char* name) {
        std::lock_guard<std::mutex> lock(writesMutex_);
        writes_.emplace_back(name);
    }
    mutable std::mutex writesMutex_;
    std::vector<std::string> writes_;
};

}  // namespace testsupport
