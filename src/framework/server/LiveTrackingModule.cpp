/*
 * Reports a ride to the server while it is under way: a start request, updates driven by a
 * repeating timer, and an end request. The state goes from Starting to Live or StartFailed, and
 * between Live and Updating; each tick acts on the state it finds, so a failed start is retried by
 * the next tick. Start and update requests carry a serial number, and an answer may move the state
 * only if it is the awaited one for the current ride. What an answer confirms is still recorded on
 * its own ride when it comes late. Photos go up one by one in a separate chain of callbacks, and
 * cheerings pass through a serial queue that keeps their order.
 */
#include "framework/server/LiveTrackingModule.h"

#include <algorithm>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVServerModule.h"
#include "framework/session/SessionModule.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/Text.h"
#include "platform/net/HttpClient.h"

KV_REGISTER_MODULE(LiveTrackingModule)

namespace {

std::shared_ptr<KVStorageDelegate> liveStorage() { return KVFramework::sharedKVFramework()->storage(); }

// The ride's transfer indexes are 32-bit, so a larger size is capped instead of wrapping:
// 3000000000 becomes 2147483647.
std::int32_t liveCount(std::size_t n) {
    return n > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(n);
}

}  // namespace

LiveTrackingModule::LiveTrackingModule() { registerDelegates(); }

LiveTrackingModule::~LiveTrackingModule() {
    // The handlers capture a bare pointer to this module, so they must be gone before its members
    // are.
    observers_.clear();
    disableTimer();
}

void LiveTrackingModule::registerDelegates() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifySessionDidStart, nullptr, [this](const auto&) { startSessionNotify(); });
    center.observe(observers_, kNotifySessionWillStop, nullptr, [this](const auto&) { endSessionNotify(); });
    center.observe(observers_, kNotifySessionReset, nullptr, [this](const auto&) { reset(); });
    center.observe(observers_, kNotifySessionWillResumeOld, nullptr, [this](const auto&) { resumeOldSessionNotify(); });
    center.observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr,
                   [this](const platform::Notification& n) { restRequestFailed(n); });
}

// reset() copies the update interval and batch size out of the settings, so it has to run once
// these are in place.
void LiveTrackingModule::initializeAfterSettingsAndDelegateHaveBeenSet() { reset(); }

// ---- the tick

void LiveTrackingModule::updateLocationAfter(double seconds) {
    // Replaces a running timer, which also restarts its phase. The new timer repeats, and an
    // interval of 0 or less becomes kDefaultUpdateInterval.
    disableTimer();
    std::weak_ptr<LiveTrackingModule> weak = weak_from_this();
    updateLocationTimer_ = platform::Timer::scheduled(seconds > 0 ? seconds : kDefaultUpdateInterval, true, [weak] {
        if (auto self = weak.lock()) self->updateLocation();
    });
}

void LiveTrackingModule::disableTimer() {
    if (updateLocationTimer_) updateLocationTimer_->invalidate();
    // A null pointer is also how restRequestFailed recognises that no timer is running.
    updateLocationTimer_.reset();
}

void LiveTrackingModule::updateLocation() {
    switch (state_) {
        case Idle:
        case Ending:
            disableTimer();
            return;
        // This tick is the retry of a failed start; startSessionNotify keeps the same ride for it.
        case StartFailed:
            startSessionNotify();
            return;
        case Starting:
            return;
        case Updating:
            // A maximum of 0 means no more updates. The pending answer still brings the state back
            // to Live.
            if (currentMaxLocationsToSend_ == 0) disableTimer();
            return;
        case Live:
            break;
        default:
            return;
    }
    // With a maximum of 0 the tick ends here, so it starts no photo upload either.
    if (currentMaxLocationsToSend_ == 0) {
        disableTimer();
        return;
    }
    auto ride = liveSession_;
    auto server = KVServerModule::sharedKVServerModule();
    // An update needs the server's id and at least one location beyond the transferred index; a
    // negative index counts as 0. With an index of 120 and 120 locations nothing is sent, whatever
    // the other sensors have recorded.
    if (ride && server && ride->globalSessionID() > 0 &&
        static_cast<std::size_t>(std::max(0, ride->lastTransferedLocationIndex())) < ride->locationArray().size()) {
        // Set before the request goes out, because requestEndedWithoutAnswer returns to Live only
        // from Updating.
        state_ = Updating;
        // Recording goes on while the request is under way, so the sizes are taken now. With 100
        // locations here and 108 when the answer comes, the index becomes 100 and the next tick
        // still finds 8 new ones.
        lastIndexSent_ = SentCounts{liveCount(ride->locationArray().size()), liveCount(ride->heartrateArray().size()),
                                    liveCount(ride->cadenceArray().size()), liveCount(ride->speedArray().size()),
                                    liveCount(ride->stepArray().size())};
        const SentCounts sent = lastIndexSent_;
        // The ride and the counts are captured by value, since liveSession_ and lastIndexSent_ may
        // have changed by the time of the answer.
        auto callback = awaitedRequestCallback([ride, sent](LiveTrackingModule& self, std::uint64_t serial,
                                                            const platform::Value& answer) {
            self.finishedRequestLiveLocationUpdate(serial, ride, sent, answer);
        });
        server->requestLiveLocationUpdateWithSessionNumberOfLocationsToSendTargetSelector(ride, currentMaxLocationsToSend_,
                                                                                          callback);
    }
    if (!isUploadingImages_) uploadGeoImage();
    // Schedules anew on every live tick, which is how an interval changed by the last answer takes
    // effect.
    updateLocationAfter(currentUpdateInterval_);
}

// ---- start, answers, end

void LiveTrackingModule::startSessionNotify() {
    if (!liveTrackingEnabled_) return;
    // Serves both the ride start notification and the retry tick. A retry stays with the ride
    // whose start failed; otherwise the active session is taken.
    auto ride = state_ == StartFailed && liveSession_ ? liveSession_ : SessionModule::activeSession();
    if (!ride) return;
    liveSession_ = ride;
    // Marked before the request is sent: addLiveGeoImage and resumeOldSessionNotify accept only
    // rides with this mark.
    ride->setIsLiveTracking(true);
    storeLiveTrackingData(ride);
    sendStart(ride);
}

void LiveTrackingModule::sendStart(const std::shared_ptr<KVSession>& ride) {
    state_ = Starting;
    // Read before it is set, so the first start is sent as new and later ones as connection
    // retries, until reset() clears the flag.
    const bool retry = triedToSendliveTrackingStart_;
    triedToSendliveTrackingStart_ = true;
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) return;
    auto callback = awaitedRequestCallback(
        [ride](LiveTrackingModule& self, std::uint64_t serial, const platform::Value& answer) {
            self.finishedRequestStartSession(serial, ride, answer);
        });
    server->requestStartSessionIsConnectionRetryTargetSelector(ride, retry, callback);
}

KVServerCallback LiveTrackingModule::awaitedRequestCallback(
    std::function<void(LiveTrackingModule&, std::uint64_t, const platform::Value&)> answered) {
    // Taking a new number makes any earlier request outdated: once 8 is awaited, an answer to 7
    // fails isAwaited.
    const std::uint64_t serial = ++requestSerial_;
    awaitedRequest_ = serial;
    std::weak_ptr<LiveTrackingModule> weak = weak_from_this();
    KVServerCallback callback;
    callback.target = weak;
    // The target arrives as an untyped pointer; the cast holds because callback.target above is
    // this module.
    callback.selector = [serial, answered = std::move(answered)](void* target, const platform::Value& answer) {
        answered(*static_cast<LiveTrackingModule*>(target), serial, answer);
    };
    // Carries the same serial as the answer path, so a late failure of an old request does not
    // disturb the current one.
    callback.noAnswer = [weak, serial] {
        if (auto self = weak.lock()) self->requestEndedWithoutAnswer(serial);
    };
    return callback;
}

bool LiveTrackingModule::isAwaited(std::uint64_t serial, const std::shared_ptr<KVSession>& ride) const {
    // awaitedRequest_ is 0 when no request is awaited, so a serial of 0 must not count as a match.
    return serial != 0 && serial == awaitedRequest_ && ride == liveSession_;
}

void LiveTrackingModule::finishedRequestStartSession(std::uint64_t serial, const std::shared_ptr<KVSession>& ride,
                                                     const platform::Value& answer) {
    const std::int64_t id = answer.toInt();
    // The service now follows this ride, whatever became of it meanwhile: its end and its
    // upload need the id.
    if (id > 0 && ride) {
        ride->setGlobalSessionID(id);
        if (auto store = liveStorage()) store->updateGlobalSessionID(ride->lokalSessionID(), id);
    }
    // Comes after the id is stored: a late answer still gives its ride the id, but does not change
    // the state or the timer.
    if (!isAwaited(serial, ride)) return;
    awaitedRequest_ = 0;
    if (id > 0) {
        state_ = Live;
        postNotificationNameObjectUserObject(kNotifyLiveTrackingStartedWithSession, this, platform::Value::object(ride));
    } else {
        state_ = StartFailed;
    }
    // Needed for both results: the tick sends updates when Live and tries the start again when
    // StartFailed. An id of 0 or less counts as failed.
    updateLocationAfter(currentUpdateInterval_);
}

void LiveTrackingModule::finishedRequestLiveLocationUpdate(std::uint64_t serial, const std::shared_ptr<KVSession>& ride,
                                                           SentCounts sent, const platform::Value& answer) {
    const bool awaited = isAwaited(serial, ride);
    if (awaited) {
        // Only the awaited answer may change the pace. The running timer is not touched, so a
        // change from 30 to 60 seconds shows after the next tick.
        if (answer.contains("updateInterval")) currentUpdateInterval_ = static_cast<double>(answer["updateInterval"].toInt());
        if (answer.contains("maxNumberOfLocations")) {
            const std::int64_t max = answer["maxNumberOfLocations"].toInt();
            // Limited in 64 bits first, so that a huge number cannot wrap round to 0 and switch
            // the updates off.
            currentMaxLocationsToSend_ = static_cast<int>(std::clamp<std::int64_t>(max, INT32_MIN, INT32_MAX));
        }
        if (currentMaxLocationsToSend_ == 0) disableTimer();
    }
    // What the service confirmed belongs to the ride the update was built from.
    if (ride) {
        // The maximum keeps an index from going back: at 120, a late answer confirming 100 changes
        // nothing.
        ride->setLastTransferedLocationIndex(std::max(ride->lastTransferedLocationIndex(), sent.locations));
        ride->setLastTransferedHeartrateIndex(std::max(ride->lastTransferedHeartrateIndex(), sent.heartrates));
        ride->setLastTransferedCadenceIndex(std::max(ride->lastTransferedCadenceIndex(), sent.cadences));
        ride->setLastTransferedSpeedIndex(std::max(ride->lastTransferedSpeedIndex(), sent.speeds));
        ride->setLastTransferedStepRateIndex(std::max(ride->lastTransferedStepRateIndex(), sent.steps));
        storeLiveTrackingData(ride);
    }
    // A late answer ends here, without touching the state and without playing its cheerings.
    if (!awaited) return;
    awaitedRequest_ = 0;
    state_ = Live;
    auto settings = this->settings();
    if (answer["cheerings"].isArray() && settings && settings->liveTrackingCheeringEnabled())
        playCheerings(answer["cheerings"]);
}

void LiveTrackingModule::requestEndedWithoutAnswer(std::uint64_t serial) {
    if (serial == 0 || serial != awaitedRequest_) return;
    awaitedRequest_ = 0;
    // Goes back to the state from which the next tick tries again. The transfer indexes were not
    // advanced, so unconfirmed locations still count as new.
    if (state_ == Starting) state_ = StartFailed;
    else if (state_ == Updating) state_ = Live;
    else return;
    updateLocationAfter(currentUpdateInterval_);
}

void LiveTrackingModule::restRequestFailed(const platform::Notification&) {
    // Any request's failure: a photo upload may have been the one, so the chain may start again.
    // The live requests report their own ends (requestEndedWithoutAnswer). A running timer keeps
    // its phase: failures elsewhere, however frequent, must not keep postponing the next tick.
    isUploadingImages_ = false;
    const bool ticking = updateLocationTimer_ && updateLocationTimer_->isValid();
    // While a start or update is pending the timer is left to that request's own end.
    if ((state_ == StartFailed || state_ == Live) && !ticking) updateLocationAfter(currentUpdateInterval_);
}

void LiveTrackingModule::endSessionNotify() {
    if (!liveTrackingEnabled_) return;
    auto ride = liveSession_ ? liveSession_ : SessionModule::activeSession();
    state_ = Ending;
    // Answers still on their way can no longer move the state out of Ending, though they still
    // store the id and indexes on their ride.
    awaitedRequest_ = 0;
    disableTimer();
    if (!ride) return;
    int batch = currentMaxLocationsToSend_;
    // With updates switched off the end request still needs a batch size, so a fifth of the
    // locations is used: 1000 give 200, and fewer than 5 give 0.
    if (batch == 0) batch = liveCount(ride->locationArray().size() / 5);
    if (auto server = KVServerModule::sharedKVServerModule())
        server->requestEndSessionNumberOfLocationsToSendTargetSelector(ride, batch);
}

void LiveTrackingModule::resumeOldSessionNotify() {
    auto ride = SessionModule::activeSession();
    // Resuming a ride without live tracking switches the module off, so later start and end
    // notifications are ignored.
    if (!ride || !ride->isLiveTracking()) {
        liveTrackingEnabled_ = false;
        disableTimer();
        return;
    }
    liveTrackingEnabled_ = true;
    liveSession_ = ride;
    // Without an id the service has not confirmed this ride, so the start is sent again; with one,
    // updates simply continue.
    if (ride->globalSessionID() <= 0) {
        sendStart(ride);
    } else {
        state_ = Live;
        updateLocationAfter(currentUpdateInterval_);
    }
}

// Returns to the state before a ride and reads the pace from the settings again, undoing what the
// server's answers changed. Photos still queued are kept.
void LiveTrackingModule::reset() {
    state_ = Idle;
    auto settings = this->settings();
    currentUpdateInterval_ = settings ? static_cast<double>(settings->liveTrackingUpdateInterval()) : 0.0;
    currentMaxLocationsToSend_ = settings ? settings->liveTrackingMaxNumberOfLocationsToSend() : 0;
    lastIndexSent_ = {};
    triedToSendliveTrackingStart_ = false;
    liveSession_.reset();
    // Answers to requests of the previous ride no longer match and cannot affect the next one.
    awaitedRequest_ = 0;
    disableTimer();
}

void LiveTrackingModule::storeLiveTrackingData(const std::shared_ptr<KVSession>& ride) {
    if (auto store = liveStorage()) store->updateLiveTrackingDataForSession(ride);
}

// ---- photos

void LiveTrackingModule::addLiveGeoImage(const std::shared_ptr<KVGeoImage>& image) {
    auto ride = SessionModule::activeSession();
    if (!image || !ride || !ride->isLiveTracking()) return;
    // Only queued here: a running chain reaches it in turn, or the next live tick starts one.
    geoImages_.push_back(image);
}

void LiveTrackingModule::uploadGeoImage() {
    // Keeps updateLocation from starting a second chain while this one runs.
    isUploadingImages_ = true;
    while (!geoImages_.empty() && (!geoImages_.front() || geoImages_.front()->isUploaded()))
        geoImages_.erase(geoImages_.begin());
    auto server = KVServerModule::sharedKVServerModule();
    if (geoImages_.empty() || !server) {
        isUploadingImages_ = false;
        return;
    }
    // The photo stays at the front until its answer arrives, so after a failure the next chain
    // begins with it again.
    server->requestUploadGeoImageTargetAndSelector(
        geoImages_.front(), KVServerCallback::make(shared_from_this(), &LiveTrackingModule::uploadGeoImageFinished));
}

void LiveTrackingModule::uploadGeoImageFinished(const platform::Value& globalId) {
    if (geoImages_.empty()) {
        isUploadingImages_ = false;
        return;
    }
    // New photos are added at the back, so one added during an upload does not take the front
    // place.
    auto image = geoImages_.front();
    geoImages_.erase(geoImages_.begin());
    if (image) {
        image->setGlobalId(globalId.toInt());
        image->setIsUploaded(true);
        if (auto store = liveStorage()) store->updateGeoImageDataAfterUpload(image);
    }
    // Continues with the next photo; the chain ends when the queue is empty, where uploadGeoImage
    // clears the flag.
    uploadGeoImage();
}

// ---- cheerings

std::shared_ptr<platform::SerialQueue> LiveTrackingModule::cheeringQueue() {
    // Created on first use. Words and downloads share this one queue, which is what keeps them in
    // the order the server listed them.
    if (!cheerings_) cheerings_ = std::make_shared<platform::SerialQueue>("cheerings");
    return cheerings_;
}

void LiveTrackingModule::playCheerings(const platform::Value& cheerings) {
    const platform::Array* list = cheerings.asArray();
    if (!list) return;
    for (const platform::Value& entry : *list) {
        if (entry["mimeType"].toString() != kCheeringMimeType) continue;
        const std::string address = entry["url"].toString();
        if (address.rfind("file://", 0) == 0) {
            // Built-in words; after the sound files before them.
            std::weak_ptr<LiveTrackingModule> weak = weak_from_this();
            const std::string words = address.substr(7);
            cheeringQueue()->async([weak, words] {
                platform::MainLoop::main().post([weak, words] {
                    if (auto self = weak.lock())
                        postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, self.get(), words);
                });
            });
        } else if (address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0) {
            downloadCustomCheeringWithUrl(address);
        }
    }
}

std::string LiveTrackingModule::cheeringFileNameForUrl(const std::string& address) {
    // Takes what follows the last slash, or the whole address if it has none. An address ending in
    // a slash gives an empty name and so the fallback.
    const std::string last = address.substr(address.rfind('/') + 1);
    // Only a plain name of the temporary folder: no other folder, nothing hidden, nothing a
    // file system or a reader of the path would take otherwise.
    bool plain = !last.empty() && last.front() != '.' && last.size() <= kMaxCheeringFileNameBytes &&
                 platform::validUtf8(last) == last;
    // Rejects control characters and DEL. Reading the bytes as unsigned lets those of multi-byte
    // UTF-8 letters, 0x80 and above, pass.
    for (unsigned char c : last) plain = plain && c >= 0x20 && c != 0x7f;
    return plain ? last : kFallbackCheeringFileName;
}

void LiveTrackingModule::downloadCustomCheeringWithUrl(const std::string& address) {
    std::weak_ptr<LiveTrackingModule> weak = weak_from_this();
    // Named by the address, so a repeated cheering replaces its file instead of adding one.
    const std::string path = platform::files::join(platform::Paths::temp(), cheeringFileNameForUrl(address));
    // The download blocks the queue, so later cheerings wait for it, at most until its timeout.
    cheeringQueue()->async([weak, address, path] {
        platform::HttpRequest request;
        request.url = address;
        request.connectTimeout = kCheeringTimeoutSeconds;
        request.totalTimeout = kCheeringTimeoutSeconds;
        request.maxResponseBytes = kMaxCheeringBytes;
        platform::HttpResponse response = platform::HttpClient::perform(request);
        // A failed or empty download is skipped without a notification, and the queue moves on to
        // the next cheering.
        if (!response.isSuccess() || response.body.empty()) return;
        platform::files::createDirectories(platform::Paths::temp());
        if (!platform::files::writeAtomically(path, response.body)) return;
        // Posted only after the file has been written, so the path handed over is ready to be
        // played.
        platform::MainLoop::main().post([weak, path] {
            if (auto self = weak.lock())
                postNotificationNameObjectUserObject(kNotifyVoiceFeedbackCustomCheering, self.get(), path);
        });
    });
}

void LiveTrackingModule::waitForCheerings() {
    // The empty job runs after those already queued, so the call returns once they are done.
    // Notifications they posted to the main loop may still be waiting there.
    if (cheerings_) cheerings_->sync([] {});
}
