#include "main/ScreenRecorder.h"

#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <cstring>

#include <QImage>

#include "platform/MainLoop.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/qt/QtImageDecoder.h"
#include "ui/qt/QtRenderer.h"

namespace fennowlark {

namespace {
// The pixels folded a word at a time (multiply and shift): the same pixels give the same value,
// different ones practically never. A few times quicker than a byte-wise hash.
std::uint64_t fingerprintOf(const QImage& image) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(image.width()) << 32 ^ std::uint64_t(image.height());
    const uchar* bits = image.constBits();
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bits + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    for (; i < bytes; ++i) h = (h ^ bits[i]) * 0x100000001b3ull;
    return h;
}
}  // namespace

namespace {
// The recorder that display requests go to (the handler is one for all views), known by a serial
// number: a check posted by a recorder gone since finds another number and does nothing. A
// number, not a shared pointer, so that the call posted after each change is small enough to
// need no allocation.
std::uint64_t gSerials = 0;
struct Live {
    ScreenRecorder* recorder = nullptr;
    std::uint64_t serial = 0;
} gLive;
}  // namespace

ScreenRecorder::ScreenRecorder(std::shared_ptr<ui::Window> window, std::string folder)
    : window_(std::move(window)), folder_(std::move(folder)), serial_(++gSerials) {
    gLive = {this, serial_};
    ui::View::setNeedsDisplayHandler([serial = serial_] {
        if (gLive.serial != serial || gLive.recorder->pending_) return;
        gLive.recorder->pending_ = true;
        // After the change has run its course in this turn of the loop.
        platform::MainLoop::main().post([serial] {
            if (gLive.serial != serial) return;
            gLive.recorder->pending_ = false;
            gLive.recorder->check();
        });
    });
}

ScreenRecorder::~ScreenRecorder() {
    ui::View::setNeedsDisplayHandler(nullptr);
    if (gLive.serial == serial_) gLive = {};
    finish();
}

void ScreenRecorder::finish() {
    writer_.sync([] {});
}

void ScreenRecorder::letGo() {
    holding_ = false;
    ui::qt::releaseLargeImages();
    writer_.async([] { ui::qt::releasePngScratch(); });
}

void ScreenRecorder::check() {
    if (!window_) return;
    const ui::ViewController* top = window_->topMostViewController();
    if (!top || top == shown_) {
        if (holding_ && platform::MainLoop::main().nowMs() - lastPictureMs_ > kKeepMs) letGo();
        return;
    }
    shown_ = top;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    char index[16];
    std::snprintf(index, sizeof index, "%02d", ++pictures_);
    std::string path = folder_ + "/" + index + "-" + top->className() + ".png";
    // At most one picture waits for the writer.
    if (writing_ && !writing_->load()) finish();
    // The writer gave the buffer of the picture before back to the pool: painted again.
    window_->layoutIfNeeded();
    QImage picture = ui::qt::pooledImage(ui::qt::renderSize(*window_, 2));
    ui::qt::renderInto(*window_, picture, 2);
    // A picture long after the one before (a screen the rider opened, not one of a burst) likely
    // has no other following soon: the images it drew go now and its buffer and the writer's
    // room as soon as it is written, not a while later, when what the screen set off (a ride
    // saved, its detail read) may peak.
    const std::int64_t now = platform::MainLoop::main().nowMs();
    const bool alone = pictures_ > 1 && now - lastPictureMs_ > kKeepMs;
    holding_ = true;
    lastPictureMs_ = now;
    // Otherwise, of the large images decoded so far only those this picture shows stay (the next
    // screen likely shares its background), their buffers serving the next ones decoded; small
    // ones (bars, icons) stay a few pictures longer.
    if (alone) ui::qt::releaseDecodedImages();
    else ui::qt::releaseImagesAfterPicture();
    // A screen that shows what the one before showed (its content still on its way in) gets a
    // copy of that file: the same pixels need not be compressed again.
    const std::uint64_t fingerprint = fingerprintOf(picture);
    std::string same = fingerprint == lastFingerprint_ ? lastPath_ : std::string();
    lastFingerprint_ = fingerprint;
    lastPath_ = path;
    auto done = std::make_shared<std::atomic<bool>>(false);
    writing_ = done;
    // The picture goes to the writer, which turns it into the file's rows where it lies; its
    // buffer goes back to the pool for the next picture.
    writer_.async([path, same, done, alone, image = std::move(picture)]() mutable {
        std::error_code ec;
        if (same.empty() || !std::filesystem::copy_file(same, path, std::filesystem::copy_options::overwrite_existing, ec))
            ui::qt::savePngReusing(image, path);
        image = QImage();
        if (alone) {
            ui::qt::releasePooledBuffer();
            ui::qt::releasePngScratch();
        }
        done->store(true);
    });
}

}  // namespace fennowlark
