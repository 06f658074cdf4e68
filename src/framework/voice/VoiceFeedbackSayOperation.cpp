#include "framework/voice/VoiceFeedbackSayOperation.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "framework/core/KVNotifications.h"
#include "framework/records/Voice.h"
#include "framework/voice/VoiceResources.h"
#include "platform/Files.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/SystemMusicPlayer.h"

namespace {

// Our speech follows the loudness the rider chose for the music.
float musicVolume() { return platform::SystemMusicPlayer::shared().volume(); }

// A ride says the same few words again and again: each word file is read once. Its length is
// kept, and its sound too when the output reads sound; an output that only logs what played
// (a headless replay) needs the length alone, which the file's frame headers give without
// decoding. A file that changed (a voice pack updated) is read anew; long files (a rider's own
// cheer) are played from the file as before.
constexpr off_t kMaxCachedFileBytes = 256 * 1024;
constexpr std::size_t kMaxCachedSamples = 16 * 1024 * 1024;  // 32 MB of sound
constexpr std::size_t kMaxCachedFiles = 4096;

struct WordFile {
    platform::AudioFileLength length;
    std::shared_ptr<const platform::PcmBuffer> pcm;  // null until an output reads the sound
    off_t size = 0;
    struct timespec mtime {};
    std::string name;  // the player's, the file's stem
    std::uint64_t packs = 0;  // VoiceResources::knownFilesGeneration when read
};

// Null with *missing set when there is no such file; null alone when it is no sound we can play.
// A file of a voice pack (`inPack`) read before is not looked at again until the packs change.
std::shared_ptr<platform::AudioPlayer> playerForFile(const std::string& path, bool* missing = nullptr,
                                                     bool inPack = false) {
    static auto* cache = new std::unordered_map<std::string, WordFile>;  // main thread only
    static std::size_t cachedSamples = 0;
    const std::uint64_t packs = VoiceResources::knownFilesGeneration();
    const auto output = platform::AudioOutput::shared();
    const bool wantSound = !output || output->readsSound();
    if (inPack) {
        if (auto it = cache->find(path); it != cache->end() && it->second.packs == packs && (it->second.pcm || !wantSound)) {
            if (it->second.pcm) return platform::AudioPlayer::withPcm(it->second.pcm, it->second.name);
            return platform::AudioPlayer::withMeasuredFile(path, it->second.length, it->second.name);
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (missing) *missing = true;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxCachedFileBytes) return platform::AudioPlayer::withFile(path);
    auto it = cache->find(path);
    if (it != cache->end() && (it->second.size != st.st_size || it->second.mtime.tv_sec != st.st_mtim.tv_sec ||
                               it->second.mtime.tv_nsec != st.st_mtim.tv_nsec)) {
        if (it->second.pcm) cachedSamples -= it->second.pcm->samples.size();
        cache->erase(it);
        it = cache->end();
    }
    if (it == cache->end() || (wantSound && !it->second.pcm)) {
        WordFile word{{}, nullptr, st.st_size, st.st_mtim, std::filesystem::path(path).stem().string(), packs};
        if (wantSound) {
            std::shared_ptr<const platform::PcmBuffer> pcm = platform::decodeAudioFile(path);
            if (!pcm || !pcm->format.valid()) return nullptr;
            word.length = {pcm->format, pcm->frames()};
            word.pcm = std::move(pcm);
        } else {
            auto length = platform::measureAudioFile(path);
            if (!length || !length->format.valid()) return nullptr;
            word.length = *length;
        }
        if (it != cache->end()) cache->erase(it);
        const std::size_t samples = word.pcm ? word.pcm->samples.size() : 0;
        if (cachedSamples + samples > kMaxCachedSamples || cache->size() >= kMaxCachedFiles) {
            cache->clear();
            cachedSamples = 0;
        }
        cachedSamples += samples;
        it = cache->emplace(path, std::move(word)).first;
    }
    it->second.packs = packs;  // looked at now
    if (it->second.pcm) return platform::AudioPlayer::withPcm(it->second.pcm, it->second.name);
    return platform::AudioPlayer::withMeasuredFile(path, it->second.length, it->second.name);
}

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

std::shared_ptr<platform::AudioPlayer> VoiceFeedbackSayOperation::makePlayer(const std::string& path, bool* missing,
                                                                              bool inPack) {
    auto player = playerForFile(path, missing, inPack);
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
            bool missing = path.empty();
            if (!missing) command->setAudioPlayer(makePlayer(path, &missing, true));
            if (missing) postNotificationNameObjectUserObject(kNotifyVoiceFeedbackFileNotFoundForText, this, word);
        } else if (command->type() == AudioCommand::kTypePath) {
            command->setAudioPlayer(makePlayer(command->audioText().value_or("")));
        }
        // pauses get their player when they play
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
                auto player = makePlayer(VoiceResources::pathForResource("pause", "mp3"), nullptr, true);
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
