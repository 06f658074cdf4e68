#include "ui/qt/QtMainLoopBridge.h"

#include <QMetaObject>
#include <chrono>
#include <mutex>

#include "platform/MainLoop.h"

namespace ui::qt {

// What the wake-up handler may touch from other threads, after the bridge is gone too.
struct QtMainLoopBridge::Shared {
    std::mutex mutex;
    QtMainLoopBridge* bridge = nullptr;
    bool pending = false;
};

QtMainLoopBridge::QtMainLoopBridge(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->bridge = this;
    auto& loop = platform::MainLoop::main();
    loop.adoptCurrentThreadAsMain();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtMainLoopBridge::drain);
    std::weak_ptr<Shared> weak = shared_;
    loop.setWakeUpHandler([weak] {
        auto shared = weak.lock();
        if (!shared) return;
        std::lock_guard lock(shared->mutex);
        if (!shared->bridge || shared->pending) return;
        shared->pending = true;
        QMetaObject::invokeMethod(shared->bridge, [b = shared->bridge] { b->drain(); }, Qt::QueuedConnection);
    });
    requestDrain();
}

QtMainLoopBridge::~QtMainLoopBridge() {
    platform::MainLoop::main().setWakeUpHandler(nullptr);
    std::lock_guard lock(shared_->mutex);
    shared_->bridge = nullptr;
}

void QtMainLoopBridge::requestDrain() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->pending) return;
    shared_->pending = true;
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void QtMainLoopBridge::drain() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pending = false;
    }
    auto& loop = platform::MainLoop::main();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
    bool more = true;
    while (more) {
        more = loop.runOneStep(0);
        if (more) ++steps_;
        if (more && std::chrono::steady_clock::now() >= deadline) {
            requestDrain();  // the rest after Qt has painted and read input
            break;
        }
    }
    std::int64_t next = loop.msUntilNextTimer();
    if (next >= 0)
        timer_.start(static_cast<int>(std::min<std::int64_t>(next, 24LL * 3600 * 1000)));
    else
        timer_.stop();
}

}  // namespace ui::qt
