#pragma once
// Small sound files made in the test: tones of a given length (WAV with title and artist tags,
// or mp3 by the file's extension), and a music folder of such tracks with playlists.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace soundfixtures {

inline constexpr int kRate = 8000;  // Hz: small files, still a valid mp3 rate

// A square tone of `seconds` at `amplitude` (of 32767), mono, 8 kHz; false when not written.
inline bool writeTone(const std::string& path, double seconds, const std::string& title = {},
                      const std::string& artist = {}, const std::string& album = {}, int amplitude = 16000) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    const bool mp3 = std::filesystem::path(path).extension() == ".mp3";
    info.format = mp3 ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    if (!title.empty()) sf_set_string(f, SF_STR_TITLE, title.c_str());
    if (!artist.empty()) sf_set_string(f, SF_STR_ARTIST, artist.c_str());
    if (!album.empty()) sf_set_string(f, SF_STR_ALBUM, album.c_str());
    const int frames = int(std::lround(seconds * kRate));
    std::vector<short> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) samples[std::size_t(i)] = short((i / 20) % 2 ? amplitude : -amplitude);
    sf_writef_short(f, samples.data(), frames);
    sf_close(f);
    return true;
}

// The largest absolute sample of a 16-bit sound file, or -1 when it cannot be read.
inline int peakOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    std::vector<short> buffer(4096 * std::size_t(info.channels));
    int peak = 0;
    for (sf_count_t n; (n = sf_readf_short(f, buffer.data(), 4096)) > 0;)
        for (sf_count_t i = 0; i < n * info.channels; ++i) peak = std::max(peak, std::abs(int(buffer[std::size_t(i)])));
    sf_close(f);
    return peak;
}

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Track {
    std::string relativePath, title, artist;
    double seconds;
};

// Three short tracks, a playlist of two of them and an empty playlist.
inline std::vector<Track> sampleTracks() {
    return {{"Alpine/01 Climb.wav", "Climb", "Summit Crew", 40},
            {"Alpine/02 Descent.wav", "Descent", "Summit Crew", 30},
            {"Loose/Sprint.wav", "Sprint", "", 20}};
}

inline void makeMusicFolder(const std::string& root, const std::vector<Track>& tracks = sampleTracks()) {
    for (const auto& t : tracks) writeTone(root + "/" + t.relativePath, t.seconds, t.title, t.artist, "Ride Mix");
    writeText(root + "/Hill day.m3u", "#EXTM3U\n#EXTINF:40,Climb\nAlpine/01 Climb.wav\nLoose/Sprint.wav\n");
    writeText(root + "/Empty.m3u", "#EXTM3U\n");
}

}  // namespace soundfixtures
