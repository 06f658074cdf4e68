#include "main/ScreenRecorder.h"

#include <cstdio>
#include <filesystem>

#include <QImage>

#include "platform/MainLoop.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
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
    // Only the colours travel to the writer (three bytes a pixel): the painted image goes at once,
    // and at most one picture waits for the writer.
    QImage rgb = ui::qt::renderToImage(*window_, 2).convertToFormat(QImage::Format_RGB888);
    if (writing_ && !writing_->load()) finish();
    auto done = std::make_shared<std::atomic<bool>>(false);
    writing_ = done;
    writer_.async([path, done, image = std::move(rgb)] {
        ui::qt::savePng(image, path);
        done->store(true);
    });
}

}  // namespace fennowlark
