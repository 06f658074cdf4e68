/*
 * Looks a word up by exact match, in the masculine list first, so a word in both lists counts as
 * masculine.
 */
#include "framework/voice/LanguageWordGender.h"

#include <algorithm>

int LanguageWordGender::genderForWord(const std::string* word) const {
    if (!word) return kNone;
    if (std::find(maleWords_.begin(), maleWords_.end(), *word) != maleWords_.end()) return kMale;
    if (std::find(femaleWords_.begin(), femaleWords_.end(), *word) != femaleWords_.end()) return kFemale;
    return kNone;
}
