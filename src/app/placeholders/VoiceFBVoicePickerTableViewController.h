#pragma once
// The voice chooser, as far as the start-up asks until it is built: the voices to update and
// whether it was opened for that update (then it closes itself when the updates are done).
#include "platform/Value.h"
#include "ui/ViewController.h"

class VoiceFBVoicePickerTableViewController : public ui::ViewController {
public:
    VoiceFBVoicePickerTableViewController() : ui::ViewController("VoiceFBVoicePickerTableViewController") {}
    std::string className() const override { return "VoiceFBVoicePickerTableViewController"; }
    const platform::Value& voicesToUpdate() const { return voices_; }
    void setVoicesToUpdate(platform::Value voices) { voices_ = std::move(voices); }
    bool didShownFromUpdateVoices() const { return fromUpdate_; }
    void setDidShownFromUpdateVoices(bool on) { fromUpdate_ = on; }

private:
    platform::Value voices_;
    bool fromUpdate_ = false;
};
