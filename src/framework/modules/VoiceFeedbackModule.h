#pragma once
// The voice coach. It takes the texts posted as "kNotifyVoiceFeedbackTextWithObject" (words
// naming recorded phrases) while voice feedback is on and drops them while it is off. Until the
// speech engine exists the accepted texts are only kept, in order of arrival.
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"

class VoiceFeedbackModule : public KVModule {
    KV_MODULE(VoiceFeedbackModule)
public:
    VoiceFeedbackModule();
    const std::vector<std::string>& announcedTexts() const { return announcedTexts_; }

private:
    void textPosted(const platform::Notification& n);
    std::vector<std::string> announcedTexts_;
    platform::ObserverToken textObserver_;
};
