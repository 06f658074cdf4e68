// Texts to audio commands: the sentence walk, and each language's number rules with the
// gender of the next word taken from the current voice's language.
#include <gtest/gtest.h>

#include "framework/voice/AudioCommand.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessor.h"
#include "framework/voice/VoiceManager.h"
#include "VoiceTestSupport.h"

namespace {

// "distance 5 point 3 kilometers |": the words, "|" for the closing pause.
std::string spoken(const AudioCommandList& commands) {
    std::vector<std::string> words;
    for (const auto& c : commands) words.push_back(c->type() == AudioCommand::kTypePause ? "|" : c->audioText().value_or("?"));
    return voicetest::joined(words);
}

class WordProcessorTest : public voicetest::VoiceFrameworkTest {
protected:
    // The processor of the voice with that id, as the voice coach sets it up for a text.
    std::string say(int voiceId, const std::string& text) {
        settings->setVfbVoiceId(voiceId);
        if (!manager) {
            start({}, /*builtInOnly=*/false);
            manager = VoiceManager::create(settings);
        }
        manager->notifyVoiceSettingsChanged();
        KVFVoiceFeedbackWordProcessor processor(manager);
        processor.setVoiceLanguage(manager->currentVoice()->language());
        return spoken(processor.audioCommandsForString(text));
    }
    std::shared_ptr<VoiceManager> manager;
};

constexpr int kEnglish = 0, kGerman = 1, kSpanish = 100, kItalian = 200, kFrench = 300, kJapanese = 350;

struct Case {
    int voice;
    const char* text;
    const char* words;
};

TEST_F(WordProcessorTest, SentencesBecomeWordsNumbersAndAClosingPause) {
    const Case cases[] = {
        {kEnglish, "distance 5.3 kilometers", "distance 5 point 3 kilometers |"},
        {kEnglish, "#distance 5.3 kilometers", "distance 5 point 3 kilometers"},
        {kEnglish, "  speed  25.0   kph ", "speed 25 kph |"},
        {kEnglish, "compBehind1 sumSummary", "compBehind1 sumSummary |"},
        {kEnglish, "beep", "beep |"},
        {kEnglish, "#beep", "beep"},
        {kEnglish, "0.0 00 0", "0 0 0 |"},
        {kEnglish, "inf nan", "inf nan |"},
        // Nothing to say: no word and no pause.
        {kEnglish, "", ""},
        {kEnglish, "   ", ""},
        {kEnglish, "#", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(say(c.voice, c.text), c.words) << c.text;
}

TEST_F(WordProcessorTest, NumbersFollowTheRulesOfTheVoicesLanguage) {
    const Case cases[] = {
        {kEnglish, "1000", "1 thousand |"},
        {kEnglish, "1200", "1 thousand 2 hundred |"},
        {kEnglish, "105", "1 hundred 5 |"},
        {kEnglish, "0", "0 |"},
        {kEnglish, "5.0", "5 |"},
        {kEnglish, "5.05", "5 point 0 5 |"},
        {kEnglish, "0.5", "0 point 5 |"},
        {kEnglish, "20000", "20 thousand |"},
        {kEnglish, "-5 kilometers", "kilometers |"},
        // German: a lone 1 agrees with the next word; "ein" before thousands and hundreds.
        {kGerman, "1 kilometers", "ein kilometers |"},
        {kGerman, "1 minutes", "eine minutes |"},
        {kGerman, "1 heartrate", "1 heartrate |"},
        {kGerman, "heartrate 1", "heartrate 1 |"},
        {kGerman, "1001", "ein thousand 1 |"},
        {kGerman, "100", "ein hundred |"},
        {kGerman, "2001 minutes", "2 thousand 1 minutes |"},
        // French: feminine twenties and "et" after hundreds; miles are masculine.
        {kFrench, "21 minutes", "21e minutes |"},
        {kFrench, "21 kilometers", "21 kilometers |"},
        {kFrench, "101 kilometers", "hundred et ein kilometers |"},
        {kFrench, "1 miles", "ein miles |"},
        // Spanish: cien, ciento, and the irregular hundreds.
        {kSpanish, "100", "cien |"},
        {kSpanish, "150", "ciento 50 |"},
        {kSpanish, "500", "500 |"},
        {kSpanish, "900", "900 |"},
        {kSpanish, "1100", "thousand cien |"},
        {kSpanish, "1 hours", "eine hours |"},
        // Italian: mille, and no gender.
        {kItalian, "1500", "mille 5 hundred |"},
        {kItalian, "2000", "2 thousand |"},
        {kItalian, "1 minutes", "1 minutes |"},
        // Japanese: counter words replace the unit after them.
        {kJapanese, "24 hours", "20 4_hrs |"},
        {kJapanese, "9 hours", "9_hrs |"},
        {kJapanese, "20 minutes", "2 10_min |"},
        {kJapanese, "21 minutes", "20 1_min |"},
        {kJapanese, "10 minutes", "10_min |"},
        {kJapanese, "5 minutes", "5 minutes |"},
        {kJapanese, "6.6 kilometers", "6 point 6_km |"},
        {kJapanese, "distance 6 kilometers", "distance 6_km |"},
        {kJapanese, "3500", "3000 5 hundred |"},
        {kJapanese, "650", "600 50 |"},
        {kJapanese, "8100", "8000 hundred |"},
        {kJapanese, "minutes 6", "minutes 6 |"},
    };
    for (const auto& c : cases) EXPECT_EQ(say(c.voice, c.text), c.words) << "voice " << c.voice << ": " << c.text;
}

TEST_F(WordProcessorTest, AnUnknownLanguageSpeaksEnglishNumbers) {
    start({});
    auto manager = VoiceManager::create(settings);
    KVFVoiceFeedbackWordProcessor processor(manager, 9);
    EXPECT_EQ(processor.currentVoiceLanguageType(), 9);
    EXPECT_EQ(spoken(processor.audioCommandsForString("1200 kilometers")), "1 thousand 2 hundred kilometers |");
}

}  // namespace
