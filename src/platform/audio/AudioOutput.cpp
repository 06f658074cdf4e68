/*
 * Keeps the one audio output that the program shares, and picks it when it is asked for while the
 * slot is empty. The choice looks at the environment variable first, then at the clock, then at
 * the sound server, with the logging file output as the last resort.
 */
#include "platform/audio/AudioOutput.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/audio/WavFileOutput.h"

namespace platform {

namespace {

std::shared_ptr<AudioOutput>& sharedOutputSlot() {
    // Allocated once and not deleted, so a player destroyed during static teardown can still reach
    // the slot.
    static auto* output = new std::shared_ptr<AudioOutput>;
    return *output;
}

std::shared_ptr<AudioOutput> chooseAudioOutput() {
    const std::string folder = Paths::dataDir() + "/audio";
    const char* forced = std::getenv("FENNOWLARK_AUDIO_SINK");
    if (forced && std::strcmp(forced, "wav") == 0) return std::make_shared<WavFileOutput>(folder);
    // Without a loudspeaker what played is only logged: sound files are written when asked for.
    if (MainLoop::main().isVirtual()) return std::make_shared<WavFileOutput>(folder, WavFileOutput::SoundFiles::LogOnly);
    std::string error;
    if (auto pulse = PulseAudioOutput::connect(&error)) return pulse;
    std::cerr << "fennowlark: no sound server (" << error << "); what plays is logged in " << folder << "/"
              << WavFileOutput::kLogName << "\n";
    return std::make_shared<WavFileOutput>(folder, WavFileOutput::SoundFiles::LogOnly);
}

}  // namespace

std::shared_ptr<AudioOutput> AudioOutput::shared() {
    if (!sharedOutputSlot()) sharedOutputSlot() = chooseAudioOutput();
    return sharedOutputSlot();
}

// Streams already started stay on the old output: a player holds its own reference until they end.
void AudioOutput::setShared(std::shared_ptr<AudioOutput> output) { sharedOutputSlot() = std::move(output); }

}  // namespace platform
