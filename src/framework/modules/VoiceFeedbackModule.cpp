/*
 * Collects the texts posted by notification from construction onwards. Whether voice feedback is
 * on is checked at each arrival, so switching it affects later texts only.
 */
#include "framework/modules/VoiceFeedbackModule.h"

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"

KV_REGISTER_MODULE(VoiceFeedbackModule)

VoiceFeedbackModule::VoiceFeedbackModule()
    : textObserver_(platform::NotificationCenter::defaultCenter().addObserver(
          kNotifyVoiceFeedbackTextWithObject, nullptr, [this](const platform::Notification& n) { textPosted(n); })) {}

void VoiceFeedbackModule::textPosted(const platform::Notification& n) {
    if (!settings() || !settings()->vfbEnabled()) return;
    const platform::Value& text = n.userObject();
    // A posted object that is not a string is ignored.
    if (text.isString()) announcedTexts_.push_back(*text.asString());
}
