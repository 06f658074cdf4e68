#pragma once
// Voice packs made in the test: every word of a language as a short recorded tone (the same
// sound for each), with words left out or given as text where a test wants a bad pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/voice/VoiceResources.h"
#include "platform/Files.h"
#include "support/SoundFixtures.h"
#include "support/ZipFixtures.h"
#include "support/TempFolder.h"

namespace voicepacks {

// The bytes of one recorded word (mp3), made once.
inline const std::string& recordedWord() {
    static const std::string bytes = [] {
        const testsupport::TempFolder folder("fw-word");
        const auto path = folder / "word.mp3";
        EXPECT_TRUE(soundfixtures::writeTone(path.string(), 0.1));
        return platform::files::read(path.string()).value_or("");
    }();
    return bytes;
}

// A pack's entries: every word of the language ("<word>.mp3") but those `without`, each
// recorded, or the text `asText` when given.
inline std::vector<zipfixtures::Entry> wordsOf(int language, const std::set<std::string>& without = {},
                                               const std::optional<std::string>& asText = std::nullopt) {
    std::vector<zipfixtures::Entry> entries;
    const auto words = VoiceResources::wordsOfLanguage(language);
    EXPECT_FALSE(words.empty()) << language;
    for (const auto& w : words)
        if (!without.count(w)) entries.push_back({w + ".mp3", asText ? *asText : recordedWord()});
    return entries;
}

// The same, written as a zip (its folder made when missing).
inline void writePack(const std::string& file, const std::vector<zipfixtures::Entry>& entries) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    zipfixtures::writeZip(file, entries);
}

}  // namespace voicepacks
