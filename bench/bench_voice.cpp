// The voice coach: the first start of a data folder (the database's voice table read, the two
// built-in voices on the device, nothing unpacked), a downloaded pack unpacked with its words
// checked, a later start with four downloaded voices, turning a status report into words, reading
// the words' files (decoded whole, or only measured for an output that logs), and a shared 10 km
// ride replayed with voice feedback off, on with every announcement decoded and written by the
// WAV sink, and on with the log-only sink of a headless run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/database/DBPasswordStore.h"
#include "app/database/ThreadsafeDBModule.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/device/KVAudioSessionModule.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessor.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "framework/voice/VoiceResources.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/WavFileOutput.h"
#include "platform/location/Track.h"
#include "platform/zip/ZipArchive.h"
#include "support/TempFolder.h"

namespace {

struct DataFolder {
    DataFolder() { platform::Paths::setDataDir(path); }
    ~DataFolder() { platform::Paths::setDataDir(""); }
    testsupport::TempFolder folder{"fwbench-voice"};
    std::string path = folder.path().string();
};

std::shared_ptr<ThreadsafeDBModule> openDatabase(const std::string& dir) {
    return std::make_shared<ThreadsafeDBModule>(dir, nullptr, std::make_shared<DBMemoryPasswordStore>());
}

// The framework started without modules on a fresh data folder and its database.
struct StartedFramework {
    explicit StartedFramework(const std::shared_ptr<KVDefaultFrameworkSettings>& settings) {
        KVFramework::resetForTesting();
        db = openDatabase(folder.path);
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<KVHeadlessFrameworkDelegate>(), settings, db, {});
    }
    ~StartedFramework() { KVFramework::resetForTesting(); }
    DataFolder folder;
    std::shared_ptr<ThreadsafeDBModule> db;
};

VoiceRef voiceNamed(const VoiceManager& manager, const std::string& systemName) {
    for (const auto& v : manager.voices())
        if (v->systemName() == systemName) return v;
    return nullptr;
}

void BM_FirstStartOfTheVoices(benchmark::State& state) {
    auto settings = std::make_shared<KVDefaultFrameworkSettings>();
    std::size_t local = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto started = std::make_unique<StartedFramework>(settings);
        state.ResumeTiming();
        auto manager = VoiceManager::create(settings);
        state.PauseTiming();
        local = manager->locallyAvaialableVoices().size();
        manager.reset();
        started.reset();
        state.ResumeTiming();
    }
    state.counters["voices_on_device"] = double(local);
}
BENCHMARK(BM_FirstStartOfTheVoices)->Unit(benchmark::kMillisecond);

// A downloaded pack unpacked into its voice's folder: the recorded Spanish pack (222 words),
// every word checked to decode before the pack goes into place, as the voice chooser does on its
// download thread. /0 without the check (the bare unpacking), /1 with it.
void BM_UnpackADownloadedPack(benchmark::State& state) {
    const bool checked = state.range(0) != 0;
    const std::string pack = VoiceResources::folder() + "/packs/es1_v3.zip";
    if (!std::filesystem::exists(pack)) return state.SkipWithError("the Spanish pack is not built");
    auto settings = std::make_shared<KVDefaultFrameworkSettings>();
    std::size_t words = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto started = std::make_unique<StartedFramework>(settings);
        auto manager = VoiceManager::create(settings);
        const VoiceRef es1 = voiceNamed(*manager, "es1");
        std::filesystem::create_directories(es1->path());
        std::filesystem::copy_file(pack, es1->path() + "/download.zip");
        state.ResumeTiming();
        if (checked) {
            if (!manager->unzipVoiceFromZip(es1, "download.zip")) state.SkipWithError(manager->lastUnpackError().c_str());
        } else if (!platform::zip::unpack(es1->path() + "/download.zip", es1->path()).ok) {
            state.SkipWithError("the pack did not unpack");
        }
        state.PauseTiming();
        words = 0;
        for (const auto& e : std::filesystem::directory_iterator(es1->path())) words += e.path().extension() == ".mp3";
        manager.reset();
        started.reset();
        state.ResumeTiming();
    }
    state.counters["words"] = double(words);
}
BENCHMARK(BM_UnpackADownloadedPack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A later start with the four recorded packs on the device: the voice table read and each
// downloaded voice's folder looked at for a word that sounds (main thread).
void BM_StartWithFourDownloadedVoices(benchmark::State& state) {
    auto settings = std::make_shared<KVDefaultFrameworkSettings>();
    StartedFramework started(settings);
    {
        auto manager = VoiceManager::create(settings);
        for (const auto& v : manager->downloadableVoices()) {
            const std::string pack = VoiceResources::folder() + "/packs/" + v->systemName() + "_v3.zip";
            if (!std::filesystem::exists(pack)) continue;
            std::filesystem::create_directories(v->path());
            std::filesystem::copy_file(pack, v->path() + "/download.zip");
            if (!manager->unzipVoiceFromZip(v, "download.zip")) return state.SkipWithError(manager->lastUnpackError().c_str());
        }
    }
    std::size_t local = 0;
    for (auto _ : state) {
        auto manager = VoiceManager::create(settings);
        local = manager->locallyAvaialableVoices().size();
    }
    state.counters["voices_on_device"] = double(local);
}
BENCHMARK(BM_StartWithFourDownloadedVoices)->Unit(benchmark::kMillisecond);

void BM_StatusReportToWords(benchmark::State& state) {
    KVFVoiceFeedbackWordProcessor processor(nullptr, static_cast<int>(state.range(0)));
    const std::string texts[] = {"distance 12.3 kilometers", "duration 1 hour 23 minutes 45 seconds ",
                                 "pace 4 minutes 10 seconds", "speed 28.8 kph", "1234 kCal burned"};
    std::size_t words = 0;
    for (auto _ : state)
        for (const auto& t : texts) words += processor.audioCommandsForString(t).size();
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 5);
    benchmark::DoNotOptimize(words);
}
BENCHMARK(BM_StatusReportToWords)->Arg(0)->Arg(5);

// Every word file of the built-in English voice, read as the voice coach reads a word the first
// time: /0 decoded whole (an output that sounds it), /1 only measured (an output that logs).
void BM_ReadTheWordFilesOfAVoice(benchmark::State& state) {
    const bool measureOnly = state.range(0) != 0;
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(VoiceResources::folder() + "/vfb/en1"))
        if (e.path().extension() == ".mp3") paths.push_back(e.path().string());
    if (paths.empty()) return state.SkipWithError("the built-in voice is not built");
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (const auto& path : paths) {
            if (measureOnly) {
                if (auto length = platform::measureAudioFile(path)) frames += length->frames;
            } else if (auto pcm = platform::decodeAudioFile(path)) {
                frames += pcm->frames();
            }
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(paths.size()));
    benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_ReadTheWordFilesOfAVoice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReplayARide(benchmark::State& state) {
    const bool voice = state.range(0) != 0;
    const auto sound = state.range(0) == 2 ? platform::WavFileOutput::SoundFiles::LogOnly
                                           : platform::WavFileOutput::SoundFiles::Write;
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    if (!read.ok()) return state.SkipWithError("the shared ride is missing");
    std::size_t stretches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KVFramework::resetForTesting();
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        auto folder = std::make_unique<DataFolder>();
        auto db = openDatabase(folder->path);
        auto sink = std::make_shared<platform::WavFileOutput>(folder->path + "/audio", sound);
        platform::AudioOutput::setShared(sink);
        auto settings = std::make_shared<KVDefaultFrameworkSettings>();
        settings->setVfbEnabled(voice);
        settings->setVfbTimeBetweenFeedback(5);
        KVHeadlessReplay::Options options;
        options.storage = db;
        options.settings = settings;
        options.modules = {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                           SessionModule::moduleClass(), KVAudioSessionModule::moduleClass(),
                           VoiceFeedbackModule::moduleClass()};
        state.ResumeTiming();
        const auto result = KVHeadlessReplay::run(read.track, options);
        auto coach = VoiceFeedbackModule::sharedVoiceFeedbackModule();
        while (coach && coach->isPlaying()) platform::MainLoop::main().advance(0.5);
        state.PauseTiming();
        if (!result.recorded) state.SkipWithError(result.error.c_str());
        stretches = platform::WavFileOutput::readLog(folder->path + "/audio").size();
        KVFramework::resetForTesting();
        platform::AudioOutput::setShared(nullptr);
        db.reset();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["words_played"] = double(stretches);
}
BENCHMARK(BM_ReplayARide)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
