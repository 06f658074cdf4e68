/*
 * Builds the commands of an announcement by pairing a type with its text. Numbers are turned into
 * text and become ordinary word commands, so playback needs no number type.
 */
#include "framework/voice/AudioCommand.h"

#include "platform/audio/AudioPlayer.h"

std::shared_ptr<AudioCommand> AudioCommand::audioCommandAsPause() {
    // No text rather than an empty one, so that any two fresh pauses compare equal.
    return std::make_shared<AudioCommand>(kTypePause, std::nullopt);
}

std::shared_ptr<AudioCommand> AudioCommand::audioCommandWithAudioText(std::string text) {
    return std::make_shared<AudioCommand>(kTypeWord, std::move(text));
}

std::shared_ptr<AudioCommand> AudioCommand::audioCommandWithOneDigetNumber(int number) {
    return audioCommandWithAudioText(std::to_string(number));
}

std::shared_ptr<AudioCommand> AudioCommand::audioCommandWithOneDigetNumberAndNextWordGender(int number, int gender) {
    return audioCommandWithAudioText(std::to_string(number) + (gender == 1 ? "e" : ""));
}

std::shared_ptr<AudioCommand> AudioCommand::audioCommandWithPath(std::string path) {
    return std::make_shared<AudioCommand>(kTypePath, std::move(path));
}

void AudioCommand::setAudioPlayer(std::shared_ptr<platform::AudioPlayer> p) { audioPlayer_ = std::move(p); }

std::string AudioCommand::description() const {
    // A command without text, such as a pause, prints "(null)".
    return "AudioCommand with type " + std::to_string(type_) + ", text " + (audioText_ ? *audioText_ : "(null)");
}
