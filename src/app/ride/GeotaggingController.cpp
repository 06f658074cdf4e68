/*
 * Takes a photo during a ride, from opening the camera to a stored file with its database row.
 * showImagePicker opens the camera and may pause the ride; a picked photo leads to the caption
 * editor, and posting the caption queues a SaveJob. The job works from values copied on the main
 * thread, writes the files and the row on resizeOperationQueue_, and reports back through the main
 * loop. hideCameraView is the common way out for cancelling and posting, and undoes what opening
 * set up. Callbacks that may outlive the controller hold it weakly.
 */
#include "app/ride/GeotaggingController.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/ride/KVCaptionEditorView.h"
#include "app/ride/RideScreenSettings.h"
#include "app/settingskit/SettingChange.h"
#include "framework/common/KVHelper.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSessionPause.h"
#include "framework/server/LiveTrackingModule.h"
#include "framework/session/SessionModule.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/photo/GeoJpeg.h"
#include "platform/sensors/DeviceOrientation.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/ImageEncoder.h"

namespace {

constexpr int kAlbumJpegQuality = 100;  // of 100: the full photo, when it has to be encoded

std::shared_ptr<SessionModule> geotaggingSessionModule() { return SessionModule::sharedSessionModule(); }

// Gives the module's answer on whether the pause or resume took place, and false without a module.
// Both directions use the automatic trigger, so the resume matches the pause made here.
bool geotaggingPauseRide(bool pause) {
    auto module = geotaggingSessionModule();
    if (!module) return false;
    // The rider may ride on with the camera open: that stretch is not part of the ride.
    return pause ? module->pauseSessionByTrigger(KVSessionPause::kTriggerAutomatic, false)
                 : module->resumeSessionByTrigger(KVSessionPause::kTriggerAutomatic);
}

// Tests for FF D8, the marker that opens a JPEG stream. Data of three bytes or fewer is turned
// down before any byte is read.
bool geotaggingIsJpeg(const std::string& bytes) {
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8;
}

}  // namespace

// Without a camera imagePicker_ and pauseButton_ stay null, and the methods that use them test for
// that.
GeotaggingController::GeotaggingController() {
    if (ui::ImagePickerController::isCameraAvailable()) createImagePicker();
}

// The picker holds this object as its delegate and can be kept alive by others, so the link is
// cut. Waiting for the queue lets photos already posted reach the disk; their reports then find
// the weak pointer expired and are dropped.
GeotaggingController::~GeotaggingController() {
    if (popupTimer_) popupTimer_->invalidate();
    orientationObservers_.clear();
    if (followsOrientation_) platform::sensors::DeviceOrientationMonitor::shared().endGeneratingNotifications();
    if (imagePicker_) imagePicker_->setDelegate(nullptr);
    resizeOperationQueue_.waitUntilAllFinished();
}

// Counts as on when there are no application settings.
bool GeotaggingController::cameraOverlayAutoPause() {
    auto app = ridescreen::appSettings();
    return !app || app->cameraOverlayAutoPause();
}

void GeotaggingController::createImagePicker() {
    imagePicker_ = std::make_shared<ui::ImagePickerController>();
    imagePicker_->setDelegate(this);
    pauseButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect(pauseButtonX_, pauseButtonY_, 100, 32));
    // Starts transparent and hidden; showPopup brings it in once the timer has run.
    pauseButton_->setAlpha(0);
    pauseButton_->setHidden(true);
    pauseButton_->setBackgroundColor(ui::Color::clear());
    pauseButton_->titleLabel().setFont(ui::Font::bold(14));
    pauseButton_->setTitleColor(ui::Color::white(0.1f), ui::StateNormal);
    pauseButton_->setTitleColor(ui::Color::white(), ui::StateHighlighted);
    pauseButton_->setBackgroundImage(ui::Image::named("geotagging_pause.png"));
    pauseButton_->addTarget([this](ui::Control&) { pauseButtonPressed(); }, ui::TouchUpInside);
    imagePicker_->view()->addSubview(pauseButton_);
}

void GeotaggingController::showImagePicker() {
    // A second call while the camera is open would pause the ride again and replace the timer, so
    // it does nothing.
    if (!imagePicker_ || cameraOpen_) return;
    cameraOpen_ = true;
    // The flag pairs each begin with one end: hideCameraView and the destructor both look at it,
    // and whichever comes first ends the notifications.
    if (!followsOrientation_) {
        followsOrientation_ = true;
        auto& orientation = platform::sensors::DeviceOrientationMonitor::shared();
        orientation.beginGeneratingNotifications();
        std::weak_ptr<GeotaggingController> weak = weak_from_this();
        platform::NotificationCenter::defaultCenter().observe(
            orientationObservers_, platform::sensors::DeviceOrientationMonitor::didChange, &orientation,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->orientationChanged();
            });
    }
    if (auto host = superView()) host->presentViewController(imagePicker_, true);
    if (cameraOverlayAutoPause()) geotaggingPauseRide(true);
    std::weak_ptr<GeotaggingController> weak = weak_from_this();
    popupTimer_ = platform::Timer::scheduled(kShowPauseButtonAfterSeconds, false, [weak] {
        if (auto self = weak.lock()) self->showPopup();
    });
}

void GeotaggingController::showPopup() {
    if (!pauseButton_) return;
    updatePauseButtonTitle();
    // Alpha is set to 0 outside the animation and to 1 inside it, which makes the button fade in
    // rather than jump.
    pauseButton_->setAlpha(0);
    ui::Animation::beginAnimations("show pause button");
    ui::Animation::setAnimationDuration(kPauseButtonFadeSeconds);
    pauseButton_->setHidden(false);
    pauseButton_->setAlpha(1);
    ui::Animation::commitAnimations();
}

// First half of a turn: fades the button out, and animationDidStop then turns it while it cannot
// be seen and fades it back in.
void GeotaggingController::orientationChanged() {
    if (!pauseButton_) return;
    std::weak_ptr<GeotaggingController> weak = weak_from_this();
    ui::Animation::beginAnimations("hide pause button");
    ui::Animation::setAnimationDuration(kPauseButtonTurnFadeSeconds);
    ui::Animation::setAnimationDidStop([weak](const std::string&, bool) {
        if (auto self = weak.lock()) self->animationDidStop();
    });
    pauseButton_->setAlpha(0);
    ui::Animation::commitAnimations();
}

void GeotaggingController::animationDidStop() {
    if (!pauseButton_) return;
    const auto orientation = static_cast<int>(platform::sensors::DeviceOrientationMonitor::shared().orientation());
    // An empty result keeps the previous transform, yet the button still has to fade back in
    // below.
    if (auto turned = pauseButtonTransform(orientation, isFlashAvailable_, pauseButtonX_, pauseButtonY_))
        pauseButton_->setTransform(*turned);
    ui::Animation::beginAnimations("show pause button");
    ui::Animation::setAnimationDuration(kPauseButtonTurnFadeSeconds);
    pauseButton_->setAlpha(1);
    ui::Animation::commitAnimations();
}

// Gives the turn and shift for an orientation, measured from the button's place x, y. For 3
// without flash, x 100 and y 50 give a shift of 145, 150 and a quarter turn; with flash the shift
// is -10, 300. Case 4 turns the other way, and case 2 is a half turn on the spot.
std::optional<ui::AffineTransform> GeotaggingController::pauseButtonTransform(int orientation, bool flash, int x, int y) {
    constexpr float kQuarter = float(M_PI / 2);
    switch (orientation) {
        case 1:
            return ui::AffineTransform::identity();
        case 2:
            return ui::AffineTransform::rotation(float(M_PI));
        case 3:
            return (flash ? ui::AffineTransform::translation(-10, float(350 - y))
                          : ui::AffineTransform::translation(float(245 - x), float(200 - y)))
                .rotated(kQuarter);
        case 4:
            return (flash ? ui::AffineTransform::translation(float(15 - x), -10)
                          : ui::AffineTransform::translation(float(-25 - x), float(200 - y)))
                .rotated(-kQuarter);
        default:
            return std::nullopt;  // lying flat or not known: as it was
    }
}

void GeotaggingController::updatePauseButtonTitle() {
    if (!pauseButton_) return;
    pauseButton_->setTitle(cameraOverlayAutoPause() ? KVLocalizedStringWithComment("Pause On", "Pause On")
                                                    : KVLocalizedStringWithComment("Pause Off", "Pause Off"));
}

// Flips the automatic pause and applies it to the ride at once, so the rider need not close the
// camera first. Without application settings there is nothing to flip and the press is ignored.
void GeotaggingController::pauseButtonPressed() {
    auto app = ridescreen::appSettings();
    if (!app) return;
    // Has to be taken before the setter, while the settings still hold the old value.
    const platform::Dictionary kept = currentSettingValues({{"cameraOverlayAutoPause", {}}});
    app->setCameraOverlayAutoPause(!app->cameraOverlayAutoPause());
    app->saveToUserDefaults();
    // A switch the disk did not take changes nothing: the ride stays as it is, told why.
    if (const std::string why = keepSavedSettings(this, kept); !why.empty()) {
        makeSettingNotSavedAlert(why)->show();
        return;
    }
    updatePauseButtonTitle();
    const bool pause = app->cameraOverlayAutoPause();
    // The message appears when the session module reports success, so it does not claim a pause
    // that did not happen.
    if (geotaggingPauseRide(pause) && imagePicker_) {
        ui::ActivityOverlayView::showDone(*imagePicker_->view(),
                                          pause ? KVLocalizedStringWithComment("Session Paused", "Session Paused")
                                                : KVLocalizedStringWithComment("Session Resumed", "Session Resumed"));
    }
}

// Closes whatever is still open and may be called at any stage. The observers, timer and button
// are reset even if the camera was not marked open, while the part after the cameraOpen_ test runs
// once per opening.
void GeotaggingController::hideCameraView() {
    if (followsOrientation_) {
        followsOrientation_ = false;
        platform::sensors::DeviceOrientationMonitor::shared().endGeneratingNotifications();
    }
    orientationObservers_.clear();
    if (popupTimer_) popupTimer_->invalidate();
    popupTimer_.reset();
    if (pauseButton_) {
        pauseButton_->setHidden(false);
        pauseButton_->setAlpha(0);
    }
    auto host = superView();
    // After a picked photo the camera has already been dismissed, and the host may be presenting
    // something else, so the picker is dismissed only if it is the one on screen.
    if (host && imagePicker_ && host->presentedViewController() == imagePicker_.get()) host->dismissViewController(true);
    if (!cameraOpen_) return;
    cameraOpen_ = false;
    // The setting is read again here. If the rider switched it off in the camera,
    // pauseButtonPressed has already asked for the resume.
    if (cameraOverlayAutoPause()) geotaggingPauseRide(false);
}

void GeotaggingController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController&,
                                                                              const std::string& imagePath) {
    // Kept until the caption is posted or cancelled. cameraOpen_ stays true meanwhile, so an
    // automatic pause lasts while the rider writes.
    pickedImage_ = imagePath;
    auto host = superView();
    if (host && host->presentedViewController() == imagePicker_.get()) host->dismissViewController(false);
    std::weak_ptr<GeotaggingController> weak = weak_from_this();
    popUpViewController_ = std::make_shared<KVCaptionEditorView>(
        ui::Rect(20, 80, 280, 124),
        [weak](const std::string& caption) {
            if (auto self = weak.lock()) self->captionPosted(caption);
        },
        [weak] {
            if (auto self = weak.lock()) self->captionCancelled();
        });
    if (host) {
        popUpViewController_->setAlpha(0);
        host->view()->addSubview(popUpViewController_);
        // The animation holds its own reference, as popUpViewController_ may be reset before the
        // fade is over.
        auto editor = popUpViewController_;
        ui::Animation::animate(0.3, [editor] { editor->setAlpha(1); });
    }
}

void GeotaggingController::imagePickerControllerDidCancel(ui::ImagePickerController&) { hideCameraView(); }

// Copies what a photo needs from the ride, so the worker never touches the live session. Without a
// ride the snapshot keeps its initial values and the photo can still be stored.
GeotaggingController::RideSnapshot GeotaggingController::currentRide() {
    RideSnapshot s;
    auto module = geotaggingSessionModule();
    if (auto ride = module ? module->curSession() : nullptr) {
        s.sessionId = ride->lokalSessionID();
        s.durationMs = ride->durationInMilliseconds();
        s.distanceMeters = ride->distanceInMeter();
        s.location = ride->curLocation();
        s.isLiveTracking = ride->isLiveTracking();
    }
    return s;
}

// Turns the picked photo and its caption into a queued job, then closes the camera without waiting
// for the result.
void GeotaggingController::captionPosted(const std::string& caption) {
    popUpViewController_.reset();
    if (pickedImage_) {
        // Everything the work needs of the ride and the settings, read here on the main thread.
        const RideSnapshot ride = currentRide();
        const platform::Date now = platform::Date::now();
        RowWriter writer = rowWriter_;
        // A writer set on the controller takes precedence over the database. The default one holds
        // a shared pointer to the database module, which keeps it alive until the job has run; if
        // there is no such module it returns false and the save fails.
        if (!writer) {
            auto framework = KVFramework::sharedKVFramework();
            auto db = std::dynamic_pointer_cast<DBModule>(framework ? framework->storage() : nullptr);
            writer = [db](const std::shared_ptr<KVGeoImage>& image) {
                if (!db) return false;
                if (db->saveGeoImageData(image)) return true;
                // The database's reason goes with the failure (resizeAndSaveImage names it).
                throw std::runtime_error(db->lastWriteFailureReason());
            };
        }
        auto s = ridescreen::settings();
        SaveJob job{*pickedImage_, caption, ride, now, s ? s->maxGeoImageSize() : kFallbackImageSize, writer};
        // Shared by all controllers, so a number is not repeated while the program runs. It is
        // stored in lastPostedPhoto_ before the job is queued, so a caller can match it to the
        // number savedHandler_ receives.
        static std::atomic<std::uint64_t> photosPosted{0};
        const std::uint64_t photo = lastPostedPhoto_ = ++photosPosted;
        std::weak_ptr<GeotaggingController> weak = weak_from_this();
        resizeOperationQueue_.add([weak, photo, job = std::move(job)] {
            std::shared_ptr<KVGeoImage> image;
            std::string error;
            // Whatever fails, this photo is told so: a saving that ended untold would leave its
            // report to the next one.
            try {
                image = resizeAndSaveImage(job, &error);
            } catch (const std::exception& e) {
                image.reset();
                error = std::string("the photo cannot be stored: ") + e.what();
            } catch (...) {
                image.reset();
                error = "the photo cannot be stored";
            }
            // The controller is locked here and not on the worker, so the worker never holds the
            // last reference, whose release would make the destructor wait for the very job it
            // runs in.
            platform::MainLoop::main().post([weak, photo, image, error, live = job.ride.isLiveTracking] {
                auto owner = weak.lock();
                if (!owner) return;
                // Sending is tried for a photo that was stored and whose ride was live when the
                // caption was posted. The handler is told of success and failure alike, with a
                // null image for a failure.
                if (image && live) owner->autoSendImageToServer(image);
                if (owner->savedHandler_) owner->savedHandler_(photo, image, error);
            });
        });
    }
    // The job has its own copy of the path, so the next photo can start from an empty state.
    pickedImage_.reset();
    hideCameraView();
}

void GeotaggingController::captionCancelled() {
    popUpViewController_.reset();
    pickedImage_.reset();
    hideCameraView();
}

// Scales the longer side down to the limit and keeps the proportions: 4000 x 3000 with a limit of
// 1000 has a factor of 0.25 and gives 1000 x 750. A photo already within a positive limit keeps
// its size, 800 x 600 staying as it is. A limit below 1 is replaced by kFallbackImageSize, and a
// photo without width or height gives 0 x 0.
ui::Size GeotaggingController::storedSize(int w, int h, int maxGeoImageSize) {
    if (w <= 0 || h <= 0) return {0, 0};
    int side = std::min(std::max(w, h), maxGeoImageSize);
    if (side < 1) side = kFallbackImageSize;
    const double factor = double(side) / std::max(w, h);
    return {float(std::lround(w * factor)), float(std::lround(h * factor))};
}

// Writes the bytes to a new file and returns its name without the folder, or nothing with the
// reason in error, which may be null. Names are tried in the order stem.jpg, stem-2.jpg,
// stem-3.jpg, up to kMaxNamesPerStem.
std::optional<std::string> GeotaggingController::storeUnderNewName(const std::string& folder, const std::string& stem,
                                                                  const std::string& bytes, std::string* error) {
    std::string why;
    if (!platform::files::createDirectories(folder, 0700, &why)) {
        if (error) *error = why;
        return std::nullopt;
    }
    // Two photos in one second, or a ride replayed, share a stem: the next free name is taken,
    // never one in use, so no row ever names another photo's file.
    for (int n = 1; n <= kMaxNamesPerStem; ++n) {
        const std::string name = n == 1 ? stem + ".jpg" : stem + "-" + std::to_string(n) + ".jpg";
        const std::string path = platform::files::join(folder, name);
        // O_EXCL makes the test for a free name and the creation one step, so two writers cannot
        // both get the same file. Mode 0600 leaves it to its owner.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A taken name is worth another try; for any other error, such as a missing right or a
            // full disk, the next number would fare no better.
            if (errno == EEXIST) continue;
            if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        std::size_t done = 0;
        int failure = 0;  // the system's reason, for the rider
        // write may take fewer bytes than offered, so the loop goes on from done until everything
        // is written. A call broken off by a signal is repeated.
        while (done < bytes.size()) {
            const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                failure = written < 0 ? errno : EIO;  // a file that takes nothing: no word from the system
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        // Success is claimed only after fsync, since write alone may leave the data in the
        // system's memory.
        if (failure == 0 && ::fsync(fd) != 0) failure = errno;
        // The descriptor is closed whatever happened before, and the first failure is kept because
        // it is the one that explains the rest.
        if (::close(fd) != 0 && failure == 0) failure = errno;
        if (failure != 0) {
            if (error) *error = "cannot write " + path + ": " + std::strerror(failure);
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return name;
    }
    if (error) *error = "no free name for " + stem;
    return std::nullopt;
}

std::string GeotaggingController::albumDirectory() { return platform::files::join(platform::Paths::dataDir(), "Photos"); }

// Runs on the worker and uses nothing of the controller, just the job. It reads the photo, makes
// the scaled copy, stores the album photo and the ride's copy, and writes the row last. A null
// result comes with the reason in error. An exception from the steps outside the writer call is
// left to the caller's catch.
std::shared_ptr<KVGeoImage> GeotaggingController::resizeAndSaveImage(const SaveJob& job, std::string* error) {
    auto fail = [error](std::string why) -> std::shared_ptr<KVGeoImage> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    auto encoder = ui::ImageEncoder::installed();
    if (!encoder) return fail("no image encoder");
    const platform::Location* position = job.ride.location.get();

    // Read once: the copy, the album and the test that it is a picture all use these bytes.
    std::string why;
    // The size limit bounds how much of the file is taken into memory.
    const auto picture = platform::files::readRegularFile(job.imagePath, kMaxPhotoFileBytes, &why);
    if (!picture) return fail("the photo cannot be read: " + why);
    const int maxSize = job.maxGeoImageSize;
    // The encoder passes the picture's own width and height to the callback, and storedSize
    // answers with the size to produce.
    auto copy = encoder->jpegFromBytes(
        *picture, [maxSize](int w, int h) { return storedSize(w, h, maxSize); }, kJpegQuality, &why);
    if (!copy) return fail("the photo cannot be read: " + why);

    char stem[64];
    // Whole seconds serve as the stem for both files, rounded to the nearest: 12.6 becomes 13. The
    // folders are separate, so each file finds its own free name and the two may differ in their
    // number.
    std::snprintf(stem, sizeof stem, "%.0f", job.now.secondsSince1970);
    // The full photo with its position into the album (as the phone's camera roll keeps it), now
    // that it is known to be a picture; failures here are not the ride's concern.
    if (position) {
        std::string encoded;
        const std::string* full = &*picture;
        // The GPS tags go into a JPEG, so a picture in another format is encoded first. If that
        // fails, full becomes null and the album gets no photo, while the ride's copy goes on.
        if (!geotaggingIsJpeg(*picture)) {
            auto again = encoder->jpegFromBytes(*picture, nullptr, kAlbumJpegQuality, nullptr);
            if (again) encoded = std::move(again->bytes);
            full = again ? &encoded : nullptr;
        }
        if (full) {
            // A position that cannot be written costs the album the place, not the photo.
            const auto tagged = platform::jpegWithGpsTags(*full, *position, nullptr);
            // The result is ignored and no error is asked for, so a full album folder cannot fail
            // the save.
            storeUnderNewName(albumDirectory(), stem, tagged ? *tagged : *full, nullptr);
        }
    }

    // The ride's copy is the plain scaled JPEG: its place is in its row.
    const std::string bytes = std::move(copy->bytes);

    // Whole on disk before the row names it: a crash leaves at most a file without a row.
    const auto stored = storeUnderNewName(KVHelper::getImageDirectory(), stem, bytes, &why);
    // Nothing has to be cleaned up here, as storeUnderNewName removes a file it could not
    // complete.
    if (!stored) return fail("the photo cannot be stored: " + why);
    const std::string fileName = *stored;
    const std::string path = KVHelper::getImagePathForFileName(fileName);

    auto image = std::make_shared<KVGeoImage>();
    // The size comes from the scaled copy, not from the original photo. Its bytes have been moved
    // out by now, but width and height are still valid.
    image->setWidth(copy->width);
    image->setHeight(copy->height);
    image->setFileSize(static_cast<std::int32_t>(bytes.size()));
    image->setNote(job.caption);
    image->setTimestamp(job.now);
    image->setSessionId(job.ride.sessionId);
    image->setDuration(job.ride.durationMs);
    image->setDistance(job.ride.distanceMeters);
    image->setIsUploaded(false);
    // May be null when the ride had no position; the photo is then stored without a place.
    image->setCurrentLocation(job.ride.location);
    image->setFileName(fileName);
    std::string thrown;
    bool written = false;
    // A writer can fail by returning false or by throwing. Both are caught here, because the file
    // just stored has to be removed again in either case.
    try {
        written = job.writer && job.writer(image);
    } catch (const std::exception& e) {
        thrown = std::string(": ") + e.what();
    } catch (...) {
    }
    if (!written) {
        // Without a row nothing would refer to this file, so it goes too. A photo already in the
        // album stays.
        platform::files::remove(path);
        return fail("the photo's row cannot be written" + thrown);
    }
    return image;
}

// Asks the session again, since the ride may have ended or stopped live tracking while the photo
// was being stored. In that case the photo is not handed over for sending.
void GeotaggingController::autoSendImageToServer(const std::shared_ptr<KVGeoImage>& image) {
    auto module = geotaggingSessionModule();
    auto ride = module ? module->curSession() : nullptr;
    if (!image || !ride || !ride->isLiveTracking()) return;
    if (auto live = LiveTrackingModule::sharedLiveTrackingModule()) live->addLiveGeoImage(image);
}
