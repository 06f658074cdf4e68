#pragma once
// What the voice tests share: a storage that lists the voices a new database lists, a
// framework started on it with chosen modules, the words of a spoken announcement as the WAV
// sink recorded them, and a log of the texts posted to the voice coach.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/Voice.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/NotificationCenter.h"
#include "platform/audio/WavFileOutput.h"
#include "support/AudioTestEnvironment.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace voicetest {

struct VoiceRow {
    int id;
    const char* systemName;
    int language;
    bool builtIn;
};

// The voice table of a new database.
inline constexpr VoiceRow kNewDatabaseVoices[] = {
    {1, "de1", 1, true},    {500, "de2", 1, false}, {0, "en1", 0, true},
    {400, "en2", 0, false}, {100, "es1", 2, false}, {300, "fr1", 4, false},
    {200, "it1", 3, false}, {350, "ja1", 5, false}, {600, "ja2", 5, false},
};

// Memory storage with a voice table. Like the database, every read hands out new records.
// Only the built-in voices when asked: the voices a test of speech can hear without a download.
class VoiceStorage : public KVMemoryStorage {
public:
    explicit VoiceStorage(bool builtInOnly = false) {
        for (const auto& r : kNewDatabaseVoices) {
            if (builtInOnly && !r.builtIn) continue;
            Voice v;
            v.setVoiceId(r.id);
            v.setName(r.systemName);
            v.setSystemName(r.systemName);
            v.setLanguage(r.language);
            v.setIsBuiltIn(r.builtIn);
            v.setIsAvailableLocally(r.builtIn);
            v.setVersion(r.builtIn ? 0 : Voice::kCurrentMaxVersion);
            rows_.push_back(v);
        }
    }
    std::vector<std::shared_ptr<Voice>> allVoices() override {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Voice>> list;
        for (const Voice& v : rows_) list.push_back(std::make_shared<Voice>(v));
        return list;
    }
    void setVoiceLocallyAvailable(const std::shared_ptr<Voice>& voice) override {
        std::lock_guard lock(mutex_);
        for (Voice& v : rows_)
            if (v.voiceId() == voice->voiceId()) v.setIsAvailableLocally(true);
        voice->setIsAvailableLocally(true);
    }
    // A row as stored now (tests change versions and flags with it).
    template <class F>
    void editRow(int voiceId, F&& edit) {
        std::lock_guard lock(mutex_);
        for (Voice& v : rows_)
            if (v.voiceId() == voiceId) edit(v);
    }

private:
    std::mutex mutex_;
    std::vector<Voice> rows_;
};

// A framework test with a WAV sink: start() brings the framework up on a voice storage.
class VoiceFrameworkTest : public testsupport::FrameworkTest {
protected:
    void start(const std::vector<KVModuleClass>& modules, bool builtInOnly = false) {
        storage = std::make_shared<VoiceStorage>(builtInOnly);
        delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
        delegate->echoErrors = false;
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage, modules);
    }

    // The stretches the sink recorded, in the order they started.
    std::vector<platform::PlayedStretch> played() const { return audio.played(); }
    // Their names ("distance", "5", "pause"), in order.
    std::vector<std::string> playedNames() const {
        std::vector<std::string> names;
        for (const auto& s : played()) names.push_back(s.name);
        return names;
    }

    testsupport::AudioWorld audio;
    std::shared_ptr<KVDefaultFrameworkSettings> settings = std::make_shared<KVDefaultFrameworkSettings>();
    std::shared_ptr<VoiceStorage> storage;
    std::shared_ptr<KVHeadlessFrameworkDelegate> delegate;
};

// The texts posted to the voice coach, in order.
class SpokenTexts {
public:
    SpokenTexts() {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyVoiceFeedbackTextWithObject, nullptr,
            [this](const platform::Notification& n) { texts.push_back(n.userObject().toString()); });
    }
    std::vector<std::string> texts;

private:
    platform::ObserverToken token_;
};

inline std::string joined(const std::vector<std::string>& words, const char* separator = " ") {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : separator) + w;
    return s;
}

}  // namespace voicetest
