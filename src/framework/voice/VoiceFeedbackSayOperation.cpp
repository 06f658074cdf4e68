#include "framework/voice/VoiceFeedbackSayOperation.h"

#include "framework/core/KVNotifications.h"
#include "framework/records/Voice.h"
#include "framework/voice/VoiceResources.h"
#include "platform/Files.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/SystemMusicPlayer.h"

namespace {

// Our speech follows the loudness the rider chose for the music.
float musicVolume() { return platform::SystemMusicPlayer::shared().volume(); }

}  // namespace

VoiceFeedbackSayOperation::VoiceFeedbackSayOperation(AudioCommandList commands, std::shared_ptr<const Voice> voice)
    : audioCommandsToSay_(std::move(commands)), voice_(std::move(voice)) {}

VoiceFeedbackSayOperation::~VoiceFeedbackSayOperation() {
    for (const auto& c : audioCommandsToSay_)
        if (c->audioPlayer()) c->audioPlayer()->setFinishedHandler({});
}

void VoiceFeedbackSayOperation::changeState(bool& field, bool value, const char* key) {
    if (field == value) return;
    field = value;
    if (stateObserver_) stateObserver_(key);
}

void VoiceFeedbackSayOperation::start() {
    if (isExecuting_ || isFinished_) return;
    changeState(isExecuting_, true, "isExecuting");
    // The platform pauses no player of ours when the sound server takes the audio away; the
    // operation does, and plays on where it stopped when the audio comes back.
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<VoiceFeedbackSayOperation> weak = weak_from_this();
    center.observe(interruptions_, kNotifyAudioSessionBeginInterruption, nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            if (auto p = self->currentPlayer()) p->pause();
    });
    center.observe(interruptions_, kNotifyAudioSessionEndInterruption, nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            if (auto p = self->currentPlayer()) self->audioPlayerEndInterruption(*p);
    });
    prepareAudioPlayers();
    speakAudioCommands();
}

std::shared_ptr<platform::AudioPlayer> VoiceFeedbackSayOperation::makePlayer(const std::string& path) {
    auto player = platform::AudioPlayer::withFile(path);
    if (!player) return nullptr;
    std::weak_ptr<VoiceFeedbackSayOperation> weak = weak_from_this();
    platform::AudioPlayer* raw = player.get();
    player->setFinishedHandler([weak, raw](bool ok) {
        if (auto self = weak.lock()) self->audioPlayerDidFinishPlayingSuccessfully(*raw, ok);
    });
    return player;
}

void VoiceFeedbackSayOperation::prepareAudioPlayers() {
    for (const auto& command : audioCommandsToSay_) {
        std::string path;
        if (command->type() == AudioCommand::kTypeWord) {
            const std::string word = command->audioText().value_or("");
            path = voice_ ? voice_->soundFilePathForText(word) : std::string();
            if (path.empty() || !platform::files::exists(path)) {
                postNotificationNameObjectUserObject(kNotifyVoiceFeedbackFileNotFoundForText, this, word);
                continue;
            }
        } else if (command->type() == AudioCommand::kTypePath) {
            path = command->audioText().value_or("");
        } else {
            continue;  // pauses get their player when they play
        }
        command->setAudioPlayer(makePlayer(path));
    }
}

void VoiceFeedbackSayOperation::speakAudioCommands() {
    curAudioCommandIdx_ = -1;
    prepareNextPlayableAudioCommand();
    playAudioCommand();
}

void VoiceFeedbackSayOperation::prepareNextPlayableAudioCommand() {
    // Our players open and read the head of their file when they are made, in
    // prepareAudioPlayers: the next words are ready before the first one plays.
}

std::shared_ptr<platform::AudioPlayer> VoiceFeedbackSayOperation::currentPlayer() const {
    if (!isExecuting_ || curAudioCommandIdx_ < 0 || curAudioCommandIdx_ >= int(audioCommandsToSay_.size())) return nullptr;
    return audioCommandsToSay_[std::size_t(curAudioCommandIdx_)]->audioPlayer();
}

void VoiceFeedbackSayOperation::playAudioCommand() {
    // A loop rather than the recursion of "skip and play the next": a long run of missing
    // words costs no stack.
    while (true) {
        ++curAudioCommandIdx_;
        if (curAudioCommandIdx_ >= int(audioCommandsToSay_.size())) return finish();
        const auto& command = audioCommandsToSay_[std::size_t(curAudioCommandIdx_)];
        switch (command->type()) {
            case AudioCommand::kTypeWord:
            case AudioCommand::kTypePath:
                if (!command->audioPlayer()) continue;
                command->audioPlayer()->setVolume(musicVolume());
                if (!command->audioPlayer()->play()) continue;
                return;  // the finish callback plays the next command
            case AudioCommand::kTypePause: {
                auto player = makePlayer(VoiceResources::pathForResource("pause", "mp3"));
                if (!player) continue;
                command->setAudioPlayer(player);
                if (!player->play()) continue;
                return;
            }
            default:
                continue;
        }
    }
}

void VoiceFeedbackSayOperation::audioPlayerDidFinishPlayingSuccessfully(const platform::AudioPlayer& player, bool) {
    // Only the player of the command playing now moves the announcement on.
    if (currentPlayer().get() != &player) return;
    playAudioCommand();
}

void VoiceFeedbackSayOperation::audioPlayerEndInterruption(const platform::AudioPlayer& player) {
    auto current = currentPlayer();
    if (current.get() != &player || current->isPlaying()) return;
    current->setVolume(musicVolume());
    current->play();
}

void VoiceFeedbackSayOperation::finish() {
    interruptions_.clear();
    changeState(isExecuting_, false, "isExecuting");
    changeState(isFinished_, true, "isFinished");
    auto keep = shared_from_this();
    if (auto block = std::move(completionBlock_)) block();
}
