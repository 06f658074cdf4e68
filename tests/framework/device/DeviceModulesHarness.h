/*
 * Lets a device test run real modules against shared singletons without one test leaking into the
 * next. SetUp clears those singletons and redirects the data folder but starts nothing, so a test
 * can first change settings and then call start. start hands the fixture's delegate, settings and
 * storage to the framework, and the static accessors then reach the modules through their shared
 * instances. NoteLog and AlertRecorder gather what is posted and shown, in order, for whole-list
 * comparison.
 */
#pragma once
// The device modules started in a framework on the virtual clock, over a music folder and a
// WAV sink (testsupport::AudioWorld), with in-memory storage and settings; a log of the
// notifications a test names, with their user objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/device/BatteryModule.h"
#include "framework/device/KVAudioSessionModule.h"
#include "framework/device/KVMusicPlayer.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "framework/device/RemoteControlModule.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/Paths.h"
#include "platform/location/LocationManager.h"
#include "support/AudioTestEnvironment.h"
#include "support/framework/FakeFrameworkDelegate.h"

namespace devicetest {

// "name" or "name:payload" per notification, in order.
class NoteLog {
public:
    // The handlers capture this, so a log has to stay at the same address for as long as it
    // observes.
    explicit NoteLog(std::vector<std::string> names) {
        for (const auto& n : names)
            platform::NotificationCenter::defaultCenter().observe(bag_, n, nullptr, [this](const platform::Notification& note) {
                const platform::Value& v = note.userObject();
                std::string entry = note.name;
                // A media item is logged by its title and a string or number by its text, as in
                // "name:Sprint" or "name:1". With no payload, or one of another kind, the bare
                // name is logged.
                if (auto item = v.asObject<const platform::MediaItem>()) {
                    entry += ":" + item->title();
                } else if (v.isString() || v.isNumber()) {
                    entry += ":" + v.toString();
                }
                entries_.push_back(entry);
            });
    }
    const std::vector<std::string>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    platform::ObserverBag bag_;
    std::vector<std::string> entries_;
};

// Alerts that the framework shows, by title.
class AlertRecorder : public KVAlertPresenter {
public:
    // The buttons of successive alerts run together in one flat list, which does not tell which
    // alert a button came from.
    std::vector<std::string> titles, buttons;
    void presentAlert(const std::shared_ptr<KVAlertView>& alert) override {
        titles.push_back(alert->title());
        for (const auto& b : alert->buttonTitles()) buttons.push_back(b);
    }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
};

class DeviceModulesTest : public ::testing::Test {
protected:
    // Also called in the middle of a test that restarts the framework, so it must work on a
    // fixture that has been used already.
    void SetUp() override {
        KVFramework::resetForTesting();
        KVMusicPlayer::resetForTesting();
        platform::LocationManager::setFactory({});
        platform::Paths::setDataDir(world.root() + "/data");
        KVAlertView::setPresenter(alerts);
    }
    // The framework is reset first, while the presenter and the data folder it was started with
    // are still in place.
    void TearDown() override {
        KVFramework::resetForTesting();
        KVMusicPlayer::resetForTesting();
        KVAlertView::setPresenter(nullptr);
        platform::Paths::setDataDir("");
    }
    // The default list covers each module that has an accessor below. A test that passes a shorter
    // list should keep to the accessors of the modules it started.
    void start(std::vector<KVModuleClass> modules = {SessionModule::moduleClass(), KVAudioSessionModule::moduleClass(),
                                                     RemoteControlModule::moduleClass(), BatteryModule::moduleClass(),
                                                     KVMusicPlayerModule::moduleClass()}) {
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage, modules);
    }
    static std::shared_ptr<KVMusicPlayerModule> music() { return KVMusicPlayerModule::sharedKVMusicPlayerModule(); }
    static std::shared_ptr<KVAudioSessionModule> audio() { return KVAudioSessionModule::sharedKVAudioSessionModule(); }
    static std::shared_ptr<RemoteControlModule> remote() { return RemoteControlModule::sharedRemoteControlModule(); }
    static std::shared_ptr<BatteryModule> battery() { return BatteryModule::sharedBatteryModule(); }
    static std::shared_ptr<SessionModule> sessions() { return SessionModule::sharedSessionModule(); }
    static platform::SystemMusicPlayer& system() { return platform::SystemMusicPlayer::shared(); }
    static platform::MainLoop& loop() { return platform::MainLoop::main(); }
    std::vector<platform::MediaItemRef> allSongs() const { return platform::MusicLibrary::shared().items(); }

    // Declared first, so it is built before the other members and destroyed after them; SetUp
    // takes the data folder from its root.
    testsupport::AudioWorld world;
    std::shared_ptr<KVDefaultFrameworkSettings> settings = std::make_shared<KVDefaultFrameworkSettings>();
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<KVMemoryStorage> storage = std::make_shared<KVMemoryStorage>();
    std::shared_ptr<AlertRecorder> alerts = std::make_shared<AlertRecorder>();
};

}  // namespace devicetest
