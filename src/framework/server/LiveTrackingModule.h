#pragma once
// Live tracking: lets others follow a ride while it is recorded. When a ride starts with live
// tracking enabled the module announces it to the web service; then, on a repeating timer, it
// sends the positions and sensor samples recorded since the service last confirmed (thinned to
// the batch size), and it announces the end of the ride. The service's answers set the update
// interval and the batch size (0 switches updates off) and carry followers' cheerings, which go
// to the voice coach. Photos taken during a live-tracked ride are uploaded one after another on
// the same timer.
//
// States: 0 no live ride; 1 the start was refused or failed (the next tick sends it again); 2 a
// start in flight; 3 live (the next tick may send an update); 4 an update in flight; 5 ending.
//
// Every request is tied to the ride it was made for and to its own place in the sequence: an
// answer always lands on its own ride (server id, confirmed counts), but moves the state only
// while it is the answer the current live ride waits for. A request that ends without an answer
// (refused with 401 or 402, failed, cancelled) steps back at once (2 to 1, 4 to 3) with the
// timer armed, so the next tick tries again.
//
// Cheerings are processed in their order on a queue of their own: built-in words are spoken,
// sound files are downloaded there (never on the main thread) into the temporary folder under
// the address's last part (a repeat replaces its file; a name that is no plain file name gives
// one fixed name), kept after they play, and announced only when the file was written.
//
// Main thread only (timer, ride notifications, request answers).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/server/KVServerCallback.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KVGeoImage;
class KVSession;
namespace platform {
class SerialQueue;
}

class LiveTrackingModule : public KVModule, public std::enable_shared_from_this<LiveTrackingModule> {
    KV_MODULE(LiveTrackingModule)
public:
    enum State : int { Idle = 0, StartFailed = 1, Starting = 2, Live = 3, Updating = 4, Ending = 5 };
    static constexpr double kDefaultUpdateInterval = 30.0;  // seconds, when none above 0 is known
    static constexpr const char* kCheeringMimeType = "audio/mp3";
    static constexpr std::size_t kMaxCheeringBytes = 8 << 20;
    static constexpr double kCheeringTimeoutSeconds = 20.0;
    static constexpr std::size_t kMaxCheeringFileNameBytes = 128;
    static constexpr const char* kFallbackCheeringFileName = "cheering.mp3";

    LiveTrackingModule();
    ~LiveTrackingModule() override;

    void initializeAfterSettingsAndDelegateHaveBeenSet() override;

    // The tick.
    void updateLocation();
    // Restarts the repeating tick with the interval (30 s when it is not above 0).
    void updateLocationAfter(double seconds);
    void disableTimer();

    // A photo of the ride being tracked live; dropped when the current ride is not live-tracked.
    void addLiveGeoImage(const std::shared_ptr<KVGeoImage>& image);
    void uploadGeoImage();
    void uploadGeoImageFinished(const platform::Value& globalId);

    // Ride notifications.
    void startSessionNotify();
    void endSessionNotify();
    void resumeOldSessionNotify();
    void reset();
    void restRequestFailed(const platform::Notification& notification);

    // Cheerings of an update answer, in order.
    void playCheerings(const platform::Value& cheerings);
    void downloadCustomCheeringWithUrl(const std::string& url);
    // The name of a downloaded cheering's file in the temporary folder: the address's last
    // "/"-separated part when that is a plain file name (not empty, not hidden, valid UTF-8
    // without control characters, at most kMaxCheeringFileNameBytes), else
    // kFallbackCheeringFileName.
    static std::string cheeringFileNameForUrl(const std::string& url);

    bool liveTrackingEnabled() const { return liveTrackingEnabled_; }
    void setLiveTrackingEnabled(bool on) { liveTrackingEnabled_ = on; }
    int state() const { return state_; }
    double currentUpdateInterval() const { return currentUpdateInterval_; }
    int currentMaxLocationsToSend() const { return currentMaxLocationsToSend_; }
    bool triedToSendliveTrackingStart() const { return triedToSendliveTrackingStart_; }
    bool isUploadingImages() const { return isUploadingImages_; }
    const std::vector<std::shared_ptr<KVGeoImage>>& geoImages() const { return geoImages_; }
    void setGeoImages(std::vector<std::shared_ptr<KVGeoImage>> images) { geoImages_ = std::move(images); }
    const std::shared_ptr<platform::Timer>& updateLocationTimer() const { return updateLocationTimer_; }
    // The ride being tracked (null when none).
    const std::shared_ptr<KVSession>& liveSession() const { return liveSession_; }

    // Tests: waits until the cheerings handed over so far are processed (their notifications
    // posted to the main loop).
    void waitForCheerings();

private:
    // The list lengths an update was built from: what the service confirms when it answers.
    struct SentCounts {
        std::int32_t locations = 0, heartrates = 0, cadences = 0, speeds = 0, steps = 0;
    };
    void registerDelegates();
    void sendStart(const std::shared_ptr<KVSession>& ride);
    void finishedRequestStartSession(std::uint64_t serial, const std::shared_ptr<KVSession>& ride,
                                     const platform::Value& answer);
    void finishedRequestLiveLocationUpdate(std::uint64_t serial, const std::shared_ptr<KVSession>& ride,
                                           SentCounts sent, const platform::Value& answer);
    void requestEndedWithoutAnswer(std::uint64_t serial);
    // The callback of the next start or update: the request the live ride now waits for.
    KVServerCallback awaitedRequestCallback(
        std::function<void(LiveTrackingModule&, std::uint64_t serial, const platform::Value& answer)> answered);
    bool isAwaited(std::uint64_t serial, const std::shared_ptr<KVSession>& ride) const;
    void storeLiveTrackingData(const std::shared_ptr<KVSession>& ride);
    std::shared_ptr<platform::SerialQueue> cheeringQueue();

    bool liveTrackingEnabled_ = true;
    bool triedToSendliveTrackingStart_ = false;
    int state_ = Idle;
    double currentUpdateInterval_ = 0;
    int currentMaxLocationsToSend_ = 0;
    SentCounts lastIndexSent_;
    std::shared_ptr<platform::Timer> updateLocationTimer_;
    std::vector<std::shared_ptr<KVGeoImage>> geoImages_;
    bool isUploadingImages_ = false;
    std::shared_ptr<KVSession> liveSession_;
    std::uint64_t requestSerial_ = 0;
    std::uint64_t awaitedRequest_ = 0;  // the start or update the live ride waits for; 0 none
    std::shared_ptr<platform::SerialQueue> cheerings_;
    platform::ObserverBag observers_;
};
