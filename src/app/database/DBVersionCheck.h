#pragma once
// The version check of an installation that ran before: brings the ride database and the stored
// settings from the version under the user-defaults key "version" up to the current one, step
// by step. The version is written after each step that succeeded, so a failed step stops the
// chain and is tried again at the next start; a stored version is never lowered.
#include <cstdint>

#include "app/database/DBModule.h"
#include "platform/UserDefaults.h"

class DBVersionCheck {
public:
    static constexpr const char* kVersionKey = "version";

    // The stored version: 1 when none is stored (the first version stored no number), and
    // 1 for anything below.
    static std::int64_t storedVersion(const platform::UserDefaults& defaults);

    // Runs every step from the stored version on; true when the installation is current.
    static bool checkVersion(platform::UserDefaults& defaults, DBModule& db);

    // A new installation: nothing to upgrade, the current version is written (never lowered).
    static void markCurrent(platform::UserDefaults& defaults);
};
