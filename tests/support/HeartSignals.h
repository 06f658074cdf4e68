#pragma once
// What the headset-jack heart-rate receiver puts on the microphone, made in the test: short
// 5.3 kHz bursts (pulses) on silence or noise. An uncoded strap gives one pulse per heartbeat; a
// coded strap gives a group of three pulses per heartbeat, the last two gaps spelling its id (a
// column gap, then a row gap, as the decoder's code table has them), the heartbeat falling on
// the group's last pulse.
//
//   heartsignals::Signal s;                  // 44 100 Hz
//   s.uncodedBeats(0.5, 30, 60);             // a pulse at 0.5 s and every second after, to 30 s
//   s.noise(0, 30, 3000);                    // below the decoder's threshold of 10 000
//   s.writeWav(path);                        // 16-bit mono
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"

namespace heartsignals {

inline constexpr int kRate = 44100;
inline constexpr int kPulseAmplitude = 20000;  // twice the decoder's default threshold
inline constexpr double kPulseSeconds = 0.002;
inline constexpr double kBurstHz = 5300;

// Row gaps by row number and column gaps by column number (the strap id is 4 * row + column).
inline constexpr double kRowGaps[] = {0.05, 0.06, 0.07, 0.04};
inline constexpr double kColumnGaps[] = {0.08, 0.10, 0.12, 0.14};
inline double rowGap(int strapId) { return kRowGaps[strapId / 4]; }
inline double columnGap(int strapId) { return kColumnGaps[strapId % 4]; }

class Signal {
public:
    explicit Signal(int rate = kRate) : rate_(rate) {}

    int rate() const { return rate_; }
    const std::vector<std::int16_t>& samples() const { return samples_; }
    double seconds() const { return double(samples_.size()) / rate_; }

    // Silence up to `seconds`.
    void extendTo(double seconds) {
        const auto n = std::size_t(std::llround(seconds * rate_));
        if (samples_.size() < n) samples_.resize(n, 0);
    }

    void pulse(double at, int amplitude = kPulseAmplitude) {
        const auto first = std::size_t(std::llround(at * rate_));
        const auto length = std::size_t(std::llround(kPulseSeconds * rate_));
        extendTo(double(first + length) / rate_);
        for (std::size_t k = 0; k < length; ++k) {
            // Starts on a crest so that every pulse is found at the same point of its burst.
            const double v = amplitude * std::cos(2 * M_PI * kBurstHz * double(k) / rate_);
            add(first + k, v);
        }
    }

    // One pulse per beat from `from` on, while before `to`.
    void uncodedBeats(double from, double to, double bpm) {
        for (double t = from; t < to; t += 60.0 / bpm) pulse(t);
    }

    // One group per beat; each heartbeat is the group's last pulse, at `from` + k * 60 / bpm.
    void codedBeats(double from, double to, double bpm, int strapId) {
        for (double t = from; t < to; t += 60.0 / bpm) group(t, strapId);
    }
    // A group whose last pulse lies at `beat`. A split column gap has a noise pulse inside it
    // at `splitAt` seconds after the group's first pulse.
    void group(double beat, int strapId, double splitAt = 0) {
        const double last = beat, middle = last - rowGap(strapId), first = middle - columnGap(strapId);
        pulse(first);
        if (splitAt > 0) pulse(first + splitAt);
        pulse(middle);
        pulse(last);
    }

    // Uniform noise of at most `amplitude` between two times, added to what is there.
    void noise(double from, double to, int amplitude, unsigned seed = 7) {
        extendTo(to);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> d(-amplitude, amplitude);
        for (auto i = std::size_t(std::llround(from * rate_)); i < std::size_t(std::llround(to * rate_)); ++i) add(i, d(random));
    }

    // Consecutive buffers of `seconds` each (the last one may be shorter).
    std::vector<std::vector<std::int16_t>> buffers(double seconds = 1.0) const {
        std::vector<std::vector<std::int16_t>> out;
        const auto n = std::size_t(std::llround(seconds * rate_));
        for (std::size_t at = 0; at < samples_.size(); at += n)
            out.emplace_back(samples_.begin() + std::ptrdiff_t(at),
                             samples_.begin() + std::ptrdiff_t(std::min(samples_.size(), at + n)));
        return out;
    }

    std::shared_ptr<platform::PcmBuffer> pcm() const {
        auto p = std::make_shared<platform::PcmBuffer>();
        p->format = {rate_, 1};
        p->samples = samples_;
        return p;
    }

    bool writeWav(const std::string& path) const {
        SF_INFO info{};
        info.samplerate = rate_;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!f) return false;
        const auto written = sf_writef_short(f, samples_.data(), sf_count_t(samples_.size()));
        sf_close(f);
        return written == sf_count_t(samples_.size());
    }

private:
    void add(std::size_t i, double v) {
        if (i >= samples_.size()) samples_.resize(i + 1, 0);
        samples_[i] = std::int16_t(std::clamp(samples_[i] + std::lround(v), -32768L, 32767L));
    }

    int rate_;
    std::vector<std::int16_t> samples_;
};

}  // namespace heartsignals
