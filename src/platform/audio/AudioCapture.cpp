/*
 * Chooses the microphone source: an installed factory wins, even on the virtual clock, and
 * otherwise the clock decides.
 */
#include "platform/audio/AudioCapture.h"

#include <mutex>

#include "platform/MainLoop.h"
#include "platform/audio/PulseAudioCapture.h"

namespace platform {

namespace {
std::mutex factoryMutex;
AudioCapture::Factory& installedFactory() {
    static auto* factory = new AudioCapture::Factory;
    return *factory;
}
}  // namespace

std::unique_ptr<AudioCapture> AudioCapture::make() {
    Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        // Copied so that it runs outside the lock; a factory that calls setFactory would otherwise
        // deadlock.
        factory = installedFactory();
    }
    if (factory) return factory();
    if (MainLoop::main().isVirtual()) return nullptr;
    return std::make_unique<PulseAudioCapture>();
}

void AudioCapture::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

}  // namespace platform
