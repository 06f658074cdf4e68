// The device layers: reading a music folder, resolving a playlist, decoding tracks, and the
// WAV sink writing what played.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>
#include <string>

#include "platform/MainLoop.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/MusicLibrary.h"
#include "platform/audio/WavFileOutput.h"
#include "support/SoundFixtures.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The files of this run, made once each.
const testsupport::TempFolder& scratch() {
    // A function-local static gives the whole process one folder, so files made by one benchmark
    // are found again by the next.
    static const testsupport::TempFolder folder("bench-device");
    return folder;
}

// A music folder of `tracks` tiny tagged WAV files in 50 albums and one playlist of them all.
std::string musicFolder(int tracks) {
    // The track count is part of the folder name, so libraries of different sizes do not mix.
    const std::string root = (scratch() / ("music-" + std::to_string(tracks))).string();
    // The playlist is written last, after all the tracks, so its presence shows that the folder is
    // complete and can be used again.
    if (fs::exists(root + "/all.m3u")) return root;
    std::string list = "#EXTM3U\n";
    for (int i = 0; i < tracks; ++i) {
        // The path is relative to the root, where the playlist lies as well. Track 57 goes to
        // "Album 7/Track 57.wav", since 57 % 50 is 7.
        const std::string rel = "Album " + std::to_string(i % 50) + "/Track " + std::to_string(i) + ".wav";
        soundfixtures::writeTone(root + "/" + rel, 0.05, "Track " + std::to_string(i), "Artist", "Album");
        list += rel + "\n";
    }
    soundfixtures::writeText(root + "/all.m3u", list);
    return root;
}

// The library is a shared object that outlives the benchmark, so the folder is set first and
// reload is called in each pass to have the scan repeated.
void BM_LibraryScan(benchmark::State& state) {
    const std::string root = musicFolder(int(state.range(0)));
    auto& library = platform::MusicLibrary::shared();
    library.setFolder(root);
    for (auto _ : state) {
        library.reload();
        benchmark::DoNotOptimize(library.items().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LibraryScan)->Arg(2000)->Unit(benchmark::kMillisecond);

// Does the work of BM_LibraryScan and then asks each item for its title. The difference between
// the two times is the cost of the titles; summing their lengths keeps the calls from being
// dropped.
void BM_LibraryTags(benchmark::State& state) {
    const std::string root = musicFolder(int(state.range(0)));
    auto& library = platform::MusicLibrary::shared();
    library.setFolder(root);
    for (auto _ : state) {
        library.reload();
        std::size_t n = 0;
        for (const auto& item : library.items()) n += item->title().size();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LibraryTags)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PlaylistsResolved(benchmark::State& state) {
    const std::string root = musicFolder(int(state.range(0)));
    auto& library = platform::MusicLibrary::shared();
    library.setFolder(root);
    (void)library.items();
    // The items call before the loop keeps the folder scan out of the timing. front() needs at
    // least one playlist, which musicFolder provides with all.m3u.
    for (auto _ : state) benchmark::DoNotOptimize(library.playlists().front()->items.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlaylistsResolved)->Arg(2000)->Unit(benchmark::kMillisecond);

// Decoding a minute of CD-quality sound: how far ahead of real time the loudspeaker's feed is.
std::string minuteOfSound(const char* extension) {
    // One file per extension, kept for the run, so the sink benchmark reuses the WAV file of the
    // decoder benchmark.
    const std::string path = (scratch() / (std::string("minute") + extension)).string();
    if (fs::exists(path)) return path;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = std::string(extension) == ".mp3" ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // One second of interleaved stereo: 44 100 frames of two samples, 88 200 values.
    std::vector<short> frames(44100 * 2);
    // The amplitude of 8000 stays well inside the 16-bit range of 32 767, so no sample overflows.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = short(8000 * std::sin(double(i) * 0.01));
    // sf_writef_short counts frames, not samples, hence 44 100 for a buffer of 88 200 values. The
    // same second is written 60 times to make the minute.
    for (int s = 0; s < 60; ++s) sf_writef_short(f, frames.data(), 44100);
    sf_close(f);
    return path;
}

void BM_DecodeMinute(benchmark::State& state, const char* extension) {
    const std::string path = minuteOfSound(extension);
    // Room for 4096 frames of two channels; the read below passes the frame count, so the two
    // numbers must change together.
    std::vector<std::int16_t> buffer(4096 * 2);
    for (auto _ : state) {
        auto source = platform::openAudioFile(path);
        std::int64_t frames = 0;
        // Reads until the source returns zero or less. The last block may be shorter than 4096, so
        // the returned count is added and not the requested one.
        for (std::int64_t n; (n = source->read(buffer.data(), 4096)) > 0;) frames += n;
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK_CAPTURE(BM_DecodeMinute, mp3, ".mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMinute, wav, ".wav")->Unit(benchmark::kMillisecond);

// The WAV sink recording a minute of played music at a ducked gain.
void BM_WavSinkMinute(benchmark::State& state) {
    const std::string path = minuteOfSound(".wav");
    const std::string folder = (scratch() / "wav-sink").string();
    platform::MainLoop::main().reset();
    for (auto _ : state) {
        // Each pass starts without the previous recording. The removal lies inside the loop and is
        // part of the measured time.
        fs::remove_all(folder);
        platform::WavFileOutput sink(folder);
        const auto id = sink.start(platform::openAudioFile(path), "minute", 0.3f);
        // 60 * 44100 = 2 646 000 is the number of frames minuteOfSound writes, so the stop
        // position is the end of the track.
        sink.stop(id, 60 * 44100, true);
    }
}
BENCHMARK(BM_WavSinkMinute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
