/*
 * Carries an installation's stored settings and ride database through a table of numbered steps,
 * each raising the version by one. Database steps are handed to DBModule, while two steps rewrite
 * settings in place. Both public entry points write the version and synchronize, so progress lives
 * in the user defaults, not in memory.
 */
#include "app/database/DBVersionCheck.h"

#include <functional>

#include "app/database/DBSchema.h"

std::int64_t DBVersionCheck::storedVersion(const platform::UserDefaults& defaults) {
    if (!defaults.hasKey(kVersionKey)) return 1;
    std::int64_t v = defaults.integerForKey(kVersionKey);
    return v < 1 ? 1 : v;
}

void DBVersionCheck::markCurrent(platform::UserDefaults& defaults) {
    // The key's presence is tested separately because an absent version must be written, whatever
    // integerForKey answers for it.
    if (defaults.hasKey(kVersionKey) && defaults.integerForKey(kVersionKey) >= dbschema::kCurrentVersion) return;
    defaults.setInt(kVersionKey, dbschema::kCurrentVersion);
    defaults.synchronize();
}

bool DBVersionCheck::checkVersion(platform::UserDefaults& defaults, DBModule& db) {
    struct Step {
        int from;
        std::function<bool()> run;
    };
    // Ascending order matters: the loop walks the table as it stands, and each step expects the
    // result of the one before.
    const Step steps[] = {
        {1, [&] { return db.updateFromV1ToV2(); }},
        {2, [&] { return db.updateFromV2ToV3(); }},
        {3, [&] { return db.updateFromV3ToV4(); }},
        {4,
         [&] {
             // The ride counter moved from "appUploadCounter" to "validSessionCounter".
             if (defaults.integerForKey("validSessionCounter") == 0) {
                 // Copied only while the new counter is 0, so a count already there is never
                 // overwritten.
                 defaults.setInt("validSessionCounter", defaults.integerForKey("appUploadCounter"));
                 return defaults.synchronize();
             }
             return true;
         }},
        {5, [&] { return db.updateFromV5ToV6(); }},
        {6, [&] { return db.updateFromV6ToV7(); }},
        {7, [&] { return db.updateFromV7ToV8(); }},
        {8,
         [&] {
             // The map view swapped its numbers for hybrid (2) and cycle-map tiles (3).
             std::int64_t source = defaults.integerForKey("mapSourceType");
             if (source == 2 || source == 3) {
                 defaults.setInt("mapSourceType", source == 3 ? 2 : 3);
                 return defaults.synchronize();
             }
             return true;
         }},
        {9, [&] { return db.updateFromV9ToV10(); }},
    };
    const std::int64_t start = storedVersion(defaults);
    for (const Step& step : steps) {
        // With 8 stored, steps 1 to 7 are skipped, 8 and 9 run, and 10 is left stored.
        if (step.from < start) continue;
        if (!step.run()) return false;
        defaults.setInt(kVersionKey, step.from + 1);
        if (!defaults.synchronize()) return false;
    }
    return true;
}
