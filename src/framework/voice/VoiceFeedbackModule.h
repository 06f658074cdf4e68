#pragma once
// The voice coach: the only component that speaks. Any component posts a text
// ("kNotifyVoiceFeedbackTextWithObject", or "...AndPriority" with "vfbText" and "priority");
// while voice feedback is on the module turns it into audio commands with the word processor
// of the current voice's language and queues it as one announcement. Announcements never
// overlap and are heard in the order accepted. While the queue is locked for high-priority
// texts ("kNotifyLockVoiceFeedbackQueueForHighPriorityTexts"), texts of priority 0 are parked
// and spoken, in arrival order, at the unlock. Around every announcement the audio session is
// taken and "kNotifyDisableMusic" posted, and afterwards given back with "kNotifyEnableMusic",
// so the rider's music pauses once before a run of announcements and resumes after the last.
// Cheerings ("kNotifyVoiceFeedbackCustomCheering", a sound file's path) play whatever the
// settings say. A text without words speaks nothing and touches neither session nor music.
//
// Owns the voice manager (the voices) and the feedback controller (what to say when during a
// ride). Texts may be posted on any thread; they are handled, in order, on the main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/voice/AudioCommand.h"
#include "framework/voice/VoiceFeedbackOperationQueue.h"
#include "platform/NotificationCenter.h"

class KVFVoiceFeedbackWordProcessor;
class VoiceFeedbackController;
class VoiceManager;

class VoiceFeedbackModule : public KVModule {
    KV_MODULE(VoiceFeedbackModule)
public:
    VoiceFeedbackModule();
    ~VoiceFeedbackModule() override;

    void setSettings(std::shared_ptr<KVFrameworkSettings> settings) override;
    void setDelegate(std::shared_ptr<KVFrameworkDelegate> delegate) override;

    // Queued or playing.
    bool isPlaying() const { return sayOperationQueue_.operationCount() > 0; }
    int numberOfOperationsInQueue() const { return static_cast<int>(sayOperationQueue_.operationCount()); }

    // Parks the text while the queue is locked above its priority (compared as unsigned, so a
    // negative priority is never parked), else speaks it.
    void sayTextWithPriority(const std::string& text, int priority);
    // Speaks the text, whatever the lock; answers its audio commands.
    AudioCommandList say(const std::string& text);
    // Queues one announcement; answers the same commands.
    AudioCommandList sayCommands(AudioCommandList commands);

    const std::shared_ptr<VoiceManager>& voiceManager() const { return voiceManager_; }
    const std::shared_ptr<VoiceFeedbackController>& voiceFeedbackController() const { return voiceFeedbackController_; }
    const std::shared_ptr<KVFVoiceFeedbackWordProcessor>& processor() const { return processor_; }
    int currentVFBPriority() const { return currentVFBPriority_; }
    // The parked texts; none (rather than an empty list) when nothing was parked since the unlock.
    const std::optional<std::vector<std::string>>& vfbQueueDuringLock() const { return vfbQueueDuringLock_; }

    void notifyTextWithObject(const platform::Notification& n);
    void notifyTextWithObjectAndPriority(const platform::Notification& n);
    void notifyLockQueueForHighPriorityTexts();
    void notifyUnlockQueueForHighPriorityTexts();
    void notifyCustomCheering(const platform::Notification& n);

private:
    bool enabled() const;
    void registerNotifications();

    VoiceFeedbackOperationQueue sayOperationQueue_;
    std::shared_ptr<VoiceManager> voiceManager_;
    std::shared_ptr<VoiceFeedbackController> voiceFeedbackController_;
    std::shared_ptr<KVFVoiceFeedbackWordProcessor> processor_;
    int currentVFBPriority_ = 0;
    std::optional<std::vector<std::string>> vfbQueueDuringLock_;
    platform::ObserverBag observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
