#pragma once
// Storage kept in memory: rides, their traces and samples. It stands in for the database
// where none runs (headless replay without a data folder, tests). It keeps copies, as a
// database would, so later changes to a ride object reach it only through updateSession.
#include <map>
#include <mutex>

#include "framework/core/KVStorageAdapter.h"
#include "framework/records/KVSession.h"

class KVMemoryStorage : public KVStorageAdapter {
public:
    std::int32_t getActiveSessionId() override;
    std::vector<std::shared_ptr<KVLocation>> getFullSessionData(std::int32_t sessionId) override;
    void updateUserForSession(const KVUserRef& user, const KVSessionRef& session) override;
    void saveNewSessionForUserID(const KVSessionRef& session, std::int32_t userId) override;
    bool updateSessionWithWorkoutAndSportType(std::int32_t sessionId, std::int32_t workoutId,
                                              std::int32_t sportType) override;
    void storeGPSPosition(const std::shared_ptr<KVLocation>& location, std::int32_t sessionId) override;
    void updateSession(const KVSessionRef& session) override;
    bool updateGlobalSessionID(std::int32_t sessionId, std::int64_t globalSessionId) override;
    void setTransferStateToUploadedForSession(const KVSessionRef& session) override;
    bool deleteSession(std::int32_t sessionId) override;
    std::vector<std::int32_t> getSessionIDsFromUser(std::int32_t userId) override;
    std::optional<KVSessionHasData> sessionHasData(const KVSessionRef& session) override;
    KVSessionRef getSessionInfo(std::int32_t sessionId) override;
    std::vector<std::shared_ptr<KVHeartrate>> loadHeartrateDataForSession(std::int32_t sessionId) override;
    bool insertHeartrate(const std::shared_ptr<KVHeartrate>& sample) override;
    std::vector<std::shared_ptr<KVCadence>> loadCadenceDataForSession(std::int32_t sessionId) override;
    bool insertCadence(const std::shared_ptr<KVCadence>& sample) override;
    std::vector<std::shared_ptr<KVSpeed>> loadSpeedDataForSession(std::int32_t sessionId) override;
    bool insertSpeed(const std::shared_ptr<KVSpeed>& sample) override;

    // Tests: make the next ride inserts fail (the ride keeps id -1), as a full disk would.
    void setFailRideInserts(bool fail);
    std::string newSessionFailureReason() override;
    // Tests: storage that says nothing can be written (set before the framework uses it).
    void setCannotWriteReason(std::string reason) { cannotWrite_ = std::move(reason); }
    const std::string& cannotWriteReason() const override { return cannotWrite_; }
    // How often each kind of write happened (tests, the replay's summary).
    struct Counts {
        int sessionInserts = 0, sessionUpdates = 0, positions = 0, speeds = 0;
    };
    Counts counts() const;
    std::size_t storedPositionCount(std::int32_t sessionId) const;

private:
    struct Ride {
        KVSession row;  // values only: traces are kept below
        std::int32_t userId = -1;
        std::int32_t workoutId = -1;
        std::vector<std::shared_ptr<KVLocation>> positions;
        std::vector<std::shared_ptr<KVHeartrate>> heartrates;
        std::vector<std::shared_ptr<KVCadence>> cadences;
        std::vector<std::shared_ptr<KVSpeed>> speeds;
    };
    static void copyValues(KVSession& from, KVSession& to);

    mutable std::mutex mutex_;
    std::map<std::int32_t, Ride> rides_;
    std::int32_t nextId_ = 1;
    bool failRideInserts_ = false;
    std::string cannotWrite_;
    Counts counts_;
};
