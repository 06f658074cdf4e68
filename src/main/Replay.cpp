#include "main/Replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>

#include <nlohmann/json.hpp>

#include "app/database/DBModule.h"
#include "app/ride/GeotaggingController.h"
#include "app/ride/KVCaptionEditorView.h"
#include "app/ride/MainViewController.h"
#include "app/ride/SwitchViewController.h"
#include "ui/Window.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/sensors/KVDongleConnection.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "platform/MainLoop.h"
#include "platform/Text.h"
#include "platform/audio/FileAudioCapture.h"
#include "platform/location/Track.h"

namespace fennowlark {

namespace {
// The ride's pause as it happened: from its start to its end, less the moving time, never below
// nothing. A ride taken up on a later day pauses for days or years, more than the 32-bit figure
// of the ride's fields holds; the line carries it whole.
std::int64_t pauseMs(const KVSession& ride) {
    const std::int64_t start = ride.startUnixTimeStampInMilliseconds(), end = ride.endUnixTimeStampInMilliseconds();
    if (start < 0 || end < 0 || ride.durationInMilliseconds() < 1) return 0;
    return std::max<std::int64_t>(0, end - start - ride.durationInMilliseconds());
}

double rounded(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// The headset-jack receiver switched on for the ride, as the rider's switch does, and back to
// the rider's own settings afterwards.
class HeadsetReceiverForRide {
public:
    void switchOn(std::optional<int> strap) {
        settings_ = KVFramework::sharedKVFramework()->settings();
        if (!settings_) return;
        enabled_ = settings_->sixtyBeatEnabled();
        strap_ = settings_->pairedAmbrevoldSensorCode();
        // Off first: a receiver the rider left on starts again, hearing the recording from now.
        switchTo(false);
        if (strap) settings_->setPairedAmbrevoldSensorCode(*strap);
        switchTo(true);
    }
    void restore() {
        platform::AudioCapture::setFactory(nullptr);
        if (!settings_) return;
        settings_->setPairedAmbrevoldSensorCode(strap_);
        switchTo(enabled_);
        if (auto delegate = KVFramework::sharedKVFramework()->delegate()) delegate->saveSettings();
        settings_.reset();
    }

private:
    void switchTo(bool on) {
        settings_->setSixtyBeatEnabled(on);
        postNotificationNameObjectUserObject(kNotifySixtyBeatEnabledChanged, nullptr);
    }
    std::shared_ptr<KVFrameworkSettings> settings_;
    bool enabled_ = false;
    int strap_ = 0;
};
// The rider's photos of --photo, taken with the ride tab's camera button (its own camera
// when no ride tab is on screen), the pictures fed from files. One camera takes one photo at a
// time: a photo whose second comes while it is still busy is taken as soon as it is free, and
// every photo is reported, stored or not, by the number the camera gave it when it was posted.
class PhotosForRide {
public:
    PhotosForRide(std::vector<ReplayOptions::Photo> photos, std::ostream& err)
        : photos_(std::move(photos)), err_(err), reported_(photos_.size(), false) {}
    ~PhotosForRide() { ui::ImagePickerController::setCameraAvailable(false); }

    void schedule() {
        if (photos_.empty()) return;
        ui::ImagePickerController::setCameraAvailable(true);
        std::stable_sort(photos_.begin(), photos_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        auto& loop = platform::MainLoop::main();
        double free = 0;  // the ride's second from which the camera is free again
        for (std::size_t i = 0; i < photos_.size(); ++i) {
            const double at = std::max(photos_[i].second, free);
            free = at + 3 * kHeadlessPhotoStepSeconds;  // taken, posted, and its screens gone
            loop.callAfter(at, this, [this] { open(); });
            loop.callAfter(at + kHeadlessPhotoStepSeconds, this, [this, i] {
                if (camera_ && camera_->isCameraOpen() && camera_->imagePicker()) camera_->imagePicker()->pick(photos_[i].file);
            });
            loop.callAfter(at + 2 * kHeadlessPhotoStepSeconds, this, [this, i] {
                auto editor = camera_ ? camera_->popUpViewController() : nullptr;
                const std::uint64_t before = camera_ ? camera_->lastPostedPhoto() : 0;
                if (editor) editor->post();
                if (editor && camera_->lastPostedPhoto() != before) {
                    posted_[camera_->lastPostedPhoto()] = i;
                } else {
                    refuse(i, "the camera did not take it");
                    if (camera_) camera_->hideCameraView();
                }
            });
        }
    }
    // Waits for the photos' saving and for their reports; a photo the ride ended before is
    // reported too.
    void finish() {
        platform::MainLoop::main().cancelAll(this);
        if (camera_) {
            camera_->hideCameraView();
            camera_->waitUntilSaved();
            platform::MainLoop::main().runUntilIdle();
            camera_->setSavedHandler(nullptr);
        }
        for (const auto& [photo, i] : posted_) refuse(i, "its saving did not end with the ride");
        posted_.clear();
        for (std::size_t i = 0; i < photos_.size(); ++i) refuse(i, "the ride ended before it was taken");
    }

private:
    void open() {
        auto delegate = fennowlarkAppDelegate::shared();
        ui::ViewController* top = delegate ? delegate->topMostViewController() : nullptr;
        ui::Window* window = top ? top->window() : nullptr;
        auto* root = window ? dynamic_cast<SwitchViewController*>(window->rootViewController().get()) : nullptr;
        if (auto tab = root ? root->mainViewController() : nullptr) {
            tab->actionButtonViewPressedButtonAtIndex(1);
            camera_ = tab->geotaggingController();
        } else {
            if (!own_) own_ = std::make_shared<GeotaggingController>();
            own_->setSuperView(top ? top->shared_from_this() : nullptr);
            own_->showImagePicker();
            camera_ = own_;
        }
        if (camera_) camera_->setSavedHandler([this](std::uint64_t photo, const std::shared_ptr<KVGeoImage>& image,
                                                     const std::string& error) { saved(photo, image, error); });
    }
    void saved(std::uint64_t photo, const std::shared_ptr<KVGeoImage>& image, const std::string& error) {
        const auto posted = posted_.find(photo);
        if (posted == posted_.end()) return;
        const std::size_t i = posted->second;
        posted_.erase(posted);
        if (!image) return refuse(i, error);
        reported_[i] = true;
        err_ << "fennowlark: photo stored as " << image->fileName() << " (" << image->width() << " x "
             << image->height() << "): " << platform::printableText(photos_[i].file) << std::endl;
    }
    // Each photo is reported once.
    void refuse(std::size_t i, const std::string& why) {
        if (reported_[i]) return;
        reported_[i] = true;
        err_ << "fennowlark: photo not stored: " << platform::printableText(photos_[i].file) << ": "
             << platform::printableText(why) << std::endl;
    }
    std::vector<ReplayOptions::Photo> photos_;
    std::ostream& err_;
    std::shared_ptr<GeotaggingController> camera_;
    std::shared_ptr<GeotaggingController> own_;
    std::vector<bool> reported_;
    std::map<std::uint64_t, std::size_t> posted_;  // the camera's number of each photo posted, not yet reported
};
// Where the ride stands when storage stopped taking it: no figures claim more than it holds.
void reportStorageFailure(std::ostream& err, const KVHeadlessReplay::Result& r) {
    const int id = r.ride->lokalSessionID();
    const std::string reason = platform::printableText(r.storageFailure->reason);
    if (r.storageFailure->endNotStored) {
        err << "fennowlark: the end of ride " << id << " could not be stored: " << reason
            << "; it is written if the disk takes it before the program ends, else the next start finds the ride open"
            << std::endl;
        return;
    }
    err << "fennowlark: ride " << id << " could not be stored whole: " << reason << "; ";
    const auto stored = r.storage->getFullSessionData(id);
    if (stored.empty()) {
        err << "nothing of it is stored";
    } else {
        const KVLocation& last = *stored.back();
        const std::int64_t s = last.sessionDurationInMilliseconds() / 1000;
        char figures[96];
        std::snprintf(figures, sizeof figures, "%lld:%02lld:%02lld and %.2f km", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60), last.distanceInMeter() / 1000.0);
        err << "it is stored up to " << figures << " (" << r.pointsStored << (r.pointsStored == 1 ? " point)" : " points)");
    }
    err << ", and left open: with room again, the same replay with --open-ride resume goes on from there" << std::endl;
}
}  // namespace

int runReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err,
              const std::function<void()>& startApplication) {
    // The reason quotes the file: shown as text, never as the terminal's commands.
    const std::string file = platform::printableText(options.file);
    platform::TrackReadResult read = platform::readTrackFile(options.file);
    if (!read.ok()) {
        err << "fennowlark: cannot replay \"" << file << "\": " << platform::printableText(read.error->describe()) << "\n";
        return 2;
    }
    if (read.track.points.empty()) {
        err << "fennowlark: cannot replay \"" << file << "\": the file holds no track points\n";
        return 2;
    }

    if (!options.heartAudio.empty()) {
        std::string why;
        auto hearing = platform::FileAudioCapture::forFile(options.heartAudio, &why);
        if (!hearing) {
            err << "fennowlark: cannot hear the heart audio \"" << platform::printableText(options.heartAudio)
                << "\": " << platform::printableText(why) << "\n";
            return 2;
        }
        // A rate the receiver cannot decode would record no heart rate, or a made-up one (a
        // 1 Hz noise file reads as a steady 60 bpm).
        const auto info = platform::readAudioFileInfo(options.heartAudio, &why);
        const double rate = info ? info->format.sampleRate : 0;
        if (rate < KVDongleConnection::kMinDecodableSampleRate || rate > KVDongleConnection::kMaxDecodableSampleRate) {
            err << "fennowlark: cannot hear the heart audio \"" << platform::printableText(options.heartAudio)
                << "\": its sample rate of " << rate << " Hz is not one the headset receiver decodes ("
                << KVDongleConnection::kMinDecodableSampleRate << " to " << KVDongleConnection::kMaxDecodableSampleRate
                << " Hz)\n";
            return 2;
        }
        platform::AudioCapture::setFactory(std::move(hearing));
    }

    KVHeadlessReplay::Options replay;
    replay.pace = options.pace;
    replay.startRide = options.startRide;
    replay.stopRide = options.stopRide;
    if (options.openRide == "close")
        replay.openRide = KVHeadlessReplay::OpenRide::Close;
    else if (options.openRide == "resume")
        replay.openRide = KVHeadlessReplay::OpenRide::Resume;
    else if (options.openRide == "add-pause")
        replay.openRide = KVHeadlessReplay::OpenRide::AddPause;
    else if (options.openRide == "delete")
        replay.openRide = KVHeadlessReplay::OpenRide::Delete;
    else {
        err << "fennowlark: --open-ride takes close, resume, add-pause or delete, not \""
            << platform::printableText(options.openRide) << "\"\n";
        return 2;
    }
    // Tells a watcher (or a test that ends the process) that points now reach storage.
    HeadsetReceiverForRide receiver;
    PhotosForRide photos(options.photos, err);
    replay.onRideStarted = [&err, &receiver, &options, &photos] {
        err << "fennowlark: recording" << std::endl;
        if (!options.heartAudio.empty()) receiver.switchOn(options.heartStrap);
        photos.schedule();
    };
    // The database the start-up will hand the framework: a ride left open in it decides where
    // the clock starts.
    auto db = DBModule::globalDBModule();
    if (!db) return 1;
    if (!db->cannotWriteReason().empty()) {
        err << "fennowlark: no ride can be recorded: " << platform::printableText(db->cannotWriteReason()) << "\n";
        // Nothing of the answer could be stored: the ride stays as it is for a run that can write.
        if (const std::int32_t open = db->getActiveSessionId(); open >= 0)
            err << "fennowlark: ride " << open << " was left open by an earlier run and stays open: --open-ride "
                << options.openRide << " is not done where nothing can be written\n";
        return 1;
    }
    replay.storage = db;
    replay.onOpenRide = [&err, &options, db](int id, KVHeadlessReplay::OpenRide answer) {
        // A ride of which nothing was stored is removed before it is offered.
        const auto row = db->getSessionInfo(id);
        if (answer != KVHeadlessReplay::OpenRide::Delete && row && row->lokalSessionID() < 0) {
            err << "fennowlark: ride " << id << " was left open by an earlier run with nothing of it stored: removed\n";
            return;
        }
        err << "fennowlark: ride " << id << " was left open by an earlier run: " << options.openRide << "\n";
    };

    // Handed over, not copied: a long ride's points are held once.
    auto prepared = KVHeadlessReplay::prepare(std::move(read.track), replay, kHeadlessStartUpSeconds);
    if (!prepared) {
        err << "fennowlark: cannot replay \"" << file << "\": the file holds no track points\n";
        return 2;
    }
    if (startApplication) startApplication();
    const KVHeadlessReplay::Result r = prepared->record();
    prepared.reset();
    photos.finish();
    receiver.restore();
    if (!r.openRideNotStored.empty()) {
        // Nothing of the answer is shown as done: the ride is as it was, and offered again.
        err << "fennowlark: ride " << r.openRideId << " was left open by an earlier run and stays open: --open-ride "
            << options.openRide << " could not be stored: " << platform::printableText(r.openRideNotStored) << "\n";
        return 1;
    }
    if (!r.recorded) {
        err << "fennowlark: nothing recorded from \"" << file << "\": " << r.error << "\n";
        return 1;
    }
    if (r.storageFailure) {
        reportStorageFailure(err, r);
        return 3;
    }
    KVSession& ride = *r.ride;
    // The ride's own answer is the one its stored figures give, whatever the screens showed.
    const double calories = ride.caloriesForUser(r.rider);
    const nlohmann::ordered_json line = {
        {"local_id", ride.lokalSessionID()},
        {"start_ms", ride.startUnixTimeStampInMilliseconds()},
        {"end_ms", ride.endUnixTimeStampInMilliseconds()},
        {"duration_ms", ride.durationInMilliseconds()},
        {"pause_ms", pauseMs(ride)},
        {"distance_m", rounded(ride.distanceInMeter(), 2)},
        {"ascent_m", rounded(ride.elevationGain(), 2)},
        {"descent_m", rounded(ride.elevationLoss(), 2)},
        {"avg_speed_mps", rounded(ride.avgSpeedInMeterPerSecond(), 3)},
        {"max_speed_mps", rounded(ride.maxSpeedInMeterPerSecond(), 3)},
        {"calories", rounded(calories, 1)},
        {"points_stored", r.pointsStored},
        {"avg_heart_rate", ride.avgHeartRate()},
        {"max_heart_rate", ride.maxHeartRate()},
        {"avg_cadence", ride.avgCadence()},
        {"max_cadence", ride.maxCadence()},
    };
    out << line.dump() << std::endl;
    // The announcements the end of the ride queued ("Ride completed") play out on the same
    // clock before the program ends.
    if (auto coach = VoiceFeedbackModule::sharedVoiceFeedbackModule())
        for (int quarter = 0; quarter < 4 * 120 && coach->isPlaying(); ++quarter) platform::MainLoop::main().advance(0.25);
    return 0;
}

}  // namespace fennowlark
