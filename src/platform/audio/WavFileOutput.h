#pragma once
// The sound output without a loudspeaker: every stretch a player sounded is written, scaled by
// its gain, to a WAV file of its own in a folder, and described by one line of "played.jsonl"
// there, so that a test (or a person after a headless run) can see and hear what played:
//
//   {"file":"0003-powersong.wav","name":"powersong","start_ms":1600000004000,
//    "from_s":0.0,"to_s":12.5,"gain":1.0}
//
// A stream whose gain changed while it played gives one line per stretch of equal gain (all
// in its one file). Start times are the main loop's clock. Main thread only.
//
// Without sound files (SoundFiles::LogOnly) only the log is kept, its "file" empty: a headless
// run of many hours would otherwise leave tens of megabytes of speech in the data folder.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace platform {

struct PlayedStretch {
    std::string file;  // inside the folder
    std::string name;
    std::int64_t startMs = 0;
    double fromSeconds = 0, toSeconds = 0;
    float gain = 1;
};

class WavFileOutput : public AudioOutput {
public:
    static constexpr const char* kLogName = "played.jsonl";

    enum class SoundFiles { Write, LogOnly };

    explicit WavFileOutput(std::string folder, SoundFiles files = SoundFiles::Write);
    ~WavFileOutput() override;

    std::string kind() const override { return files_ == SoundFiles::Write ? "wav" : "log"; }
    bool readsSound() const override { return files_ == SoundFiles::Write; }
    StreamId start(std::unique_ptr<AudioSource> source, const std::string& name, float gain) override;
    void setGain(StreamId id, float gain, std::int64_t framesPlayed) override;
    void stop(StreamId id, std::int64_t framesPlayed, bool toEnd) override;

    const std::string& folder() const { return folder_; }
    // The lines of the log in `folder` (lines that do not parse are skipped).
    static std::vector<PlayedStretch> readLog(const std::string& folder);
    // One line of the log (without its newline).
    static std::string logLine(const std::string& file, const std::string& name, std::int64_t startMs,
                               double fromSeconds, double toSeconds, float gain);

private:
    struct Run {
        std::int64_t fromFrame;  // stream-relative
        float gain;
        std::int64_t startMs;
    };
    struct Stream {
        std::unique_ptr<AudioSource> source;
        std::string name;
        std::int64_t firstFrame;  // the source's position at the start
        std::vector<Run> runs;
    };
    void write(StreamId id, Stream& stream, std::int64_t framesPlayed);
    void appendToLog(const std::string& lines);
    void closeLog();
    void makeFolder();

    std::string folder_, logPath_;
    int logFd_ = -1;
    SoundFiles files_;
    std::map<StreamId, Stream> streams_;
    StreamId nextId_ = 1;
    int fileCounter_ = 0;
};

}  // namespace platform
