/*
 * Stands in for a camera screen: a black view with two buttons, where taking a photo asks an
 * installed file chooser for a picture. The chooser and the availability flag are shared by all
 * pickers. Each outcome goes to the delegate as either a picked path or a cancel, and nothing is
 * reported without a delegate.
 */
#include "ui/ImagePickerController.h"

#include <mutex>

#include "ui/Screen.h"

namespace ui {

namespace {
ImagePickerController::FileChooser& chooser() {
    static ImagePickerController::FileChooser c;
    return c;
}
bool& available() {
    static bool on = false;
    return on;
}

std::shared_ptr<Button> pickerButton(const Rect& frame, const std::string& title) {
    auto b = Button::make(Button::Type::Custom, frame);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setBackgroundColor(Color::white(0.25f));
    b->setCornerRadius(6);
    return b;
}
}  // namespace

ImagePickerController::ImagePickerController() = default;

// Either one is enough; with the flag alone, taking a photo ends as a cancel.
bool ImagePickerController::isCameraAvailable() { return available() || static_cast<bool>(chooser()); }
void ImagePickerController::setFileChooser(FileChooser c) { chooser() = std::move(c); }
void ImagePickerController::setCameraAvailable(bool on) { available() = on; }

void ImagePickerController::loadView() {
    const Rect screen = Screen::main().bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(Color::black());
    // Buttons 40 high leave a margin of 20 below; at width 320 they span 20 to 150 and 170 to 300.
    const float y = screen.height() - 60;
    takeButton_ = pickerButton(Rect(20, y, 130, 40), "Take Photo");
    // The action holds a plain pointer to this controller, which must still exist when the button
    // fires.
    takeButton_->addTarget([this](Control&) { takePicture(); }, TouchUpInside);
    cancelButton_ = pickerButton(Rect(screen.width() - 150, y, 130, 40), "Cancel");
    cancelButton_->addTarget([this](Control&) { cancel(); }, TouchUpInside);
    root->addSubview(takeButton_);
    root->addSubview(cancelButton_);
    setView(root);
}

void ImagePickerController::takePicture() {
    // No chooser, no choice and an empty path all lead to cancel().
    std::optional<std::string> file = chooser() ? chooser()() : std::nullopt;
    if (file && !file->empty())
        pick(*file);
    else
        cancel();
}

void ImagePickerController::pick(const std::string& imagePath) {
    if (delegate_) delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(*this, imagePath);
}

void ImagePickerController::cancel() {
    if (delegate_) delegate_->imagePickerControllerDidCancel(*this);
}

}  // namespace ui
