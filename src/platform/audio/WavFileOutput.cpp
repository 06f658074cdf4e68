/*
 * Records what would have been heard instead of playing it. start keeps a source together with its
 * gain history, setGain extends that history, and the samples are touched only when the stretch
 * ends: write, called from stop or the destructor, reads the played frames again, scales them into
 * a numbered WAV file if files are wanted, and appends a JSON line per gain run to the log.
 * readLog turns that log back into stretches.
 */
#include "platform/audio/WavFileOutput.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/Text.h"

namespace platform {

namespace {

// File names come from track titles: keep them plain and short.
std::string plainSoundFileName(const std::string& name) {
    std::string out;
    // Unsigned, because std::isalnum is undefined for negative values. Bytes are replaced one by
    // one: "Left turn!" becomes "Left_turn_".
    for (unsigned char c : name) {
        if (out.size() >= 40) break;
        out += (std::isalnum(c) || c == '-' || c == '_') ? char(c) : '_';
    }
    return out.empty() ? "sound" : out;
}

}  // namespace

// logPath_ is built from folder_, so folder_ must be declared before it. Numbering starts from the
// count of log entries, and a stretch logs one for each gain run, so numbers can jump: after a
// single stretch with three runs the next file is 0004.
WavFileOutput::WavFileOutput(std::string folder, SoundFiles files)
    : folder_(std::move(folder)), logPath_((std::filesystem::path(folder_) / kLogName).string()), files_(files) {
    makeFolder();
    // A later run in the same folder goes on numbering after the earlier one's files.
    fileCounter_ = int(readLog(folder_).size());
}

void WavFileOutput::makeFolder() {
    // Again before each file: a disk that had no room for it at the start may have room now.
    std::error_code ec;
    // The error code keeps a failure from throwing; it shows later, when a file cannot be opened.
    if (!std::filesystem::is_directory(folder_, ec)) std::filesystem::create_directories(folder_, ec);
}

WavFileOutput::~WavFileOutput() {
    for (auto& [id, stream] : streams_) {
        // Nobody gives a played count for streams still open at the end, so the source's progress
        // since start is used.
        const std::int64_t played = stream.source ? stream.source->position() - stream.firstFrame : 0;
        write(id, stream, played);
    }
    closeLog();
}

AudioOutput::StreamId WavFileOutput::start(std::unique_ptr<AudioSource> source, const std::string& name, float gain) {
    const StreamId id = nextId_++;
    if (!source) return id;
    Stream s;
    s.firstFrame = source->position();
    s.source = std::move(source);
    s.name = name;
    // Every stream has this first run, which setGain relies on when it reads runs.back(). Run
    // positions count from the start of the stretch, not of the source.
    s.runs.push_back({0, gain, MainLoop::main().nowMs()});
    streams_.emplace(id, std::move(s));
    return id;
}

void WavFileOutput::setGain(StreamId id, float gain, std::int64_t framesPlayed) {
    auto it = streams_.find(id);
    if (it == streams_.end() || it->second.runs.back().gain == gain) return;
    auto& runs = it->second.runs;
    // Keeps run starts strictly rising. After a change to 0.3 at frame 48000, a change to 0.5 at
    // the same frame overwrites the 0.3 instead of adding an empty run.
    if (runs.back().fromFrame >= framesPlayed) {
        runs.back().gain = gain;  // nothing sounded at the old gain
    } else {
        runs.push_back({framesPlayed, gain, MainLoop::main().nowMs()});
    }
}

void WavFileOutput::stop(StreamId id, std::int64_t framesPlayed, bool) {
    auto it = streams_.find(id);
    if (it == streams_.end()) return;
    write(id, it->second, framesPlayed);
    streams_.erase(it);
}

void WavFileOutput::write(StreamId, Stream& stream, std::int64_t framesPlayed) {
    // A stretch of which nothing was heard leaves neither a file nor a log line.
    if (!stream.source || framesPlayed <= 0) return;
    const AudioFormat format = stream.source->format();
    const double rate = format.sampleRate;
    ++fileCounter_;
    std::string file;
    SNDFILE* out = nullptr;
    if (files_ == SoundFiles::Write) {  // only the log otherwise: no name to make
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%04d-", fileCounter_);
        file = prefix + plainSoundFileName(stream.name) + ".wav";
        const std::string path = (std::filesystem::path(folder_) / file).string();
        makeFolder();
        SF_INFO info{};
        info.samplerate = format.sampleRate;
        info.channels = format.channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        out = sf_open(path.c_str(), SFM_WRITE, &info);
    }
    std::int64_t written = 0;
    if (out) {
        constexpr std::int64_t kChunk = 4096;
        std::vector<std::int16_t> buffer(std::size_t(kChunk) * std::size_t(format.channels));
        stream.source->seek(stream.firstFrame);
        // Lives outside the chunk loop because runs carry over between chunks. With runs from 0
        // and 5000, the switch comes at frame 904 of the second chunk (4096 + 904).
        std::size_t run = 0;
        while (written < framesPlayed) {
            // 10000 frames are read as 4096, 4096 and 1808; a source that ends early ends the file
            // early.
            const std::int64_t n = stream.source->read(buffer.data(), std::min(kChunk, framesPlayed - written));
            if (n <= 0) break;
            for (std::int64_t f = 0; f < n; ++f) {
                while (run + 1 < stream.runs.size() && stream.runs[run + 1].fromFrame <= written + f) ++run;
                // The clamp keeps scaled samples within 16 bits; the log keeps the gain as it was
                // set.
                const float g = std::clamp(stream.runs[run].gain, 0.0f, 1.0f);
                if (g == 1.0f) continue;
                for (int c = 0; c < format.channels; ++c) {
                    auto& s = buffer[std::size_t(f) * std::size_t(format.channels) + std::size_t(c)];
                    s = std::int16_t(std::lround(s * g));
                }
            }
            sf_writef_short(out, buffer.data(), n);
            written += n;
        }
        sf_close(out);
    }

    // Each run ends where the next begins, the last at framesPlayed, and times count from the
    // start of the source. At 44100 Hz with firstFrame 44100, runs from 0 and 22050 and 66150
    // frames played, the lines cover 1.0 to 1.5 and 1.5 to 2.5 seconds.
    std::string lines;
    const std::string name = validUtf8(stream.name);  // JSON text must be UTF-8
    for (std::size_t i = 0; i < stream.runs.size(); ++i) {
        const Run& r = stream.runs[i];
        const std::int64_t end = i + 1 < stream.runs.size() ? stream.runs[i + 1].fromFrame : framesPlayed;
        if (end <= r.fromFrame) continue;
        lines += logLine(file, name, r.startMs, (stream.firstFrame + r.fromFrame) / rate,
                         (stream.firstFrame + end) / rate, r.gain);
        lines += '\n';
    }
    appendToLog(lines);
}

std::string WavFileOutput::logLine(const std::string& file, const std::string& name, std::int64_t startMs,
                                   double fromSeconds, double toSeconds, float gain) {
    // The JSON library's own escaping and number forms, but no object built per line: a long
    // replay logs thousands. Keys in the order the library writes an object's.
    std::string line;
    line.reserve(96 + file.size() + name.size());
    // The serializer appends to `line` as well, so keys and values interleave in call order. It is
    // the library's internal class, so an upgrade may change it.
    nlohmann::detail::serializer<nlohmann::json> out(nlohmann::detail::output_adapter<char>(line), ' ');
    auto field = [&](const char* key, const nlohmann::json& value) {
        line += key;
        out.dump(value, false, false, 0);
    };
    field("{\"file\":", file);
    field(",\"from_s\":", fromSeconds);
    field(",\"gain\":", double(gain));
    field(",\"name\":", name);
    field(",\"start_ms\":", startMs);
    field(",\"to_s\":", toSeconds);
    line += '}';
    return line;
}

void WavFileOutput::appendToLog(const std::string& lines) {
    // The log stays open between stretches (a headless replay logs thousands); it is opened
    // again when it was deleted meanwhile.
    struct stat st {};
    // A deleted file still accepts writes through an open descriptor, but they would be lost with
    // it; a link count of 0 reveals that.
    if (logFd_ >= 0 && (::fstat(logFd_, &st) != 0 || st.st_nlink == 0)) closeLog();
    if (logFd_ < 0) {
        makeFolder();
        logFd_ = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (logFd_ < 0) return;
    }
    std::size_t done = 0;
    // write may take only part of the data. A signal just repeats the call; another failure drops
    // the remaining lines and closes the log, so the next stretch opens it afresh.
    while (done < lines.size()) {
        const ssize_t n = ::write(logFd_, lines.data() + done, lines.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            closeLog();
            return;
        }
        done += std::size_t(n);
    }
}

void WavFileOutput::closeLog() {
    if (logFd_ >= 0) ::close(logFd_);
    logFd_ = -1;
}

std::vector<PlayedStretch> WavFileOutput::readLog(const std::string& folder) {
    std::vector<PlayedStretch> out;
    std::ifstream in(std::filesystem::path(folder) / kLogName);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a broken line, such as one cut short, parses to a discarded value
        // that is no object and is skipped. A missing log gives an empty list.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        PlayedStretch p;
        p.file = j.value("file", "");
        p.name = j.value("name", "");
        p.startMs = j.value("start_ms", std::int64_t(0));
        p.fromSeconds = j.value("from_s", 0.0);
        p.toSeconds = j.value("to_s", 0.0);
        p.gain = j.value("gain", 1.0f);
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace platform
