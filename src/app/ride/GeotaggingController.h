#pragma once
// Photos during a ride. The camera opens over the ride tab and pauses the ride (an automatic
// pause) when the setting cameraOverlayAutoPause says so; a button on the camera screen switches
// that, and turns with the machine while the camera is open (where it has an accelerometer). After the caption, the saving runs on an operation queue: the full photo with the ride's
// position goes to the photo album, a copy fitted into maxGeoImageSize pixels is stored as a
// plain JPEG in the data folder's "images", and then recorded as the ride's photo row with the
// position; a live-tracked ride also hands it to live tracking. A position that cannot be
// written into a JPEG leaves the album's copy without it, never without the photo.
//
// The ride's values are read on the main thread when the caption is posted and travel with the
// work; the row is written only after its file is complete, and a failed write leaves neither.
// The picture file comes from outside: only a regular file under kMaxPhotoFileBytes is read,
// once, and only a picture that decodes goes to the album or the ride. Every saving is told to
// the saved handler with its own photo's number, whatever became of the one before.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/records/KVGeoImage.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/location/Location.h"
#include "ui/AffineTransform.h"
#include "ui/Button.h"
#include "ui/ImagePickerController.h"

class KVCaptionEditorView;

class GeotaggingController : public ui::ImagePickerControllerDelegate,
                             public std::enable_shared_from_this<GeotaggingController> {
public:
    static constexpr double kShowPauseButtonAfterSeconds = 3.0;
    static constexpr double kPauseButtonFadeSeconds = 0.3;
    static constexpr double kPauseButtonTurnFadeSeconds = 0.1;  // out, turned, and in again
    static constexpr int kJpegQuality = 80;        // of 100
    static constexpr int kFallbackImageSize = 800;  // pixels, when maxGeoImageSize is below 1
    // bytes: a camera's photo is a few MiB; a picture file larger than this is not read
    static constexpr std::int64_t kMaxPhotoFileBytes = std::int64_t(64) << 20;

    // The ride as the saving work sees it, read on the main thread.
    struct RideSnapshot {
        std::int32_t sessionId = -1;
        std::int32_t durationMs = 0;
        float distanceMeters = 0;
        platform::LocationRef location;
        bool isLiveTracking = false;
    };
    // Where the work stores rows; tests replace it. Default: the application's database.
    using RowWriter = std::function<bool(const std::shared_ptr<KVGeoImage>&)>;

    GeotaggingController();
    ~GeotaggingController() override;

    std::shared_ptr<ui::ViewController> superView() const { return superView_.lock(); }
    void setSuperView(const std::shared_ptr<ui::ViewController>& v) { superView_ = v; }
    void setRowWriter(RowWriter writer) { rowWriter_ = std::move(writer); }
    // Told on the main thread how each saving ended: the photo's number (lastPostedPhoto() once
    // its caption was posted), the row, or null and why not.
    using SavedHandler =
        std::function<void(std::uint64_t photo, const std::shared_ptr<KVGeoImage>&, const std::string& error)>;
    void setSavedHandler(SavedHandler handler) { savedHandler_ = std::move(handler); }
    // The number of the photo this camera last handed to the saving work; 0 before the first.
    // Numbers are never used twice in the process.
    std::uint64_t lastPostedPhoto() const { return lastPostedPhoto_; }

    void createImagePicker();
    void showImagePicker();
    void showPopup();
    // The device turned: the pause button fades out, turns with it and fades back in.
    void orientationChanged();
    void animationDidStop();
    // The pause button's transform for a device orientation (the phone's numbering: 1 portrait,
    // 2 upside down, 3 landscape left, 4 landscape right); null where it stays as it is.
    static std::optional<ui::AffineTransform> pauseButtonTransform(int orientation, bool flash, int x, int y);
    void pauseButtonPressed();
    void updatePauseButtonTitle();
    void hideCameraView();
    void captionPosted(const std::string& caption);
    void captionCancelled();

    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const std::string& imagePath) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    // One photo to store, with all it needs (the work runs off the main thread).
    struct SaveJob {
        std::string imagePath;
        std::string caption;
        RideSnapshot ride;
        platform::Date now;        // when the work began
        int maxGeoImageSize = 800;  // pixels
        RowWriter writer;
    };
    // The saving work: the stored photo's row, or null when nothing was stored (*error says why).
    static std::shared_ptr<KVGeoImage> resizeAndSaveImage(const SaveJob& job, std::string* error = nullptr);
    void autoSendImageToServer(const std::shared_ptr<KVGeoImage>& image);

    // The stored copy's size for a photo of w x h pixels.
    static ui::Size storedSize(int w, int h, int maxGeoImageSize);
    static RideSnapshot currentRide();
    // The album of full photos: "<data folder>/Photos".
    static std::string albumDirectory();
    // Writes bytes to a file of its own in folder, "<stem>.jpg" or, when taken, "<stem>-2.jpg"
    // and so on, created exclusively (never over another file); the name, or nullopt.
    static std::optional<std::string> storeUnderNewName(const std::string& folder, const std::string& stem,
                                                        const std::string& bytes, std::string* error);
    static constexpr int kMaxNamesPerStem = 1000;

    const std::shared_ptr<ui::ImagePickerController>& imagePicker() const { return imagePicker_; }
    const std::shared_ptr<ui::Button>& pauseButton() const { return pauseButton_; }
    const std::shared_ptr<KVCaptionEditorView>& popUpViewController() const { return popUpViewController_; }
    const std::optional<std::string>& pickedImage() const { return pickedImage_; }
    bool isCameraOpen() const { return cameraOpen_; }
    bool followsOrientation() const { return followsOrientation_; }
    // Waits for the saving work queued so far (tests, the end of a headless run).
    void waitUntilSaved() { resizeOperationQueue_.waitUntilAllFinished(); }

private:
    static bool cameraOverlayAutoPause();

    std::weak_ptr<ui::ViewController> superView_;
    std::shared_ptr<ui::ImagePickerController> imagePicker_;
    std::shared_ptr<KVCaptionEditorView> popUpViewController_;
    std::optional<std::string> pickedImage_;
    platform::OperationQueue resizeOperationQueue_{1};
    std::shared_ptr<ui::Button> pauseButton_;
    std::int32_t pauseButtonX_ = 110, pauseButtonY_ = 11;  // no flash on a computer's "camera"
    bool isFlashAvailable_ = false;
    bool cameraOpen_ = false;
    bool followsOrientation_ = false;
    platform::ObserverBag orientationObservers_;
    std::shared_ptr<platform::Timer> popupTimer_;
    std::uint64_t lastPostedPhoto_ = 0;
    RowWriter rowWriter_;
    SavedHandler savedHandler_;
};
