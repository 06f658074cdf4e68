/*
 * Keeps rides in a map ordered by local id, each entry holding the ride's values, its user and
 * workout ids, and separate lists of positions and samples. The methods here take the one mutex
 * before they touch that map. A ride must be saved first: saving gives it the id under which later
 * updates and samples find it, and whatever names an unknown id is not stored. Samples are copied
 * on the way in and again on the way out, so callers and the store share no sample objects.
 */
#include "framework/storage/KVMemoryStorage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/records/KVUser.h"

namespace {
// Copies the samples as well as the list. Copying only the pointers would let a caller change
// stored samples after the lock is released. Entries must not be null; the insert methods keep
// null samples out of the lists.
template <class T>
std::vector<std::shared_ptr<T>> copies(const std::vector<std::shared_ptr<T>>& list) {
    std::vector<std::shared_ptr<T>> out;
    out.reserve(list.size());
    for (const auto& x : list) out.push_back(std::make_shared<T>(*x));
    return out;
}
}  // namespace

// `from` is not const because its five traces are taken out and put back. Callers here hold the
// mutex, since `to` is a row in the map.
void KVMemoryStorage::copyValues(KVSession& from, KVSession& to) {
    // The traces are kept apart: lend them out of the ride while its values are copied, so a
    // save costs the same at the end of a long ride as at its start.
    auto locations = std::move(from.locationArray());
    auto speeds = std::move(from.speedArray());
    auto heartrates = std::move(from.heartrateArray());
    auto cadences = std::move(from.cadenceArray());
    auto elevations = std::move(from.elevationArray());
    // A moved-from vector need not be empty, so each trace is emptied explicitly before the ride
    // is copied.
    from.setLocationArray({});
    from.setSpeedArray({});
    from.setHeartrateArray({});
    from.setCadenceArray({});
    from.setElevationArray({});
    // Replaces the whole row. A sport type or transfer state set only on the row is therefore
    // overwritten by the ride's own at the next update; the user and workout ids lie outside the
    // row and survive.
    to = from;
    from.setLocationArray(std::move(locations));
    from.setSpeedArray(std::move(speeds));
    from.setHeartrateArray(std::move(heartrates));
    from.setCadenceArray(std::move(cadences));
    from.setElevationArray(std::move(elevations));
}

// Ids only rise, so walking the map backwards finds the newest active ride: with 1 and 3 active
// and 2 finished, the answer is 3.
std::int32_t KVMemoryStorage::getActiveSessionId() {
    std::lock_guard lock(mutex_);
    for (auto it = rides_.rbegin(); it != rides_.rend(); ++it)
        if (it->second.row.active()) return it->first;
    return -1;
}

// An unknown ride and a ride without positions both give an empty list.
std::vector<std::shared_ptr<KVLocation>> KVMemoryStorage::getFullSessionData(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = rides_.find(id);
    return it == rides_.end() ? std::vector<std::shared_ptr<KVLocation>>{} : copies(it->second.positions);
}

// Changes the owner kept beside the row, the one getSessionIDsFromUser compares; the ride's values
// stay as they are.
void KVMemoryStorage::updateUserForSession(const KVUserRef& user, const KVSessionRef& session) {
    if (!user || !session) return;
    std::lock_guard lock(mutex_);
    auto it = rides_.find(session->lokalSessionID());
    if (it != rides_.end()) it->second.userId = user->userId();
}

// Stores the ride as a new entry and writes the new id into the caller's object, which later calls
// use to find it. Saving the same object again makes a second entry and leaves the object pointing
// at that one.
void KVMemoryStorage::saveNewSessionForUserID(const KVSessionRef& session, std::int32_t userId) {
    if (!session) return;
    std::lock_guard lock(mutex_);
    // Leaves before an id is taken, so the ride's id is unchanged and no number is used up.
    if (failRideInserts_) return;
    // Ids start at 1 and are not reused after a delete, so they stay clear of the -1 that means no
    // ride.
    const std::int32_t id = nextId_++;
    session->setLokalSessionID(id);
    Ride& ride = rides_[id];
    copyValues(*session, ride.row);
    ride.userId = userId;
    ++counts_.sessionInserts;
}

// Unlike updateGlobalSessionID, this answers false when the ride is not stored.
bool KVMemoryStorage::updateSessionWithWorkoutAndSportType(std::int32_t id, std::int32_t workoutId,
                                                           std::int32_t sportType) {
    std::lock_guard lock(mutex_);
    auto it = rides_.find(id);
    if (id == -1 || it == rides_.end()) return false;
    it->second.workoutId = workoutId;
    it->second.row.setSportType(sportType);
    return true;
}

// Like the database: a ride that is not stored changes nothing and still answers true.
bool KVMemoryStorage::updateGlobalSessionID(std::int32_t id, std::int64_t globalSessionId) {
    if (id == -1) return false;
    std::lock_guard lock(mutex_);
    if (auto it = rides_.find(id); it != rides_.end()) it->second.row.setGlobalSessionID(globalSessionId);
    return true;
}

void KVMemoryStorage::setTransferStateToUploadedForSession(const KVSessionRef& session) {
    if (!session) return;
    std::lock_guard lock(mutex_);
    if (auto it = rides_.find(session->lokalSessionID()); it != rides_.end()) it->second.row.setTransferState(0);
    // The caller's ride is changed too, even when it is not stored. Otherwise its next
    // updateSession would copy the old state back over the row.
    session->setTransferState(0);
}

// A position for an unknown ride is dropped silently and not counted.
void KVMemoryStorage::storeGPSPosition(const std::shared_ptr<KVLocation>& location, std::int32_t id) {
    if (!location) return;
    std::lock_guard lock(mutex_);
    auto it = rides_.find(id);
    if (it == rides_.end()) return;
    it->second.positions.push_back(std::make_shared<KVLocation>(*location));
    ++counts_.positions;
}

// Only replaces the values of a stored ride; an unknown one is neither inserted nor counted.
void KVMemoryStorage::updateSession(const KVSessionRef& session) {
    if (!session) return;
    std::lock_guard lock(mutex_);
    auto it = rides_.find(session->lokalSessionID());
    if (it == rides_.end()) return;
    copyValues(*session, it->second.row);
    ++counts_.sessionUpdates;
}

// The positions and samples live in the map entry and go with it. The write counters are not
// lowered.
bool KVMemoryStorage::deleteSession(std::int32_t id) {
    std::lock_guard lock(mutex_);
    return id != -1 && rides_.erase(id) > 0;
}

std::vector<std::int32_t> KVMemoryStorage::getSessionIDsFromUser(std::int32_t userId) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::int64_t, std::int32_t>> found;
    for (const auto& [id, ride] : rides_)
        if (ride.userId == userId) found.emplace_back(ride.row.startUnixTimeStampInMilliseconds(), id);
    // Latest start first, and for equal starts the higher id first: starts 1000, 2000, 2000 for
    // rides 1, 2, 3 give 3, 2, 1.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<std::int32_t> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

// No ride object gives no answer at all, while a ride that is not stored gives an answer with
// every flag false.
std::optional<KVSessionHasData> KVMemoryStorage::sessionHasData(const KVSessionRef& session) {
    if (!session) return std::nullopt;
    std::lock_guard lock(mutex_);
    KVSessionHasData d{};
    auto it = rides_.find(session->lokalSessionID());
    if (it == rides_.end()) return d;
    d.location = !it->second.positions.empty();
    d.heartrate = !it->second.heartrates.empty();
    d.cadence = !it->second.cadences.empty();
    // Only wheel sensor samples count here, so a ride whose speeds all come from another source
    // reports no speed data.
    d.speed = std::any_of(it->second.speeds.begin(), it->second.speeds.end(),
                          [](const auto& s) { return s->sourceType() == KVSpeed::kSourceWheelSensor; });
    return d;
}

// Returns a fresh copy without traces, or null for an unknown id; changes to it reach the store
// only through updateSession.
KVSessionRef KVMemoryStorage::getSessionInfo(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = rides_.find(id);
    if (it == rides_.end()) return nullptr;
    auto s = std::make_shared<KVSession>(it->second.row);  // the row holds no traces
    s->setLokalSessionID(id);
    return s;
}

std::vector<std::shared_ptr<KVHeartrate>> KVMemoryStorage::loadHeartrateDataForSession(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = rides_.find(id);
    return it == rides_.end() ? std::vector<std::shared_ptr<KVHeartrate>>{} : copies(it->second.heartrates);
}

// The ride is found by the id inside the sample, so that must be set first; false means nothing
// was stored.
bool KVMemoryStorage::insertHeartrate(const std::shared_ptr<KVHeartrate>& sample) {
    if (!sample) return false;
    std::lock_guard lock(mutex_);
    auto it = rides_.find(sample->sessionId());
    if (it == rides_.end()) return false;
    it->second.heartrates.push_back(std::make_shared<KVHeartrate>(*sample));
    return true;
}

std::vector<std::shared_ptr<KVCadence>> KVMemoryStorage::loadCadenceDataForSession(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = rides_.find(id);
    return it == rides_.end() ? std::vector<std::shared_ptr<KVCadence>>{} : copies(it->second.cadences);
}

bool KVMemoryStorage::insertCadence(const std::shared_ptr<KVCadence>& sample) {
    if (!sample) return false;
    std::lock_guard lock(mutex_);
    auto it = rides_.find(sample->sessionId());
    if (it == rides_.end()) return false;
    it->second.cadences.push_back(std::make_shared<KVCadence>(*sample));
    return true;
}

std::vector<std::shared_ptr<KVSpeed>> KVMemoryStorage::loadSpeedDataForSession(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = rides_.find(id);
    return it == rides_.end() ? std::vector<std::shared_ptr<KVSpeed>>{} : copies(it->second.speeds);
}

// Works like the other sample inserts, but also counts the stored speeds.
bool KVMemoryStorage::insertSpeed(const std::shared_ptr<KVSpeed>& sample) {
    if (!sample) return false;
    std::lock_guard lock(mutex_);
    auto it = rides_.find(sample->sessionId());
    if (it == rides_.end()) return false;
    it->second.speeds.push_back(std::make_shared<KVSpeed>(*sample));
    ++counts_.speeds;
    return true;
}

// Reflects the switch as it stands now, not the outcome of the last save; empty while inserts
// work.
std::string KVMemoryStorage::newSessionFailureReason() {
    std::lock_guard lock(mutex_);
    return failRideInserts_ ? std::strerror(ENOSPC) : std::string();
}

// Holds for every later save until it is switched off again; updates and samples of stored rides
// go on working.
void KVMemoryStorage::setFailRideInserts(bool fail) {
    std::lock_guard lock(mutex_);
    failRideInserts_ = fail;
}

KVMemoryStorage::Counts KVMemoryStorage::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

// Reads the size under the lock without copying the trace, as getFullSessionData would.
std::size_t KVMemoryStorage::storedPositionCount(std::int32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = rides_.find(id);
    return it == rides_.end() ? 0 : it->second.positions.size();
}
