#pragma once
// The camera screen of this platform. A computer has no camera to hold up on a handlebar, so the
// rider picks a picture file: the window installs a chooser (a file dialog); headless runs and
// tests hand the file in with pick(). The screen is dark, with a "Take Photo" and a "Cancel"
// button, and carries whatever its owner adds over it. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Button.h"
#include "ui/ViewController.h"

namespace ui {

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // A photo was taken: the picture file's path.
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const std::string& imagePath) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ViewController {
public:
    // Asks the rider for a picture file; null when the rider gave none.
    using FileChooser = std::function<std::optional<std::string>()>;

    ImagePickerController();
    std::string className() const override { return "ImagePickerController"; }

    // Whether a camera can be offered: a chooser is installed, or the program takes its photos
    // from its command line (setCameraAvailable).
    static bool isCameraAvailable();
    static void setFileChooser(FileChooser chooser);
    static void setCameraAvailable(bool on);

    void setDelegate(ImagePickerControllerDelegate* delegate) { delegate_ = delegate; }
    ImagePickerControllerDelegate* delegate() const { return delegate_; }

    // The "Take Photo" button: the chooser's file is taken, no file cancels.
    void takePicture();
    void pick(const std::string& imagePath);
    void cancel();

    void loadView() override;
    const std::shared_ptr<Button>& takeButton() const { return takeButton_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }

private:
    ImagePickerControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<Button> takeButton_;
    std::shared_ptr<Button> cancelButton_;
};

}  // namespace ui
