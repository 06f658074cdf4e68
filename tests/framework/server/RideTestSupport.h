/*
 * Builds rides whose figures the tests can work out by hand, and keeps in memory what an upload
 * would write to the phone's database. makeRide derives each sample from its second, so counts,
 * totals and distances follow from the length asked for. RideStorage takes the database's place
 * behind KVStorageAdapter: a test puts in rides and photos, the upload reads them and writes ids
 * and states back, and the test then looks at the rows. A full disk and a lost ride end can be
 * switched on to see how the upload copes. The storage's maps, lists and flags are shared under
 * one mutex.
 */
#pragma once
// Rides made in the test and a storage that keeps what the upload writes back: a ride's
// transfer state and server id, photos and their upload state.
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/common/KVHelper.h"
#include "framework/core/KVStorageAdapter.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVSession.h"
#include "platform/Files.h"

namespace ridetest {

// A ride of `seconds` seconds from 1 600 000 000 s: a position every 2 s, heart rate, cadence
// and wheel speed every second, with zones, sensors and additional information.
inline std::shared_ptr<KVSession> makeRide(int seconds = 120) {
    auto ride = std::make_shared<KVSession>();
    const std::int64_t t0 = 1'600'000'000'000;
    ride->setLokalSessionID(7);
    ride->setSportType(3);
    ride->setStartUnixTimeStampInMilliseconds(t0);
    // Ends 30 s later than the riding time accounts for, and that becomes the pause: 120 s give an
    // end at t0 + 150000 ms, a duration of 120000 and a pause of 30000. LL keeps the product out
    // of int.
    ride->setEndUnixTimeStampInMilliseconds(t0 + seconds * 1000LL + 30'000);
    ride->setDurationInMilliseconds(seconds * 1000);
    // The odd 0.4 m shows the rounding in the body: 780.4 for 120 s is sent as "780". The climb
    // figures below do the same in both directions, 42.6 to 43 and 17.2 to 17.
    ride->setDistanceInMeter(6.5f * static_cast<float>(seconds) + 0.4f);
    ride->setMaxSpeedInMeterPerSecond(9.87f);
    ride->setElevationGain(42.6f);
    ride->setElevationLoss(17.2f);
    ride->setKCalOverride(321);
    ride->setAvgHeartRate(141);
    ride->setMaxHeartRate(178);
    ride->setAvgCadence(86);
    ride->setMaxCadence(104);
    // Whole turns by integer division, 120 * 86 / 60 = 172. The last cadence sample uses the same
    // formula and so ends on the same total.
    ride->setTotalCrankRevolutions(seconds * 86 / 60);
    // Six borders for five heart-rate zones, then five borders for four cadence zones. They must
    // rise, as each zone ends where the next begins.
    ride->setHeartRateZoneBegin(100);
    ride->setHeartRateZone12(120);
    ride->setHeartRateZone23(140);
    ride->setHeartRateZone34(160);
    ride->setHeartRateZone45(180);
    ride->setHeartRateZoneEnd(200);
    ride->setCadenceZoneBegin(60);
    ride->setCadenceZone12(75);
    ride->setCadenceZone23(90);
    ride->setCadenceZone34(105);
    ride->setCadenceZoneEnd(130);
    ride->setWeather(2);
    // 0 is a real answer here; a value that was not given is -1. It catches code that takes 0 for
    // "not set".
    ride->setFeeling(0);
    ride->setSurface(4);
    ride->setNote("Windy along the dyke");
    ride->setTemperature(-5.5f);
    ride->setGlobalRouteId("r-77");
    // No connection type is set, so the uploaded sensor has three keys.
    auto sensor = std::make_shared<KVSensorHardwareInfo>();
    sensor->setVendor("Acme");
    sensor->setName("Chest strap");
    sensor->setFirmwareVersion("2.1");
    ride->setHeartRateSensorHardwareInfo(sensor);
    std::vector<std::shared_ptr<KVLocation>> points;
    std::vector<std::shared_ptr<KVHeartrate>> hr;
    std::vector<std::shared_ptr<KVCadence>> cad;
    std::vector<std::shared_ptr<KVSpeed>> speed;
    // Both ends count: 120 s give 121 samples of each sensor and 61 positions, and 0 s still give
    // one of each.
    for (int s = 0; s <= seconds; ++s) {
        const platform::Date at{static_cast<double>(t0) / 1000.0 + s};
        const float distance = 6.5f * static_cast<float>(s);
        if (s % 2 == 0) {
            auto p = std::make_shared<KVLocation>();
            p->setUnixTimeStampInMilliseconds(t0 + s * 1000LL);
            // 52.375 and 4.875 have exact float values, so the first position can be compared as
            // text, "52.3750000".
            p->setLatitude(52.375f + 0.00005f * static_cast<float>(s));
            p->setLongitude(4.875f + 0.00003f * static_cast<float>(s));
            // Steps of a quarter metre are exact in a float. The height climbs from 3.5 m to 13 m
            // and drops back every 40 s.
            p->setAltitude(3.5f + 0.25f * static_cast<float>(s % 40));
            p->setH_accuracy(5.0f + static_cast<float>(s % 7));
            p->setV_accuracy(8.0f);
            p->setSpeedInMeterPerSecond(6.5f);
            p->setSessionDurationInMilliseconds(s * 1000);
            p->setDistanceInMeter(distance);
            // Divided as integers before the cast, so the climb grows in whole metres: 3 up and 1
            // down at second 10.
            p->setElevationGain(static_cast<float>(s / 3));
            p->setElevationLoss(static_cast<float>(s / 7));
            points.push_back(p);
        }
        auto h = std::make_shared<KVHeartrate>();
        h->setTimestamp(at);
        h->setHeartrate(110 + s % 80);
        h->setSignalStrength(0.9f);
        h->setDuration(s * 1000);
        h->setDistance(distance);
        hr.push_back(h);
        auto c = std::make_shared<KVCadence>();
        c->setTimestamp(at);
        c->setCadence(70 + s % 40);
        c->setTotalCrankRevolutions(s * 86 / 60);
        c->setSignalStrength(1.0f);
        c->setDuration(s * 1000);
        c->setDistance(distance);
        cad.push_back(c);
        auto v = std::make_shared<KVSpeed>();
        v->setTimestamp(at);
        v->setSpeed(6.5f);
        v->setSourceType(2);
        v->setSignalStrength(0.75f);
        v->setDuration(s * 1000);
        v->setDistance(distance);
        speed.push_back(v);
    }
    ride->setLocationArray(points);
    ride->setHeartrateArray(hr);
    ride->setCadenceArray(cad);
    ride->setSpeedArray(speed);
    return ride;
}

// Keeps one ride's upload state and its photos; photo files go to the image folder.
class RideStorage : public KVStorageAdapter {
public:
    // A ride starts as not uploaded (1) and without a server id (-1).
    struct Row {
        std::int32_t transferState = 1;
        std::int64_t globalId = -1;
    };

    void addRide(std::int32_t localId, std::int64_t globalId = -1) {
        std::lock_guard l(m_);
        // Makes the row if there is none. For a ride already there it replaces the server id and
        // leaves the transfer state.
        rows_[localId].globalId = globalId;
    }
    // A photo of the ride; `bytes` empty: no file.
    std::shared_ptr<KVGeoImage> addPhoto(std::int32_t rideId, const std::string& fileName, const std::string& bytes,
                                         bool uploaded = false) {
        auto image = std::make_shared<KVGeoImage>();
        std::lock_guard l(m_);
        // Ids run from 1 in the order of adding. Photos are never removed, so no id comes twice.
        image->setImageId(static_cast<std::int32_t>(photos_.size() + 1));
        image->setSessionId(rideId);
        image->setFileName(fileName);
        image->setIsUploaded(uploaded);
        if (uploaded) image->setGlobalId(100 + image->imageId());
        if (!bytes.empty()) {
            platform::files::createDirectories(KVHelper::getImageDirectory());
            platform::files::writeAtomically(platform::files::join(KVHelper::getImageDirectory(), fileName), bytes);
        }
        // The caller gets the stored object itself and can go on setting its note or size after
        // adding it.
        photos_.push_back(image);
        return image;
    }
    Row row(std::int32_t localId) {
        std::lock_guard l(m_);
        // A copy of the row. Asking for an unknown ride adds one with the default values.
        return rows_[localId];
    }
    std::vector<std::shared_ptr<KVGeoImage>> photos() {
        std::lock_guard l(m_);
        return photos_;
    }
    int photoUpdates() {
        std::lock_guard l(m_);
        return photoUpdates_;
    }

    // A disk that takes nothing more: updates are not stored.
    void fillUp() {
        std::lock_guard l(m_);
        full_ = true;
    }
    // The end of the ride was not stored, as the database tells after a full disk at its stop;
    // the disk has room again.
    void loseEnd() {
        std::lock_guard l(m_);
        endNotStored_ = true;
    }
    std::optional<KVStorageWriteFailure> writeFailureOfSession(std::int32_t) override {
        std::lock_guard l(m_);
        // The same answer for any ride id. The flag in the failure tells a lost end apart from a
        // disk that is merely full.
        if (!full_ && !endNotStored_) return std::nullopt;
        return KVStorageWriteFailure{"No space left on device", endNotStored_};
    }
    void setTransferStateToUploadedForSession(const KVSessionRef& session) override {
        std::lock_guard l(m_);
        // On a full disk the row stays at 1 while the ride in memory is marked as uploaded, so the
        // two can differ.
        if (!full_) rows_[session->lokalSessionID()].transferState = 0;
        session->setTransferState(0);
    }
    bool updateGlobalSessionID(std::int32_t sessionId, std::int64_t globalSessionId) override {
        std::lock_guard l(m_);
        if (full_) return false;
        rows_[sessionId].globalId = globalSessionId;
        return true;
    }
    KVSessionRef getSessionInfo(std::int32_t sessionId) override {
        std::lock_guard l(m_);
        auto ride = std::make_shared<KVSession>();
        // find() instead of [], so that a question adds no row. An unknown ride gives a new, empty
        // one and not null.
        if (auto it = rows_.find(sessionId); it != rows_.end()) {
            ride->setLokalSessionID(sessionId);
            ride->setGlobalSessionID(it->second.globalId);
            ride->setTransferState(it->second.transferState);
        }
        return ride;
    }
    // Copies, as a database would answer.
    std::vector<std::shared_ptr<KVGeoImage>> loadGeoImageDataForSession(std::int32_t sessionId) override {
        std::lock_guard l(m_);
        std::vector<std::shared_ptr<KVGeoImage>> out;
        // Changes to these copies reach the storage through updateGeoImageDataAfterUpload alone,
        // which lets a test see whether the upload stored its result.
        for (auto& p : photos_)
            if (p->sessionId() == sessionId) out.push_back(std::make_shared<KVGeoImage>(*p));
        return out;
    }
    void updateGeoImageDataAfterUpload(const std::shared_ptr<KVGeoImage>& image) override {
        std::lock_guard l(m_);
        // Counts the calls, also one whose photo matches none here.
        ++photoUpdates_;
        for (auto& p : photos_)
            if (p->imageId() == image->imageId()) {
                p->setGlobalId(image->globalId());
                p->setIsUploaded(image->isUploaded());
            }
    }

private:
    // Not recursive: a member that holds it must not call another one that locks.
    std::mutex m_;
    std::map<std::int32_t, Row> rows_;
    std::vector<std::shared_ptr<KVGeoImage>> photos_;
    int photoUpdates_ = 0;
    bool full_ = false;
    bool endNotStored_ = false;
};

}  // namespace ridetest
