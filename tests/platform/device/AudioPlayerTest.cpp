// Decoding, and players keeping time on the main loop's clock while the WAV sink records what
// sounded, at which gain.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/audio/AudioPlayer.h"
#include "platform/Paths.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/WavFileOutput.h"
#include "support/AudioTestEnvironment.h"

using namespace platform;

namespace {

// Gives each test a fresh audio world and the main loop whose clock drives the players. A test
// writes or builds a sound, plays it and advances the loop; no real time has to pass. It then
// reads back the stretches the sink logged: name, start, from and to in seconds, gain, and the
// sound file if one was written.
class AudioPlayerTest : public ::testing::Test {
protected:
    testsupport::AudioWorld world;
    MainLoop& loop = MainLoop::main();
};

// An ID3v2.3 tag with one text frame in front of an mp3 stream.
std::string id3Tagged(const std::string& mp3, const std::string& title) {
    std::string frame = "TIT2";
    // The zero byte in front names the text encoding. It is built by count, since a "\0" literal
    // would convert to an empty string.
    const std::string body = std::string(1, '\0') + title;  // ISO-8859-1
    // Counts the body alone, without the frame's ten-byte header: "Sprint finish" has 13 letters,
    // so 14 with the encoding byte.
    const std::uint32_t size = std::uint32_t(body.size());
    // In version 2.3 a frame's size is a plain big-endian number, unlike the tag's size further
    // down.
    frame += char(size >> 24), frame += char(size >> 16), frame += char(size >> 8), frame += char(size);
    // Two empty flag bytes complete the frame header.
    frame += std::string(2, '\0') + body;
    // The tag's size leaves out the tag's own ten-byte header: for "Sprint finish" it is 10 + 14 =
    // 24.
    const std::uint32_t total = std::uint32_t(frame.size());
    std::string tag = "ID3";
    // Major version 3, revision 0, no flags.
    tag += char(3), tag += char(0), tag += char(0);
    // Sync-safe size: 7 bits per byte.
    tag += char((total >> 21) & 0x7f), tag += char((total >> 14) & 0x7f), tag += char((total >> 7) & 0x7f), tag += char(total & 0x7f);
    return tag + frame + mp3;
}

}  // namespace

TEST_F(AudioPlayerTest, FilesDecodeWithTheirLengthAndTags) {
    ASSERT_TRUE(soundfixtures::writeTone(world.root() + "/tone.wav", 2.5, "Warm-up", "Coach", "Drills"));
    ASSERT_TRUE(soundfixtures::writeTone(world.root() + "/plain.mp3", 2.0));
    // The tagged file is the same mp3 stream behind a tag, so the reader has to step over the tag
    // to find the sound.
    std::ifstream in(world.root() + "/plain.mp3", std::ios::binary);
    const std::string mp3((std::istreambuf_iterator<char>(in)), {});
    soundfixtures::writeText(world.root() + "/tagged.mp3", id3Tagged(mp3, "Sprint finish"));

    auto wav = readAudioFileInfo(world.root() + "/tone.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format.sampleRate, soundfixtures::kRate);
    EXPECT_NEAR(wav->duration, 2.5, 1e-6);
    EXPECT_EQ(wav->title, "Warm-up");
    EXPECT_EQ(wav->artist, "Coach");
    EXPECT_EQ(wav->album, "Drills");

    auto tagged = readAudioFileInfo(world.root() + "/tagged.mp3");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->title, "Sprint finish");
    EXPECT_NEAR(tagged->duration, 2.0, 0.15);  // mp3 frames round the length up

    // Decoding whole gives the samples of the tone (mp3 through its decoder, lossy).
    auto pcm = decodeAudioFile(world.root() + "/tone.wav");
    ASSERT_TRUE(pcm);
    // 2.5 s at 8000 frames a second.
    EXPECT_EQ(pcm->frames(), 20000);
    // The tone opens at its negative peak, so the first sample shows that nothing was put in front
    // of it or scaled.
    EXPECT_EQ(pcm->samples[0], -16000);
    auto decodedMp3 = decodeAudioFile(world.root() + "/tagged.mp3");
    ASSERT_TRUE(decodedMp3);
    EXPECT_NEAR(decodedMp3->duration(), 2.0, 0.15);
}

TEST_F(AudioPlayerTest, WhatIsNoSoundIsRefusedWithItsReason) {
    soundfixtures::writeText(world.root() + "/notes.mp3", "not an mpeg stream at all");
    soundfixtures::writeText(world.root() + "/notes.wav", "RIFF....WAVEjunk");
    // A missing path and a folder both count as no file at all; a file with unusable contents is
    // named in the reason instead.
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {{world.root() + "/missing.wav", "no such file"},
                 {world.root() + "/notes.wav", "notes.wav"},
                 {world.root() + "/notes.mp3", "notes.mp3"},
                 {world.root(), "no such file"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(AudioPlayer::withFile(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(readAudioFileInfo(c.path));
        // Emptied so that the reason found next comes from measuring and is not left over from the
        // player.
        error.clear();
        EXPECT_FALSE(measureAudioFile(c.path, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A file measured without decoding has exactly the length its decoding gives (the log of what
// played depends on it), and its player sounds the same samples, from any point. Files of other
// rates and channels follow each other: the measuring decoder is reused.
TEST_F(AudioPlayerTest, AMeasuredFileHasItsDecodedLengthAndSoundsTheSame) {
    // Writes an mp3 with a chosen rate and channel count, so that files of different formats can
    // follow each other through the decoder.
    auto writeMp3 = [](const std::string& path, int rate, int channels, double seconds) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!f) return false;
        // Rounded, because a product such as 1.3 * 22050 may come out a hair under 28665 and would
        // lose a frame if cut.
        const auto frames = sf_count_t(std::lround(seconds * rate));
        std::vector<short> samples(std::size_t(frames) * std::size_t(channels));
        // The sine runs over the interleaved index, so left and right differ slightly and swapped
        // channels would show. A height of 9000 leaves room against clipping.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = short(std::lround(9000 * std::sin(double(i) / 7)));
        // Takes a number of frames, not of samples: 28665 for the stereo file, whose vector holds
        // 57330.
        sf_writef_short(f, samples.data(), frames);
        // Closing writes out what the encoder still holds, so it has to happen before the file is
        // measured.
        sf_close(f);
        return true;
    };
    const std::string root = world.root();
    ASSERT_TRUE(soundfixtures::writeTone(root + "/tone.wav", 2.5));
    ASSERT_TRUE(soundfixtures::writeTone(root + "/word.mp3", 0.7));
    ASSERT_TRUE(writeMp3(root + "/stereo.mp3", 22050, 2, 1.3));
    ASSERT_TRUE(writeMp3(root + "/fast.mp3", 44100, 1, 0.4));
    std::ifstream in(root + "/word.mp3", std::ios::binary);
    soundfixtures::writeText(root + "/tagged.mp3", id3Tagged(std::string(std::istreambuf_iterator<char>(in), {}), "Go"));
    struct Case {
        const char* file;
        double startAt;  // seconds
    } cases[] = {{"tone.wav", 0}, {"word.mp3", 0}, {"stereo.mp3", 0}, {"fast.mp3", 0}, {"tagged.mp3", 0},
                 {"stereo.mp3", 0.5}, {"word.mp3", 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.startAt));
        const std::string path = root + "/" + c.file;
        const auto length = measureAudioFile(path);
        const auto pcm = decodeAudioFile(path);
        ASSERT_TRUE(length && pcm);
        EXPECT_EQ(length->format.sampleRate, pcm->format.sampleRate);
        EXPECT_EQ(length->format.channels, pcm->format.channels);
        EXPECT_EQ(length->frames, pcm->frames());
        // Two empty results would agree as well, so the length must also be positive.
        EXPECT_GT(length->frames, 0);

        auto player = AudioPlayer::withMeasuredFile(path, *length);
        ASSERT_TRUE(player);
        EXPECT_EQ(player->duration(), pcm->duration());
        EXPECT_EQ(player->name(), std::filesystem::path(path).stem().string());
        // Set before play(), so the one stretch begins at this point and no stretch is logged for
        // the time before it.
        player->setCurrentTime(c.startAt);
        // The log grows with every round of the loop, so what this round adds is counted from
        // here.
        const std::size_t before = world.played().size();
        ASSERT_TRUE(player->play());
        // The full duration and a little more reaches the end from any starting point, so the
        // stretch is closed and its file can be read.
        loop.advance(player->duration() + 0.1);
        const auto played = world.played();
        ASSERT_EQ(played.size(), before + 1);
        // libsndfile wants the format field zero when it opens a file for reading, hence the
        // cleared struct.
        SF_INFO info{};
        SNDFILE* f = sf_open((world.audioFolder() + "/" + played.back().file).c_str(), SFM_READ, &info);
        ASSERT_TRUE(f);
        std::vector<short> heard(std::size_t(info.frames) * std::size_t(info.channels));
        sf_readf_short(f, heard.data(), info.frames);
        sf_close(f);
        // Seconds to frames first, then to interleaved samples: 0.5 s of the 22050 Hz stereo file
        // is frame 11025, sample 22050. Rounding before the multiplication keeps the offset on a
        // frame's first channel.
        const auto from = std::size_t(std::llround(c.startAt * pcm->format.sampleRate)) * std::size_t(pcm->format.channels);
        const std::vector<short> expected(pcm->samples.begin() + std::ptrdiff_t(from), pcm->samples.end());
        EXPECT_EQ(info.channels, pcm->format.channels);
        // Stops the test here on unequal lengths, since the loop below indexes both vectors by the
        // size of one.
        ASSERT_EQ(heard.size(), expected.size());
        int largestDifference = 0;
        for (std::size_t i = 0; i < heard.size(); ++i)
            largestDifference = std::max(largestDifference, std::abs(heard[i] - expected[i]));
        // From the start the very samples; after a seek an mp3 decoder rounds a sample by one now
        // and then, as any file player does.
        EXPECT_LE(largestDifference, c.startAt > 0 ? 1 : 0);
    }
    // A default length, with no frames, gives no player even though the file itself is good.
    EXPECT_EQ(AudioPlayer::withMeasuredFile(root + "/word.mp3", {}), nullptr);
}

TEST_F(AudioPlayerTest, PlayPauseAndEndFollowTheClockAndTheSinkRecordsEachStretch) {
    ASSERT_TRUE(soundfixtures::writeTone(world.root() + "/track.wav", 10));
    auto player = AudioPlayer::withFile(world.root() + "/track.wav");
    ASSERT_TRUE(player);
    int finished = 0;
    // Adds one only for an end reported as successful, so the count of 1 below also shows that
    // pausing did not call it with true.
    player->setFinishedHandler([&](bool ok) { finished += ok; });
    EXPECT_DOUBLE_EQ(player->duration(), 10);

    const std::int64_t t0 = loop.nowMs();
    ASSERT_TRUE(player->play());
    loop.advance(3);
    EXPECT_NEAR(player->currentTime(), 3, 1e-9);
    player->pause();
    loop.advance(100);  // paused: the position stands
    EXPECT_NEAR(player->currentTime(), 3, 1e-9);
    player->setVolume(0.5f);
    player->play();
    loop.advance(2);
    player->setVolume(0.25f);  // mid-stretch: a new run of the same stream
    // Five of these ten seconds are left to play; the other five show that nothing more happens
    // after the end.
    loop.advance(10);          // to the end and past it
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);  // a sound player rewinds

    const auto played = world.played();
    // 0 to 3 at full gain, 3 to 5 at a half, 5 to 10 at a quarter. The hundred paused seconds
    // leave no stretch.
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].name, "track");
    EXPECT_EQ(played[0].startMs, t0);
    EXPECT_NEAR(played[0].fromSeconds, 0, 1e-9);
    EXPECT_NEAR(played[0].toSeconds, 3, 1e-9);
    EXPECT_FLOAT_EQ(played[0].gain, 1);
    EXPECT_NEAR(played[1].fromSeconds, 3, 1e-9);
    EXPECT_NEAR(played[1].toSeconds, 5, 1e-9);
    EXPECT_FLOAT_EQ(played[1].gain, 0.5f);
    EXPECT_NEAR(played[2].fromSeconds, 5, 1e-9);
    EXPECT_NEAR(played[2].toSeconds, 10, 1e-9);
    EXPECT_FLOAT_EQ(played[2].gain, 0.25f);
    // A pause ends the stream and its file, a change of volume does not: the last two stretches
    // lie in one file.
    EXPECT_EQ(played[1].file, played[2].file);
    // The file holds the sound as it was heard: the second stream at half and a quarter.
    EXPECT_EQ(soundfixtures::peakOf(world.audioFolder() + "/" + played[0].file), 16000);
    // The tone's peak of 16000 at half gain gives 8000; the quarter part in the same file only
    // reaches 4000 and does not raise it.
    EXPECT_EQ(soundfixtures::peakOf(world.audioFolder() + "/" + played[1].file), 8000);
}

TEST_F(AudioPlayerTest, ATrackPlayerHoldsAtItsEndAndASeekRestartsTheStream) {
    ASSERT_TRUE(soundfixtures::writeTone(world.root() + "/song.wav", 8));
    auto player = AudioPlayer::withFile(world.root() + "/song.wav");
    ASSERT_TRUE(player);
    // Without this a player goes back to 0 at its end, as the previous test shows; Hold leaves it
    // standing at its duration.
    player->setAtEnd(AudioPlayer::AtEnd::Hold);
    player->play();
    loop.advance(2);
    // Seeking while it plays closes the stretch at 2 s and opens another at 6 s, without stopping
    // the player.
    player->setCurrentTime(6);
    EXPECT_TRUE(player->isPlaying());
    // Only two seconds are left from 6 to 8, so the end is well passed.
    loop.advance(5);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 8);
    player->setCurrentTime(99);  // clamped
    EXPECT_DOUBLE_EQ(player->currentTime(), 8);

    const auto played = world.played();
    // The seek to 99 came after the end, with the player stopped, and so added no third stretch.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_NEAR(played[0].toSeconds, 2, 1e-9);
    EXPECT_NEAR(played[1].fromSeconds, 6, 1e-9);
    EXPECT_NEAR(played[1].toSeconds, 8, 1e-9);
}

TEST_F(AudioPlayerTest, ABufferInMemoryPlaysLikeAFile) {
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->format = {16000, 1};
    pcm->samples.assign(16000 / 2, 1000);  // half a second
    auto beep = AudioPlayer::withPcm(pcm, "beep");
    ASSERT_TRUE(beep);
    bool done = false;
    beep->setFinishedHandler([&](bool) { done = true; });
    beep->play();
    // Exactly the length of the sound: the end is handled at the moment it falls due, not on a
    // later turn of the loop.
    loop.advance(0.5);
    EXPECT_TRUE(done);
    const auto played = world.played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, "beep");
    EXPECT_NEAR(played[0].toSeconds, 0.5, 1e-9);
    EXPECT_EQ(soundfixtures::peakOf(world.audioFolder() + "/" + played[0].file), 1000);
    // No buffer, no player: the result is null and not a player of length zero.
    EXPECT_EQ(AudioPlayer::withPcm(nullptr, "none"), nullptr);
}

TEST_F(AudioPlayerTest, WithoutLoudspeakerWhatPlayedIsLoggedAndSoundFilesAreWrittenOnlyWhenAsked) {
    ASSERT_TRUE(soundfixtures::writeTone(world.root() + "/track.wav", 2));
    // The shared output puts its files in the audio folder under the data directory, so that is
    // moved into the test's own folder and set back at the end.
    Paths::setDataDir(world.root() + "/data");
    struct Case {
        const char* sink;  // FENNOWLARK_AUDIO_SINK, null: unset
        const char* kind;
        bool soundFiles;
    };
    // With the variable unset only the log is kept; with "wav" the sounds are written beside it.
    for (const Case& c : {Case{nullptr, "log", false}, Case{"wav", "wav", true}}) {
        SCOPED_TRACE(c.sink ? c.sink : "unset");
        // Each case starts without the other's log, so a single entry is expected both times.
        std::filesystem::remove_all(world.root() + "/data");
        if (c.sink)
            ::setenv("FENNOWLARK_AUDIO_SINK", c.sink, 1);
        else
            ::unsetenv("FENNOWLARK_AUDIO_SINK");
        AudioOutput::setShared(nullptr);  // chosen again, on the virtual clock
        ASSERT_EQ(AudioOutput::shared()->kind(), c.kind);
        auto player = AudioPlayer::withFile(world.root() + "/track.wav");
        ASSERT_TRUE(player && player->play());
        loop.advance(3);

        const std::string folder = world.root() + "/data/audio";
        const auto played = WavFileOutput::readLog(folder);
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].name, "track");
        EXPECT_NEAR(played[0].toSeconds, 2, 1e-9);
        int soundFiles = 0;
        // The log lies in the same folder, so files are counted by their extension.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) soundFiles += entry.path().extension() == ".wav";
        EXPECT_EQ(soundFiles, c.soundFiles ? 1 : 0);
        // A log entry without a sound file has an empty name in its file field.
        EXPECT_EQ(played[0].file.empty(), !c.soundFiles);
        if (c.soundFiles) EXPECT_EQ(soundfixtures::peakOf(folder + "/" + played[0].file), 16000);
    }
    ::unsetenv("FENNOWLARK_AUDIO_SINK");
    Paths::setDataDir("");
}

// The sink keeps its log open between stretches: a log deleted meanwhile (a person clearing
// the folder) is started again, and no line is lost with the deleted file. So is a folder that is
// gone, or that a full disk had no room for when the sink was made.
TEST_F(AudioPlayerTest, TheLogTakesEveryStretchAfterItOrItsFolderWasGone) {
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->format = {8000, 1};
    pcm->samples.assign(800, 1000);  // 0.1 s
    for (auto files : {WavFileOutput::SoundFiles::LogOnly, WavFileOutput::SoundFiles::Write}) {
        // The two modes get folders of their own, so neither reads the other's log.
        const std::string folder = world.root() + (files == WavFileOutput::SoundFiles::Write ? "/wav" : "/log");
        SCOPED_TRACE(folder);
        AudioOutput::setShared(std::make_shared<WavFileOutput>(folder, files));
        // Plays one short sound to its end: 0.2 s of clock for 0.1 s of sound, so its line is due
        // before the lambda returns. ASSERT leaves only the lambda, not the test.
        auto beep = [&](const std::string& name) {
            auto player = AudioPlayer::withPcm(pcm, name);
            ASSERT_TRUE(player && player->play());
            loop.advance(0.2);
        };
        beep("first");
        beep("second");
        ASSERT_EQ(WavFileOutput::readLog(folder).size(), 2u);
        // On Linux a deleted file can still be written through an open handle, and the lines
        // vanish with it. The sink therefore has to notice that the log is gone before it writes
        // "third".
        std::filesystem::remove(folder + "/" + WavFileOutput::kLogName);
        beep("third");
        beep("fourth");
        std::vector<std::string> names;
        for (const auto& s : WavFileOutput::readLog(folder)) names.push_back(s.name);
        EXPECT_EQ(names, (std::vector<std::string>{"third", "fourth"}));

        // Here the folder goes too, so it has to be made again for the log and, in Write mode, for
        // the sound file.
        std::filesystem::remove_all(folder);
        beep("fifth");
        const auto again = WavFileOutput::readLog(folder);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].name, "fifth");
        // Writing sounds, the entry must name a file that exists; logging only, it must not.
        EXPECT_EQ(!again[0].file.empty() && std::filesystem::is_regular_file(folder + "/" + again[0].file),
                  files == WavFileOutput::SoundFiles::Write);
    }
}

// Each log line is what the JSON library writes for the same object, whatever the name and
// the numbers (logs of earlier runs are read back and compared).
TEST_F(AudioPlayerTest, ALogLineIsTheJsonObjectOfItsStretch) {
    struct Case {
        std::string file, name;
        std::int64_t startMs;
        double from, to;
        float gain;
    };
    // Picked for what is easy to get wrong by hand: quotes, backslashes, control characters,
    // UTF-8, a negative and the largest 64-bit start, whole numbers held as doubles, and values
    // small or large enough for an exponent.
    const Case cases[] = {
        {"", "sessionCompleted", 1780293671000, 0.0, 1.4628571428571429, 1.0f},
        {"0003-powersong.wav", "power\"song\\ \x01\t/ \xc3\xa9t\xc3\xa9", -5, 1.0 / 22050, 1e-7, 0.3f},
        {"", "", 0, 123456789.125, 1e17, 0.0f},
        {"", "\xe6\x97\xa5\xe6\x9c\xac", 9223372036854775807, 100000.0, 0.0001, 0.2f},
    };
    for (const Case& c : cases) {
        // The library keeps an object's keys sorted, so the dump begins with file, from_s, gain
        // whatever the order written here. The gain is stored as a double: 0.3f comes out as
        // 0.30000001192092896, and the log line has to match that too.
        const nlohmann::json object = {{"file", c.file},   {"name", c.name}, {"start_ms", c.startMs},
                                       {"from_s", c.from}, {"to_s", c.to},   {"gain", c.gain}};
        EXPECT_EQ(WavFileOutput::logLine(c.file, c.name, c.startMs, c.from, c.to, c.gain), object.dump());
    }
}
