#include "main/ScreenRecorder.h"

#include <cstdio>
#include <filesystem>

#include <QImage>

#include "platform/MainLoop.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/qt/QtImageDecoder.h"
#include "ui/qt/QtRenderer.h"

namespace fennowlark {

ScreenRecorder::ScreenRecorder(std::shared_ptr<ui::Window> window, std::string folder)
    : window_(std::move(window)), folder_(std::move(folder)), alive_(std::make_shared<bool>(true)) {
    std::weak_ptr<bool> alive = alive_;
    ui::View::setNeedsDisplayHandler([this, alive] {
        if (alive.expired() || pending_) return;
        pending_ = true;
        // After the change has run its course in this turn of the loop.
        platform::MainLoop::main().post([this, alive] {
            if (alive.expired()) return;
            pending_ = false;
            check();
        });
    });
}

ScreenRecorder::~ScreenRecorder() {
    ui::View::setNeedsDisplayHandler(nullptr);
    alive_.reset();
    finish();
}

void ScreenRecorder::finish() {
    writer_.sync([] {});
}

void ScreenRecorder::check() {
    if (!window_) return;
    const ui::ViewController* top = window_->topMostViewController();
    if (!top || top == shown_) return;
    shown_ = top;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    char index[16];
    std::snprintf(index, sizeof index, "%02d", ++pictures_);
    std::string path = folder_ + "/" + index + "-" + top->className() + ".png";
    // The buffer is the writer's until its picture is written.
    if (writing_ && !writing_->load()) finish();
    ui::qt::renderInto(*window_, canvas_, 2);
    // Nothing paints again before the next picture, of another screen: the images decoded for
    // this one need not stay.
    ui::qt::releaseDecodedImages();
    auto done = std::make_shared<std::atomic<bool>>(false);
    writing_ = done;
    writer_.async([path, done, image = &canvas_] {
        ui::qt::savePng(*image, path);
        done->store(true);
    });
}

}  // namespace fennowlark
