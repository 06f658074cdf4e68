/*
 * Answers device questions, mostly from the main screen's measures, and plays a beep through one
 * player, which is built at the first successful call and then shared through a process-wide slot.
 */
#include "app/styling/UIDeviceUtils.h"

#include <cstdio>

#include "framework/voice/VoiceResources.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/AudioSource.h"
#include "ui/Screen.h"

namespace {
std::shared_ptr<platform::AudioPlayer>& beepSlot() {
    // Only the pointer is static, so no destructor stops the player at exit.
    static auto* player = new std::shared_ptr<platform::AudioPlayer>;  // kept for the process
    return *player;
}
}  // namespace

bool UIDeviceUtils::isDoubleResolutionDevice() { return ui::Screen::main().scale() == 2; }

bool UIDeviceUtils::isIPad() { return false; }

bool UIDeviceUtils::isIPhone5() { return ui::Screen::main().bounds().height() > 480; }

bool UIDeviceUtils::beep() {
    auto& player = beepSlot();
    if (!player) {
        const std::string path = VoiceResources::pathForResource("beep", "mp3");
        std::string error;
        // An empty path skips the decoder and leaves the error empty, so the message below then
        // ends without a detail.
        auto pcm = path.empty() ? nullptr : platform::decodeAudioFile(path, &error);
        // The slot is still empty on this return, which is what makes the next call try again.
        if (!pcm) {
            std::fprintf(stderr, "beep: no sound to play%s%s\n", error.empty() ? "" : ": ", error.c_str());
            return false;
        }
        player = platform::AudioPlayer::withPcm(std::move(pcm), "beep");
        if (!player) return false;
    }
    return player->play();
}

std::shared_ptr<platform::AudioPlayer> UIDeviceUtils::beepPlayer() { return beepSlot(); }

// Empties the slot only; a player obtained earlier from beepPlayer lives on with its holder.
void UIDeviceUtils::resetBeepForTesting() { beepSlot().reset(); }
