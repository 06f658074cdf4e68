#pragma once
// Decoded sound as 16-bit interleaved frames, read from a file (mp3 through libmpg123, WAV,
// FLAC, Ogg/Opus, AIFF and the other formats of libsndfile) or from a buffer in memory.
// A source is read by one thread at a time; every stream that sounds a file opens its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct AudioFormat {
    int sampleRate = 0;  // frames per second
    int channels = 0;
    bool valid() const { return sampleRate > 0 && channels > 0; }
};

// Sound in memory: what a synthesised beep or a recorded word is before it plays.
struct PcmBuffer {
    AudioFormat format;
    std::vector<std::int16_t> samples;  // interleaved, format.channels per frame
    std::int64_t frames() const { return format.channels > 0 ? std::int64_t(samples.size()) / format.channels : 0; }
    double duration() const { return format.sampleRate > 0 ? double(frames()) / format.sampleRate : 0; }
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual AudioFormat format() const = 0;
    // Total frames; an estimate for some mp3 files (no frame index).
    virtual std::int64_t frames() const = 0;
    // The next frame read() delivers.
    virtual std::int64_t position() const = 0;
    // Moves to a frame (clamped to 0..frames()); false when the file cannot seek.
    virtual bool seek(std::int64_t frame) = 0;
    // Reads up to `frames` frames into `out` (frames * channels samples); 0 at the end.
    virtual std::int64_t read(std::int16_t* out, std::int64_t frames) = 0;

    double duration() const {
        const AudioFormat f = format();
        return f.sampleRate > 0 ? double(frames()) / f.sampleRate : 0;
    }
};

// What a file says about itself, read without decoding it whole. Texts are empty when the file
// has no such tag.
struct AudioFileInfo {
    AudioFormat format;
    double duration = 0;  // seconds
    std::string title, artist, album;
};

// Opens a file for decoding; null, with the reason in *error, when it is missing, not sound,
// or of a shape we refuse (more than kMaxChannels channels, a rate outside 1 Hz .. 384 kHz).
std::unique_ptr<AudioSource> openAudioFile(const std::string& path, std::string* error = nullptr);
std::optional<AudioFileInfo> readAudioFileInfo(const std::string& path, std::string* error = nullptr);
// The exact length of a file, found without decoding it (an mp3's frames are scanned).
struct AudioFileLength {
    AudioFormat format;
    std::int64_t frames = 0;
};
std::optional<AudioFileLength> measureAudioFile(const std::string& path, std::string* error = nullptr);
// A source over a file of known length that opens and decodes the file only when its first
// frames are read: an output that only logs what played costs no decoding.
std::unique_ptr<AudioSource> openMeasuredAudioFile(const std::string& path, const AudioFileLength& length);
// A source over a shared buffer (the buffer is never copied).
std::unique_ptr<AudioSource> makePcmSource(std::shared_ptr<const PcmBuffer> pcm);
// Decodes a whole file into memory (short sounds: beeps, words).
std::shared_ptr<PcmBuffer> decodeAudioFile(const std::string& path, std::string* error = nullptr);

inline constexpr int kMaxChannels = 8;
inline constexpr int kMaxSampleRate = 384000;

}  // namespace platform
