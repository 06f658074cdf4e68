#pragma once
// A clean sound world for a test: the virtual clock, a fresh folder with a music library in
// "music" (soundfixtures::makeMusicFolder) and a WAV sink in "audio", the system music player
// and the audio session back at their start. What played is in played().
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/MainLoop.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/MusicLibrary.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "platform/audio/WavFileOutput.h"
#include "support/SoundFixtures.h"
#include "support/TempFolder.h"

namespace testsupport {

class AudioWorld {
public:
    AudioWorld() : folder_("fw-audio"), root_(folder_.path().string()) {
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        platform::AudioSession::shared().resetForTesting();
        platform::SystemMusicPlayer::shared().resetForTesting();
        output_ = std::make_shared<platform::WavFileOutput>(audioFolder());
        platform::AudioOutput::setShared(output_);
        soundfixtures::makeMusicFolder(musicFolder());
        platform::MusicLibrary::shared().setFolder(musicFolder());
        platform::Device::current().setBattery(-1, platform::Device::BatteryState::Unknown);
    }
    ~AudioWorld() {
        platform::SystemMusicPlayer::shared().resetForTesting();
        platform::AudioSession::shared().resetForTesting();
        platform::AudioOutput::setShared(nullptr);
        output_.reset();  // writes down what still plays
        platform::MainLoop::main().reset();
    }
    AudioWorld(const AudioWorld&) = delete;
    AudioWorld& operator=(const AudioWorld&) = delete;

    const std::string& root() const { return root_; }
    std::string musicFolder() const { return root_ + "/music"; }
    std::string audioFolder() const { return root_ + "/audio"; }
    std::string music(const std::string& relative) const { return musicFolder() + "/" + relative; }
    std::vector<platform::PlayedStretch> played() const { return platform::WavFileOutput::readLog(audioFolder()); }
    platform::MediaItemRef track(const std::string& relative) const {
        return platform::MusicLibrary::shared().itemAtPath(music(relative));
    }

private:
    TempFolder folder_;  // goes last
    std::string root_;
    std::shared_ptr<platform::WavFileOutput> output_;
};

}  // namespace testsupport
