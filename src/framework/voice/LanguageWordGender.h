#pragma once
// The grammatical gender of the words that follow a number, for the languages whose number
// words agree with them: 0 masculine, 1 feminine, 2 none.
#include <string>
#include <vector>

class LanguageWordGender {
public:
    static constexpr int kMale = 0;
    static constexpr int kFemale = 1;
    static constexpr int kNone = 2;

    LanguageWordGender(std::vector<std::string> maleWords, std::vector<std::string> femaleWords)
        : maleWords_(std::move(maleWords)), femaleWords_(std::move(femaleWords)) {}

    const std::vector<std::string>& maleWords() const { return maleWords_; }
    const std::vector<std::string>& femaleWords() const { return femaleWords_; }
    // kNone for no word (the end of a sentence) and for words in neither list.
    int genderForWord(const std::string* word) const;

private:
    std::vector<std::string> maleWords_;
    std::vector<std::string> femaleWords_;
};
