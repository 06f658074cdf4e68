/*
 * Holds one process-wide encoder behind a mutex; callers receive shared ownership, so replacing it
 * does not destroy an encoder still in use.
 */
#include "ui/ImageEncoder.h"

#include <mutex>

namespace ui {

namespace {
std::mutex mutex;
std::shared_ptr<ImageEncoder>& current() {
    static std::shared_ptr<ImageEncoder> encoder;
    return encoder;
}
}  // namespace

void ImageEncoder::install(std::shared_ptr<ImageEncoder> encoder) {
    std::lock_guard lock(mutex);
    current() = std::move(encoder);
}

std::shared_ptr<ImageEncoder> ImageEncoder::installed() {
    std::lock_guard lock(mutex);
    return current();
}

}  // namespace ui
