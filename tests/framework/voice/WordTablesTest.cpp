// The voices the build records: every word the program speaks, and every number word each
// language's rules produce, has a recorded file in the voice of that language, the two built in
// and the packs of the other four languages as the stand-in web service serves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <unistd.h>

#include "framework/voice/KVFVoiceFeedbackWordProcessor.h"
#include "framework/voice/VoiceManager.h"
#include "framework/voice/VoiceResources.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/net/HttpClient.h"
#include "support/TempFolder.h"
#include "support/webservice/FakeWebService.h"
#include "VoiceTestSupport.h"

namespace {

// Every word key that the program's texts contain (the posters of the voice coach).
const char* const kSpokenKeys[] = {
    // status reports, summary and workout result
    "distance", "duration", "pace", "per", "speed", "kph", "mph", "kCal", "burned", "heartrate", "cadence",
    "kilometer", "kilometers", "mile", "miles", "hour", "hours", "minute", "minutes", "second", "seconds",
    "sumSummary", "sumTotalDistance", "sumTotalTime", "sumAvgPace", "sumAvgSpeed", "sumAvgHeartrate",
    "workoutSuccessful", "workoutNotSuccessful",
    // the ride, battery, position signal, zones
    "sessionCompleted", "sessionStarted", "sessionPaused", "sessionResumed", "defaultSportTypeSelected",
    "lowBattery", "automaticallyPaused", "gpsOK", "gpsLost", "zone", "heartrateZone", "cadenceZone",
    // races against an earlier ride
    "compTie", "compBehind1", "compBehind2", "compInfront1", "compInfront2", "compDistanceToGo1",
    "compDistanceToGo2", "compWon", "compLost", "compBigWin", "compTakeover", "compOvertaken",
    "compGoalQuarterLeft", "compGoalHalf", "compAlmostWon", "compOpponentSlower", "compCatchingUp",
    "compOpponentFinished", "compFallsBehind", "compOpponentFaster", "compOpponentNearDistanceFar",
    "compOpponentNearDistanceNear", "welldone0", "welldone1", "welldone2", "welldone3", "welldone4",
    "welldone5", "welldone6", "welldone7", "welldone8", "push0", "push1", "push2", "push3", "attention0",
    "attention1", "attention2",
    // workouts
    "slow", "steady", "fast", "activeBreak", "walk", "runComfortablePace", "testRace", "race1", "race2",
    "newInterval", "warmup", "warmupHalf", "cooldown", "quarter", "half", "threeQuarter", "toGo", "toGo1",
    "toGo2", "recoveryToGo", "recoveryToGo1", "recoveryToGo2", "intervalDone", "intervalDone1",
    "intervalDone2", "workoutCompleted", "workoutCompleted1", "workoutCompleted2", "intervalWorkoutDone",
    "intensityTooLow", "intensityTooHigh", "intensityOptimal",
    // the beep is the program's own sound in every voice
    "beep"};

class WordTablesTest : public voicetest::VoiceFrameworkTest {
protected:
    // What the voice chooser does with a voice to download: its pack fetched into
    // "download.zip" in its folder, then unpacked. False when the service has no pack for it.
    static bool download(VoiceManager& manager, const VoiceRef& voice) {
        platform::HttpRequest get;
        get.url = manager.downloadURLForVoice(*voice);
        const auto answer = platform::HttpClient::perform(get);
        if (!answer.isSuccess()) return false;
        EXPECT_TRUE(platform::files::createDirectories(voice->path()));
        EXPECT_TRUE(platform::files::writeAtomically(platform::files::join(voice->path(), "download.zip"), answer.body));
        EXPECT_TRUE(manager.unzipVoiceFromZip(voice, "download.zip")) << manager.lastUnpackError();
        return true;
    }
};

TEST_F(WordTablesTest, EveryLanguageHasAVoiceWithEveryWord) {
    start({});
    KVFramework::sharedKVFramework()->setVfbVoicesDownloadURLExtension("-fennowlark");
    auto manager = VoiceManager::create(settings);
    testsupport::FakeWebService service;
    ASSERT_GT(service.start(), 0);
    manager->setAssetServerBaseUrl(service.assetBaseUrl());
    std::vector<std::string> downloaded;
    for (const auto& voice : manager->downloadableVoices())
        if (download(*manager, voice)) downloaded.push_back(voice->systemName());
    EXPECT_EQ(voicetest::joined(downloaded), "es1 fr1 it1 ja1");

    // One voice per language on the device: two built in, four downloaded.
    std::set<int> languages;
    for (const auto& v : manager->locallyAvaialableVoices()) languages.insert(v->language());
    EXPECT_EQ(languages, (std::set<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_FALSE(VoiceResources::pathForResource("pause", "mp3").empty());

    const char* const units[] = {"kilometers", "kilometer", "miles", "minutes", "minute", "hours", "hour",
                                 "seconds", "kCal", "heartrate"};
    for (const auto& voice : manager->locallyAvaialableVoices()) {
        SCOPED_TRACE(voice->systemName());
        settings->setVfbVoiceId(voice->voiceId());
        manager->notifyVoiceSettingsChanged();
        ASSERT_EQ(manager->currentVoice()->systemName(), voice->systemName());
        std::map<std::string, bool> known;
        auto exists = [&](const std::string& word) {
            auto [it, isNew] = known.try_emplace(word, false);
            if (isNew) {
                const std::string path = voice->soundFilePathForText(word);
                it->second = !path.empty() && platform::files::exists(path);
            }
            return it->second;
        };
        for (const char* key : kSpokenKeys) EXPECT_TRUE(exists(key)) << key;

        KVFVoiceFeedbackWordProcessor processor(manager, voice->language());
        std::set<std::string> missing;
        auto check = [&](const std::string& text) {
            for (const auto& c : processor.audioCommandsForString(text))
                if (c->type() == AudioCommand::kTypeWord && !exists(*c->audioText())) missing.insert(*c->audioText());
        };
        for (int n = 0; n <= 2100; ++n)
            for (const char* unit : units) check(std::to_string(n) + " " + unit);
        for (int n : {3500, 8250, 9999, 12345, 99999, 123456})
            for (const char* unit : units) check(std::to_string(n) + " " + unit);
        for (int n = 0; n < 100; ++n)
            for (const char* unit : units) check(std::to_string(n) + "." + std::to_string(n % 10 + 1) + " " + unit);
        EXPECT_TRUE(missing.empty()) << voicetest::joined({missing.begin(), missing.end()});
    }
}

// What a pack must hold: the keys of its language's table and the numbers 0 to 99, once each.
TEST(VoiceWords, AreTheKeysOfTheLanguagesTableAndTheNumbersUpToNinetyNine) {
    const testsupport::TempFolder folder("voicewords");
    const std::string resources = folder.path().string();
    ASSERT_TRUE(platform::files::createDirectories(resources + "/voicewords"));
    ASSERT_TRUE(platform::files::writeAtomically(resources + "/voicewords/fr.tsv",
                                                 "# French words\n"
                                                 "distance\tdistance\n"
                                                 "\n"
                                                 "  \t\n"
                                                 "21e\tvingt et une\n"
                                                 "5\tcinq\n"
                                                 "distance\tla distance\n"
                                                 "sessionCompleted\tsortie terminée\n"));
    ::setenv("FENNOWLARK_RESOURCES_DIR", resources.c_str(), 1);
    std::vector<std::string> expected{"21e", "distance", "sessionCompleted"};
    for (int n = 0; n <= 99; ++n) expected.push_back(std::to_string(n));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(VoiceResources::wordsOfLanguage(4), expected);
    EXPECT_TRUE(VoiceResources::wordsOfLanguage(0).empty());  // no English table there
    ::unsetenv("FENNOWLARK_RESOURCES_DIR");

    // The program's own tables: one for each language, none for a code beyond them.
    for (int language = 0; language <= 5; ++language) {
        const auto words = VoiceResources::wordsOfLanguage(language);
        for (const char* word : {"0", "99", "distance", "kilometers", "sessionCompleted"})
            EXPECT_TRUE(std::binary_search(words.begin(), words.end(), word)) << language << " " << word;
    }
    const auto spanish = VoiceResources::wordsOfLanguage(2);
    EXPECT_TRUE(std::binary_search(spanish.begin(), spanish.end(), std::string("900")));
    EXPECT_TRUE(VoiceResources::wordsOfLanguage(6).empty());
    EXPECT_TRUE(VoiceResources::wordsOfLanguage(-1).empty());
}

}  // namespace
