#pragma once
// Owns the ride being recorded: start, pause and resume for the several things that may pause a
// ride, the moving duration (a one-second tick), the periodic save, which trace points reach
// storage, stop and delete, each step announced with the ride notifications; and the recovery
// of a ride left open when the application ended. Main thread only.
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/session/KVAlertView.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

class KVSession;
class KVLocation;
class KVStorageDelegate;

class SessionModule : public KVModule, public KVSessionAwareObject, private KVAlertViewDelegate {
    KV_MODULE(SessionModule)
public:
    // Stands for "no direction yet" in lastStoredDirectionAngle.
    static constexpr double kNoDirection = static_cast<double>(std::numeric_limits<float>::max());
    static constexpr double kDirectionChange = 0.10472;  // radians, about 6 degrees
    static constexpr int kRecoveryQuestionTag = 0;
    static constexpr int kPauseQuestionTag = 1;
    // Said instead of the recovery question where storage takes no write.
    static constexpr int kCannotWriteNoticeTag = 2;

    SessionModule();
    ~SessionModule() override;

    // Life cycle. startSession answers false when no ride was started: one is valid already,
    // or storage could not create the ride (then the rider is told why, with storage's reason,
    // and nothing records).
    bool startSession();
    // stretchIsRidden false: the positions that come while this pause lasts are not ridden (the
    // rider rides on with the camera open), so nothing may be measured across it; a user's pause
    // never counts them either.
    bool pauseSessionByTrigger(int trigger, bool stretchIsRidden = true);
    bool resumeSessionByTrigger(int trigger);
    bool pauseSessionByUser(bool byUser) { return pauseSessionByTrigger(byUser ? 1 : 2); }
    bool resumeSessionByUser(bool byUser) { return resumeSessionByTrigger(byUser ? 1 : 2); }
    void stopSession();
    // False when storage did not delete the ride: it stays stored as it was.
    bool deleteCurrentSession();
    void reset();

    bool isSessionAutoPaused() const { return sessionAutoPausedCount_ > 0; }
    void incrementAutoPauseCount();
    void decrementAutoPauseCount();
    int sessionAutoPausedCount() const { return sessionAutoPausedCount_; }
    bool sessionPausedByUser() const { return sessionPausedByUser_; }
    std::int64_t sessionPausedByUIAtTimestamp() const { return sessionPausedByUIAtTimestamp_; }
    // Whether the last resume ended a pause whose positions are not ridden (the user's pause, or
    // one that said so): what follows starts afresh instead of measuring across it. Read by the
    // position, elevation and grade modules on "kNotifySessionResumed".
    bool resumedFromUnriddenPause() const { return resumedFromUnriddenPause_; }

    void updateDuration();
    std::int32_t accurateSessionDuration();

    // Trace points.
    void newGPSDataForSession();
    bool shouldStoreGPSData(const KVLocation& p);
    // Whether `p` is later than the stored point `stored`: no point is stored twice, nor one
    // older than what the ride already holds.
    static bool newerThanStored(const KVLocation& p, const KVLocation& stored);
    double angleBetweenStoredGPSDataAnd(const KVLocation& p) const;
    bool changedDirection(const KVLocation& p);
    double lastStoredDirectionAngle() const { return lastStoredDirectionAngle_; }

    // Recovery of a ride left open. Storage that takes no write (cannotWriteReason) is never
    // asked to go on with it, close or delete it: the rider is told why, once, and the ride stays
    // as it is. A ride whose start never reached its row takes it from the first moment stored of
    // it; one of which nothing at all is stored is removed instead of being offered.
    void checkForOpenSessionNow();
    bool isOldSessionOpened();
    void updateSessionValuesAfterResumeOld();
    std::string resumeAlertViewTitle() const;
    void updateResumeAlertView();
    void askIfPauseShouldBeAddedToSession();
    void resumeOldSession();
    void resumeOldSessionAfterAllDataIsLoaded();
    int resumeCountdown() const { return resumeCountdown_; }
    // A ride left open, found by this program (offered, then taken up): its last known moment
    // (ms); none for a ride started here.
    std::optional<std::int64_t> takenUpFromMs() const { return takenUpFromMs_; }
    // Why the rider's "Close and save" or "Delete" of the ride left open was not stored (the
    // close's end, or the delete, refused by storage); empty when it was, or before an answer.
    // The ride stays open as stored and is offered again at the next start. A refused delete is
    // told by "kNotifyOpenSessionAnswerNotStored"; a close's end kept back is told by storage's own
    // "kNotifyStorageFailedForSession".
    const std::string& openRideAnswerNotStored() const { return openRideAnswerNotStored_; }
    // The question on screen (recovery or pause), or null.
    const std::shared_ptr<KVAlertView>& currentAlert() const { return currentAlert_; }

    const std::shared_ptr<KVSession>& curSession() const { return curSession_; }
    // The ride of the running session module, or null when the module is not active.
    static std::shared_ptr<KVSession> activeSession() {
        const SessionModule* m = KVModuleClass::instancePointer<SessionModule>();
        return m ? m->curSession() : nullptr;
    }
    void setCurSession(std::shared_ptr<KVSession> s) { curSession_ = std::move(s); }
    bool sessionValid() const { return sessionValid_; }
    const std::shared_ptr<KVLocation>& lastStoredGPSData() const { return lastStoredGPSData_; }
    const std::shared_ptr<platform::Timer>& countdownTimer() const { return countdownTimer_; }
    const std::shared_ptr<platform::Timer>& durationUpdateTimer() const { return durationUpdateTimer_; }
    // Seconds since 1970; empty when none.
    std::optional<double> lastDurationTimerUpdate() const;
    void setLastDurationTimerUpdate(std::optional<double> seconds);

    // Answers of both questions (button indexes as shown).
    void alertViewClickedButtonAtIndex(KVAlertView& alert, int buttonIndex) override;

private:
    const std::shared_ptr<KVStorageDelegate>& storage() const;
    void startDurationTimer();
    void stopDurationTimer();
    void stopCountdownTimer();
    void closeSession();
    void endAtWhatWasStored(KVSession& ride, KVStorageDelegate& store);
    // Takes duration, distance (and from a point ascent and descent) from the newest of the
    // ride's points and samples later than `latest` (`storedOnly`: of the kinds storage keeps);
    // answers that record's time.
    static std::int64_t takeValuesOfNewestRecords(KVSession& ride, std::int64_t latest, bool storedOnly);
    void releaseRecordsOfStoredRide(KVSession& ride);
    // The earliest moment after 1970's first second stored of the ride (its first point, sample
    // or photo, or the moment a record after ones of 1970's first second says the ride began),
    // in milliseconds; -1 when nothing stored gives one. `anything`: whether anything at all, dated or
    // not, is stored of it.
    static std::int64_t firstStoredMoment(const KVSession& ride, KVStorageDelegate& store, bool& anything);
    void tellOpenRideCannotBeAnswered(const std::string& reason);
    void post(const char* name, bool withSender = true);

    std::shared_ptr<KVSession> curSession_;
    bool sessionValid_ = false;
    bool sessionPausedByUser_ = false;
    int sessionAutoPausedCount_ = 0;
    bool pauseIsUnridden_ = false;  // the current pause (or one overlapping it) is not ridden
    bool resumedFromUnriddenPause_ = false;
    std::shared_ptr<KVLocation> lastStoredGPSData_;
    double lastStoredDirectionAngle_ = kNoDirection;
    std::int64_t sessionPausedByUIAtTimestamp_ = -1;
    std::shared_ptr<platform::Timer> countdownTimer_;
    int resumeCountdown_ = 0;
    std::shared_ptr<platform::Timer> durationUpdateTimer_;
    std::optional<double> lastDurationTimerUpdate_;
    // No moving time is counted before this moment (seconds): a ride taken up on a clock behind it.
    std::optional<double> countsFrom_;
    mutable std::mutex durationMutex_;
    std::shared_ptr<KVAlertView> currentAlert_;
    bool cannotWriteNoticeShown_ = false;
    std::optional<std::int64_t> takenUpFromMs_;
    std::string openRideAnswerNotStored_;
    // Tells that storage kept the ride `id` the rider deleted, left open or running, with the
    // notification of a refused answer to a ride left open (kNotifyOpenSessionAnswerNotStored),
    // since the ride is then left open; answers why.
    std::string tellDeleteNotStored(std::int32_t id);
    platform::ObserverBag observers_;
};
