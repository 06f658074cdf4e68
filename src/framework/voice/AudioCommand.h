#pragma once
// One playable unit of an announcement: a pause, a recorded word of the current voice, or a
// sound file named by its full path. The player made for it is kept here while it plays.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AudioPlayer;
}

class AudioCommand {
public:
    static constexpr int kTypePause = 0;
    static constexpr int kTypeWord = 1;
    static constexpr int kTypePath = 2;

    static std::shared_ptr<AudioCommand> audioCommandAsPause();
    static std::shared_ptr<AudioCommand> audioCommandWithAudioText(std::string text);
    // Any integer, despite the name: the word "%d".
    static std::shared_ptr<AudioCommand> audioCommandWithOneDigetNumber(int number);
    // The word "%d" followed by "e" before a feminine word (gender 1): 21 gives "21e".
    static std::shared_ptr<AudioCommand> audioCommandWithOneDigetNumberAndNextWordGender(int number, int gender);
    static std::shared_ptr<AudioCommand> audioCommandWithPath(std::string path);

    AudioCommand(int type, std::optional<std::string> text) : type_(type), audioText_(std::move(text)) {}

    int type() const { return type_; }
    void setType(int t) { type_ = t; }
    // The word (type 1), the file's path (type 2); none for a pause.
    const std::optional<std::string>& audioText() const { return audioText_; }
    void setAudioText(std::optional<std::string> t) { audioText_ = std::move(t); }
    const std::shared_ptr<platform::AudioPlayer>& audioPlayer() const { return audioPlayer_; }
    void setAudioPlayer(std::shared_ptr<platform::AudioPlayer> p);

    // Same type and the same text (or both without one).
    bool isEqual(const AudioCommand& other) const { return type_ == other.type_ && audioText_ == other.audioText_; }
    friend bool operator==(const AudioCommand& a, const AudioCommand& b) { return a.isEqual(b); }
    std::string description() const;

private:
    int type_;
    std::optional<std::string> audioText_;
    std::shared_ptr<platform::AudioPlayer> audioPlayer_;
};

using AudioCommandList = std::vector<std::shared_ptr<AudioCommand>>;
