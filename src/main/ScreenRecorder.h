#pragma once
// Writes a picture of every screen a window shows: whenever the top-most view controller
// changes, "<folder>/NN-<ControllerClass>.png" once the screen has settled on the main loop.
// The screen is painted on the main loop; the PNG is compressed and written on a thread of its
// own, so a replay running meanwhile does not wait for it (the next picture waits for the one
// before). Destruction waits for every picture.
//
// Pictures come in bursts (start-up, a screen opened): while they do, one pixel buffer serves
// them all (handed to the writer and back to the decoder's pool of large buffers) and the images
// they drew stay decoded. Once none has been taken for a while on the main clock, the large ones
// and the buffer are let go of. A picture that comes long after the one before lets go of the
// images it drew at once and of its buffer as soon as it is written.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialQueue.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace fennowlark {

class ScreenRecorder {
public:
    ScreenRecorder(std::shared_ptr<ui::Window> window, std::string folder);
    ~ScreenRecorder();

    // Looks at the window now (also called on every display request, coalesced).
    void check();
    // Waits until every picture asked for is written.
    void finish();

    // How long after the last picture its buffer and images are kept, in main-clock ms.
    static constexpr std::int64_t kKeepMs = 5000;

private:
    void letGo();

    std::shared_ptr<ui::Window> window_;
    std::string folder_;
    const ui::ViewController* shown_ = nullptr;
    int pictures_ = 0;
    std::uint64_t lastFingerprint_ = 0;           // of the last picture's pixels
    std::string lastPath_;                        // and its file
    std::shared_ptr<std::atomic<bool>> writing_;  // the last picture handed over is written
    std::uint64_t serial_;  // this recorder's number among those made
    bool pending_ = false;
    std::int64_t lastPictureMs_ = 0;
    bool holding_ = false;  // a buffer or decoded images kept since the last picture
    platform::SerialQueue writer_{"screen pictures"};
};

}  // namespace fennowlark
