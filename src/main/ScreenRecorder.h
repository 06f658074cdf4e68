#pragma once
// Writes a picture of every screen a window shows: whenever the top-most view controller
// changes, "<folder>/NN-<ControllerClass>.png" once the screen has settled on the main loop.
#include <memory>
#include <string>
#include <vector>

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
    const std::vector<std::string>& written() const { return written_; }

private:
    std::shared_ptr<ui::Window> window_;
    std::string folder_;
    const ui::ViewController* shown_ = nullptr;
    std::vector<std::string> written_;
    std::shared_ptr<bool> alive_;
    bool pending_ = false;
};

}  // namespace fennowlark
