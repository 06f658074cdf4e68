/*
 * Fills a database with a demo user and demo rides, then sets units, map source and the live-value
 * grid to match. The rides come from KVScreenshotFakeSessions in a fixed order, and the position
 * in that order decides a ride's role: the first is cut short and left active, the second ends ten
 * minutes ago, later ones lie days back. Each ride is inserted first to get its id, then completed
 * and updated together with its samples. Without a database, setup does nothing at all.
 */
#include "app/screenshot/KVScreenshotModule.h"

#include <algorithm>
#include <mutex>

#include "app/database/DBModule.h"
#include "app/screenshot/KVScreenshotFakeSessions.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerRequestSessionDetails.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace {

constexpr double kDemoBirthday = 383875200;  // 2 March 1982, 00:00 UTC

// Keeps the samples up to (not including) the first one beyond `limit` metres.
template <class T>
std::vector<std::shared_ptr<T>> cutByDistance(const std::vector<std::shared_ptr<T>>& list, float limit) {
    // The comparison is strict: with a limit of 100, distances 40, 100 and 130 keep the first two.
    // If no sample lies beyond the limit, the whole list is copied.
    auto end = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s->distance() > limit; });
    return {list.begin(), end};
}

}  // namespace

// A file that is absent or does not parse leaves the account at its defaults, with a server id of
// 0.
KVScreenshotModule::DemoAccount KVScreenshotModule::DemoAccount::fromConfig() {
    DemoAccount a;
    std::string path = platform::files::join(platform::files::join(platform::Paths::resources(), "config"), "screenshot.json");
    if (auto text = platform::files::read(path))
        if (auto v = platform::json::parse(*text)) {
            a.email = (*v)["demoEmail"].toString();
            a.password = (*v)["demoPassword"].toString();
            a.globalUserId = (*v)["demoGlobalUserId"].toInt();
        }
    return a;
}

std::shared_ptr<KVScreenshotModule> KVScreenshotModule::globalScreenshotModule() {
    static std::once_flag once;
    static std::shared_ptr<KVScreenshotModule> shared;
    // call_once makes concurrent first callers wait for, and then share, the same object.
    std::call_once(once, [] { shared = std::make_shared<KVScreenshotModule>(); });
    return shared;
}

// Not called by setupDatabaseForScreenshotMode; a caller who wants to begin with an empty database
// removes the file before opening it.
void KVScreenshotModule::deleteDatabase(const std::string& documentsDirectory) {
    platform::files::remove(platform::files::join(documentsDirectory, DBModule::kFileName));
}

void KVScreenshotModule::setupDatabaseForScreenshotMode(const Target& t, const DemoAccount& account) {
    if (!t.db) return;
    DBModule& db = *t.db;

    // The demo user, beside the offline user.
    db.createLocalUser();
    // This id ties together the steps below: the account data, the server id, the current user and
    // the owner of the rides.
    const std::int32_t userId = db.createUserLocal(false);
    if (auto user = db.getUserData(userId)) {
        user->setFirstname("Tamsin");
        user->setLastname("Farrowby");
        user->setBirthday(platform::Date{kDemoBirthday});
        user->setEmail(account.email);
        user->setPassword(account.password);
        db.updateUserData(user);
    }
    db.updateUserWithEmailAndPasswordIsFacebookUser(userId, account.email, account.password, false);
    db.updateGlobalUserIdForUserWithId(account.globalUserId, userId);
    db.setStdUser(userId);

    // The rides: the marked one twice (being recorded, and finished), then the others two days apart.
    KVServerRequestSessionDetails request;
    const platform::Array rides = KVScreenshotFakeSessions::fakeJSONSessionsForCurrentLanguage();
    // The index counts skipped rides too, so an answer that yields no ride leaves a gap in the
    // dates rather than moving the later ones up.
    for (std::size_t u = 0; u < rides.size(); ++u) {
        auto ride = request.sessionForAnswer(rides[u]);
        if (!ride) continue;
        // The demo rides number weather, feeling and surface from 1; the ride's codes start at 0.
        for (auto [get, set] : {std::pair{&KVSession::weather, &KVSession::setWeather},
                                std::pair{&KVSession::feeling, &KVSession::setFeeling},
                                std::pair{&KVSession::surface, &KVSession::setSurface}})
            if (((*ride).*get)() != -1) ((*ride).*set)(((*ride).*get)() - 1);
        ride->setActive(u == 0);
        const std::int64_t now = static_cast<std::int64_t>(platform::MainLoop::main().now() * 1000.0);
        // Milliseconds before now: position 0 gives 5 minutes and position 1 gives 10 minutes.
        // From position 2 on it is two days times the position, so 2 gives 4 days and 3 gives 6
        // days.
        const std::int64_t back = u < 2 ? 300000LL * static_cast<std::int64_t>(u + 1) : 172800000LL * static_cast<std::int64_t>(u);
        ride->setEndUnixTimeStampInMilliseconds(now - back);
        // Derived from the end just set, so the end has to come first.
        ride->setStartUnixTimeStampInMilliseconds(ride->endUnixTimeStampInMilliseconds() - ride->durationInMilliseconds());
        ride->setLastSessionSavedUnixTimeStampInMilliseconds(now);
        // The insert supplies the id under which the samples are saved below. What changes on the
        // ride after this point reaches its row through updateSession at the end of the loop.
        const std::int32_t id = db.insertNewSessionForUser(ride, userId);
        ride->setMaxSpeedInMeterPerSecond(1.2f * ride->avgSpeedInMeterPerSecond());
        ride->setLokalSessionID(id);

        if (u == 0) {
            // Cut where the note says: the ride is still being recorded at that distance.
            const std::string note = ride->note();
            // The note starts with the distance in metres, followed by a comma and a space: "5000,
            // use_qv" would give 5000. Text that does not start with a number gives 0.
            const float limit = std::strtof(note.substr(0, note.find(", ")).c_str(), nullptr);
            // A copy of the list; the shortened version has to be put back with setLocationArray.
            auto points = ride->locationArray();
            auto end = std::find_if(points.begin(), points.end(),
                                    [&](const auto& p) { return p->distanceInMeter() > limit; });
            points.erase(end, points.end());
            // The totals have to match the shortened track, so they are taken from its last point.
            // If no point is left, the totals of the full ride stay.
            if (!points.empty()) {
                const auto& last = *points.back();
                ride->setDurationInMilliseconds(last.sessionDurationInMilliseconds());
                ride->setDistanceInMeter(last.distanceInMeter());
                ride->setElevationGain(last.elevationGain());
                ride->setElevationLoss(last.elevationLoss());
                ride->setCurSpeedInMeterPerSecond(last.speedInMeterPerSecond());
                // Pace is the inverse of speed: 5 m/s gives 0.2 s/m. Standing still gives 0
                // instead of a division by zero.
                ride->setCurPaceInSecondsPerMeter(last.speedInMeterPerSecond() > 0 ? 1.0f / last.speedInMeterPerSecond() : 0.0f);
            }
            ride->setLocationArray(points);
            ride->setActive(true);
            // The sensor samples carry distances of their own and are cut at the same limit, so
            // that they do not run past the track.
            ride->setHeartrateArray(cutByDistance(ride->heartrateArray(), limit));
            ride->setCadenceArray(cutByDistance(ride->cadenceArray(), limit));
            ride->setSpeedArray(cutByDistance(ride->speedArray(), limit));
        }

        // One transaction per ride groups its many sample rows with the update of the ride itself.
        // Empty sensor lists are left out.
        db.runInTransaction([&] {
            db.insertGPSTracesIntoDBGpsDataArray(ride, ride->locationArray());
            if (!ride->heartrateArray().empty()) db.saveHeartrateLocalSessionId(ride->heartrateArray(), id);
            if (!ride->speedArray().empty()) db.saveSpeedLocalSessionId(ride->speedArray(), id);
            if (!ride->cadenceArray().empty()) db.saveCadenceLocalSessionId(ride->cadenceArray(), id);
            db.updateSession(ride);
            return true;
        });
    }

    // Units by the phone's first language, cycle-map tiles (not saved).
    bool english = false;
    if (t.defaults) {
        const platform::Value languages = t.defaults->objectForKey("AppleLanguages");
        // Tests the start of the first entry, so "en" and "en-GB" both count as English and turn
        // metric and Celsius off. Without a language list, the units are metric.
        if (const auto* list = languages.asArray())
            english = !list->empty() && list->front().toString().rfind("en", 0) == 0;
    }
    if (t.settings) {
        t.settings->setIsMetric(!english);
        t.settings->setIsCelsius(!english);
    }
    if (t.setMapSourceType) t.setMapSourceType(3);

    // The live-value grid.
    platform::Dictionary grid{{"0,0", "duration"},  {"0,1", "elevationUp"}, {"0,2", "grade"},
                              {"1,0", "distance"},  {"1,1", "calories"},    {"1,2", "multipleSensors"}};
    // The file is written only if the grid could be serialized; the result of the write is not
    // checked.
    if (auto xml = platform::PropertyList::serialize(platform::Value(platform::Dictionary{{"setDataViews", grid}})))
        platform::files::writeAtomically(platform::files::join(t.documentsDirectory, "setDataViews.plist"), *xml);
}
