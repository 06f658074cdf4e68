#pragma once
// One announcement: plays its audio commands one after another through the audio layer's
// players and finishes after the last. Every player is made before the first word plays, so the
// words follow each other without loading gaps; a missing word file is reported
// ("kNotifyVoiceFeedbackFileNotFoundForText") and left out, a player that cannot start is
// skipped, so every announcement ends. The operation stays executing from start() until its
// last command has played; cancellation is not honoured.
//
// Main thread only: the players keep time on the main loop's clock, so on the virtual clock of
// a replay each word sounds at its own instant.
#include <functional>
#include <memory>

#include "framework/voice/AudioCommand.h"
#include "platform/NotificationCenter.h"

class Voice;

namespace platform {
class AudioPlayer;
}

class VoiceFeedbackSayOperation : public std::enable_shared_from_this<VoiceFeedbackSayOperation> {
public:
    // `voice` resolves the words (null: every word is missing).
    VoiceFeedbackSayOperation(AudioCommandList commands, std::shared_ptr<const Voice> voice);
    ~VoiceFeedbackSayOperation();

    bool isConcurrent() const { return true; }
    bool isExecuting() const { return isExecuting_; }
    bool isFinished() const { return isFinished_; }
    const AudioCommandList& audioCommandsToSay() const { return audioCommandsToSay_; }
    int curAudioCommandIdx() const { return curAudioCommandIdx_; }

    // Run once the operation has finished (the queue's completion action).
    void setCompletionBlock(std::function<void()> block) { completionBlock_ = std::move(block); }
    // Told when isExecuting or isFinished changed, with the key ("isExecuting", "isFinished").
    void setStateObserver(std::function<void(const char* key)> observer) { stateObserver_ = std::move(observer); }

    void start();
    void prepareAudioPlayers();
    void speakAudioCommands();
    void prepareNextPlayableAudioCommand();
    void playAudioCommand();
    void audioPlayerDidFinishPlayingSuccessfully(const platform::AudioPlayer& player, bool successfully);
    void audioPlayerEndInterruption(const platform::AudioPlayer& player);

private:
    // Null when the file is no sound we can play; *missing is set when there is no such file.
    // `inPack`: a word of the voice or a sound that ships with the program, not a rider's file.
    std::shared_ptr<platform::AudioPlayer> makePlayer(const std::string& path, bool* missing = nullptr, bool inPack = false);
    void finish();
    void changeState(bool& field, bool value, const char* key);
    std::shared_ptr<platform::AudioPlayer> currentPlayer() const;

    AudioCommandList audioCommandsToSay_;
    std::shared_ptr<const Voice> voice_;
    int curAudioCommandIdx_ = -1;
    bool isExecuting_ = false;
    bool isFinished_ = false;
    std::function<void()> completionBlock_;
    std::function<void(const char*)> stateObserver_;
    platform::ObserverBag interruptions_;
};
