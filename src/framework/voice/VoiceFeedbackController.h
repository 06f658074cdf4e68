#pragma once
// Decides when the voice coach speaks during a ride and what it says on its own account: a
// status report every N minutes of moving time and every N kilometres or miles (a setting of 0
// means every half unit), a beep at every whole unit, the summary of a finished ride, and the
// result of a workout. It follows the ride from its start or resume to its stop with a
// 1-second check timer on the main loop; a pause stops nothing (moving time and distance stand
// still), and a resume sets the marks from the ride's values again. A mark moves to the last
// whole interval the ride has passed, so a jump over several intervals speaks once.
//
// Intervals of 0 minutes (and any negative time or distance interval but the distance's 0) are
// "off": the settings screens never offer them, and a stored one must not divide by zero or
// speak every second. It speaks by posting texts to the voice coach (VoiceFeedbackModule).
//
// The competition standing comes from the competition module through a lookup it installs;
// without one (this application does not start that module) no competition sentence is said.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

class KVFrameworkDelegate;
class KVFrameworkSettings;
class KVSession;

// What the status report needs of a competition: its type (1: a race over a distance), its
// distance in metres and the opponent's ("ghost's") distance now.
struct KVCompetitionStanding {
    int type = 0;
    double distance = 0;
    int ghostDistance = 0;
};

class VoiceFeedbackController {
public:
    static constexpr double kUpdateTimerInterval = 1.0;  // seconds
    static constexpr float kMetricUnit = 1000.0f;        // metres per kilometre, for marks and beeps
    static constexpr float kImperialUnit = 1609.0f;      // metres per mile, for marks and beeps
    static constexpr float kMetricSpeedWindow = 1000.0f;       // metres of trace for the recent speed
    static constexpr float kImperialSpeedWindow = 1609.344f;

    using CompetitionLookup = std::function<std::optional<KVCompetitionStanding>(std::int64_t globalCompetitionId)>;
    static void setCompetitionLookup(CompetitionLookup lookup);

    VoiceFeedbackController();
    ~VoiceFeedbackController();
    VoiceFeedbackController(const VoiceFeedbackController&) = delete;
    VoiceFeedbackController& operator=(const VoiceFeedbackController&) = delete;

    void activateFeedback();
    void deactivateFeedback();
    void startUpdateTimer();
    void restartUpdateTimer();
    void checkFeedback();
    void giveFeedback();
    void playIntervalBeep();
    // [recent speed in m/s, current heart rate].
    std::array<float, 2> calculateSpeedForSession(const std::shared_ptr<KVSession>& session);
    void playSessionSummaryForSession(const std::shared_ptr<KVSession>& session);
    void onWorkoutDoneIsSuccessful(bool successful);
    void say(const std::string& text);
    void powerSavingEnabled() {}
    void powerSavingDisabled() {}

    // "1 hour 1 minute 1 second", "0 seconds".
    static std::string getDurationText(std::int32_t seconds);
    // "5.3 kilometers", "1.0 mile" (singular when the number reads "1.0").
    static std::string getDistanceTextIsMetric(std::int32_t meters, bool isMetric);

    const std::shared_ptr<KVFrameworkSettings>& settings() const { return settings_; }
    void setSettings(std::shared_ptr<KVFrameworkSettings> s) { settings_ = std::move(s); }
    std::shared_ptr<KVFrameworkDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KVFrameworkDelegate>& d) { delegate_ = d; }
    const std::shared_ptr<platform::Timer>& updateTimer() const { return updateTimer_; }
    double updateTimerInterval() const { return updateTimerInterval_; }
    std::int32_t lastTime() const { return lastTime_; }
    float lastDistance() const { return lastDistance_; }
    float lastBeepDistance() const { return lastBeepDistance_; }

private:
    float unitLength() const;
    void sayCompetitionStanding(const KVSession& ride, bool metric);

    std::int32_t lastTime_ = 0;
    float lastDistance_ = 0;
    float lastBeepDistance_ = 0;
    std::shared_ptr<platform::Timer> updateTimer_;
    double updateTimerInterval_ = kUpdateTimerInterval;
    std::shared_ptr<KVFrameworkSettings> settings_;
    std::weak_ptr<KVFrameworkDelegate> delegate_;
    std::recursive_mutex lock_;
    platform::ObserverBag observers_;
};
