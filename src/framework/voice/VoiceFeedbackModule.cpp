/*
 * Turns posted texts and sound paths into queued announcements on the main thread. The text
 * handlers check that voice feedback is on, then sayTextWithPriority either parks the text or
 * hands it to say, which makes the audio commands that sayCommands queues. The lock level and the
 * parked list are shared by the lock, unlock and text handlers, which rely on running on one
 * thread rather than on a mutex.
 */
#include "framework/voice/VoiceFeedbackModule.h"

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/device/KVAudioSessionModule.h"
#include "framework/records/Voice.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessor.h"
#include "framework/voice/VoiceFeedbackController.h"
#include "framework/voice/VoiceFeedbackSayOperation.h"
#include "framework/voice/VoiceManager.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(VoiceFeedbackModule)

namespace {

constexpr char kTextKey[] = "vfbText";
constexpr char kPriorityKey[] = "priority";

}  // namespace

// The processor is built from voiceManager_, so voiceManager_ must stay declared before processor_
// in the class.
VoiceFeedbackModule::VoiceFeedbackModule()
    : voiceManager_(VoiceManager::create()),
      voiceFeedbackController_(std::make_shared<VoiceFeedbackController>()),
      processor_(std::make_shared<KVFVoiceFeedbackWordProcessor>(voiceManager_, 0)) {
    registerNotifications();
}

// Work already posted to the main loop holds a raw this; the lowered flag makes it do nothing when
// its turn comes.
VoiceFeedbackModule::~VoiceFeedbackModule() {
    *alive_ = false;
    observers_.clear();
}

void VoiceFeedbackModule::setSettings(std::shared_ptr<KVFrameworkSettings> settings) {
    KVModule::setSettings(settings);
    voiceFeedbackController_->setSettings(settings);
    voiceManager_->setSettings(settings);
}

void VoiceFeedbackModule::setDelegate(std::shared_ptr<KVFrameworkDelegate> delegate) {
    KVModule::setDelegate(delegate);
    voiceFeedbackController_->setDelegate(delegate);
}

bool VoiceFeedbackModule::enabled() const { return settings_ && settings_->vfbEnabled(); }

void VoiceFeedbackModule::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Posters on other threads are served in order on the main thread.
    auto onMain = [alive = std::weak_ptr<bool>(alive_)](std::function<void()> work) {
        auto& loop = platform::MainLoop::main();
        if (loop.isMainThread()) return work();
        loop.post([alive, work = std::move(work)] {
            if (auto a = alive.lock(); a && *a) work();
        });
    };
    center.observe(observers_, kNotifyVoiceFeedbackTextWithObject, nullptr, [this, onMain](const platform::Notification& n) {
        // The notification is captured by value, since posted work may run after the poster's own
        // has gone.
        onMain([this, n] { notifyTextWithObject(n); });
    });
    center.observe(observers_, kNotifyVoiceFeedbackTextWithObjectAndPriority, nullptr,
                   [this, onMain](const platform::Notification& n) { onMain([this, n] { notifyTextWithObjectAndPriority(n); }); });
    center.observe(observers_, kNotifyLockVoiceFeedbackQueueForHighPriorityTexts, nullptr,
                   [this, onMain](const platform::Notification&) { onMain([this] { notifyLockQueueForHighPriorityTexts(); }); });
    center.observe(observers_, kNotifyUnlockVoiceFeedbackQueueForHighPriorityTexts, nullptr,
                   [this, onMain](const platform::Notification&) { onMain([this] { notifyUnlockQueueForHighPriorityTexts(); }); });
    center.observe(observers_, kNotifyVoiceFeedbackCustomCheering, nullptr,
                   [this, onMain](const platform::Notification& n) { onMain([this, n] { notifyCustomCheering(n); }); });
}

void VoiceFeedbackModule::notifyTextWithObject(const platform::Notification& n) {
    if (!enabled()) return;
    const platform::Value& text = n.userObject();
    if (!text.isString()) return;
    sayTextWithPriority(*text.asString(), 0);
}

void VoiceFeedbackModule::notifyTextWithObjectAndPriority(const platform::Notification& n) {
    if (!enabled()) return;
    const platform::Value& text = n.userInfo[kTextKey];
    if (!text.isString()) return;
    sayTextWithPriority(*text.asString(), static_cast<int>(n.userInfo[kPriorityKey].toInt()));
}

void VoiceFeedbackModule::notifyLockQueueForHighPriorityTexts() { currentVFBPriority_ = 1; }

void VoiceFeedbackModule::notifyUnlockQueueForHighPriorityTexts() {
    currentVFBPriority_ = 0;
    // Locks do not nest: one unlock releases everything parked, in arrival order.
    auto parked = std::move(vfbQueueDuringLock_);
    // Moving from an optional leaves it engaged, so this reset is what brings back the "none" that
    // vfbQueueDuringLock() answers.
    vfbQueueDuringLock_.reset();
    if (parked)
        for (const std::string& text : *parked) say(text);
}

void VoiceFeedbackModule::notifyCustomCheering(const platform::Notification& n) {
    const platform::Value& path = n.userObject();
    if (!path.isString() || path.asString()->empty()) return;
    // Goes straight to sayCommands, past sayTextWithPriority, so a lock does not park a cheering.
    sayCommands({AudioCommand::audioCommandWithPath(*path.asString())});
}

void VoiceFeedbackModule::sayTextWithPriority(const std::string& text, int priority) {
    // With the lock at 1, priority 0 is parked (0 < 1) and priority 1 is spoken; -1 turns into the
    // largest unsigned value and is spoken too. Unlocked, the level is 0 and no unsigned value
    // lies below it, so nothing is parked.
    if (static_cast<unsigned>(priority) < static_cast<unsigned>(currentVFBPriority_)) {
        if (!vfbQueueDuringLock_) vfbQueueDuringLock_.emplace();
        vfbQueueDuringLock_->push_back(text);
        return;
    }
    say(text);
}

AudioCommandList VoiceFeedbackModule::say(const std::string& text) {
    auto voice = voiceManager_->currentVoice();
    // Set anew for each text, because the current voice can change between two texts; without a
    // voice, language 0 is used.
    processor_->setVoiceLanguage(voice ? voice->language() : 0);
    AudioCommandList commands = processor_->audioCommandsForString(text);
    if (commands.empty()) return commands;  // nothing to say: no session, no music pause
    return sayCommands(std::move(commands));
}

AudioCommandList VoiceFeedbackModule::sayCommands(AudioCommandList commands) {
    // The commands are copied, not moved, because the same list is returned at the end. The voice
    // is fixed here, at queueing, so a later change of voice leaves a waiting announcement as it
    // is.
    auto operation = std::make_shared<VoiceFeedbackSayOperation>(commands, voiceManager_->currentVoice());
    // Once the announcement has finished, this answers the setActive and kNotifyDisableMusic made
    // below at queueing. It captures nothing, so it does not depend on the module.
    operation->setCompletionBlock([] {
        if (auto session = KVAudioSessionModule::sharedKVAudioSessionModule()) session->setInActive();
        postNotificationNameOnMainThread(kNotifyEnableMusic);
    });
    if (auto session = KVAudioSessionModule::sharedKVAudioSessionModule()) session->setActive();
    postNotificationNameOnMainThread(kNotifyDisableMusic);
    sayOperationQueue_.addOperation(std::move(operation));
    return commands;
}
