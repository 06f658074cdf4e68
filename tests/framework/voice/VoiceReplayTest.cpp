// A shared ride replayed with voice feedback on, through the whole framework and the audio
// layer: the WAV sink holds the announcements in order, each status report starting the moment
// the ride passed its kilometre.
#include <gtest/gtest.h>

#include "framework/device/KVAudioSessionModule.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessor.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "platform/MainLoop.h"
#include "platform/location/Track.h"
#include "VoiceTestSupport.h"

namespace {

using voicetest::joined;

class VoiceReplayTest : public voicetest::VoiceFrameworkTest {};

struct Posted {
    std::int64_t atMs;
    float rideMeters;
    std::string text;
};

TEST_F(VoiceReplayTest, TheAnnouncementsOfARideAreHeardAtTheirDistancesInOrder) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok()) << read.error->describe();

    std::vector<Posted> posted;
    auto watch = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyVoiceFeedbackTextWithObject, nullptr, [&](const platform::Notification& n) {
            auto ride = SessionModule::activeSession();
            posted.push_back({platform::MainLoop::main().nowMs(), ride ? ride->distanceInMeter() : -1.0f,
                              n.userObject().toString()});
        });

    KVHeadlessReplay::Options options;
    options.storage = std::make_shared<voicetest::VoiceStorage>(/*builtInOnly=*/true);
    options.settings = settings;  // voice feedback on, a report every kilometre (distance and time)
    options.modules = {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                       SessionModule::moduleClass(), KVAudioSessionModule::moduleClass(),
                       VoiceFeedbackModule::moduleClass()};
    const auto result = KVHeadlessReplay::run(read.track, options);
    ASSERT_TRUE(result.recorded) << result.error;
    // Let the last announcement play out.
    auto coach = VoiceFeedbackModule::sharedVoiceFeedbackModule();
    for (int i = 0; i < 600 && coach->isPlaying(); ++i) platform::MainLoop::main().advance(0.5);
    ASSERT_FALSE(coach->isPlaying());

    const int kilometres = static_cast<int>(result.ride->distanceInMeter() / 1000);
    ASSERT_GE(kilometres, 9);
    // Every kilometre its report, the moment the ride passed it (1 s ticks, a fix every 1-2 s).
    std::vector<const Posted*> reports;
    for (const auto& p : posted)
        if (p.text.rfind("distance ", 0) == 0) reports.push_back(&p);
    ASSERT_EQ(reports.size(), std::size_t(kilometres));
    for (int k = 1; k <= kilometres; ++k) {
        const Posted& p = *reports[std::size_t(k - 1)];
        EXPECT_GE(p.rideMeters, k * 1000.0f) << p.text;
        EXPECT_LT(p.rideMeters, k * 1000.0f + 40.0f) << p.text;
        EXPECT_EQ(p.text.rfind("distance " + std::to_string(k) + ".", 0), 0u) << p.text;
    }
    EXPECT_EQ(posted.back().text, "sessionCompleted");

    // What the sink heard: the words of every text, in the order posted, one after another.
    std::vector<std::string> expected;
    for (const auto& p : posted)
        for (const auto& c : coach->processor()->audioCommandsForString(p.text))
            expected.push_back(c->type() == AudioCommand::kTypePause ? "pause" : *c->audioText());
    const auto stretches = played();
    std::vector<std::string> heard;
    for (const auto& s : stretches) heard.push_back(s.name);
    EXPECT_EQ(joined(heard), joined(expected));

    // Each report's first word sounds at the instant it was decided; nothing overlaps.
    std::size_t next = 0;
    for (const Posted* p : reports) {
        while (next < stretches.size() && stretches[next].name != "distance") ++next;
        ASSERT_LT(next, stretches.size());
        EXPECT_EQ(stretches[next].startMs, p->atMs) << p->text;
        ++next;
    }
    for (std::size_t i = 1; i < stretches.size(); ++i) {
        const auto& before = stretches[i - 1];
        EXPECT_GE(double(stretches[i].startMs) + 1.0, double(before.startMs) + (before.toSeconds - before.fromSeconds) * 1000.0);
    }
}

}  // namespace
