/*
 * Plays operations one after another as a chain of main-loop turns: addOperation starts the chain
 * if none runs, startNext starts the front operation, and its "isFinished" report leads to
 * finished, which removes it and posts the next turn. running_ stays true until a turn finds the
 * deque empty, so an operation added meanwhile just waits in line.
 */
#include "framework/voice/VoiceFeedbackOperationQueue.h"

#include "framework/voice/VoiceFeedbackSayOperation.h"
#include <string_view>

#include "platform/MainLoop.h"

VoiceFeedbackOperationQueue::~VoiceFeedbackOperationQueue() {
    *self_ = nullptr;
    for (auto& op : operations_) op->setCompletionBlock({});
}

void VoiceFeedbackOperationQueue::addOperation(std::shared_ptr<VoiceFeedbackSayOperation> operation) {
    if (!operation) return;
    operations_.push_back(std::move(operation));
    ++count_;
    if (!running_) startNextSoon();
}

void VoiceFeedbackOperationQueue::startNextSoon() {
    running_ = true;
    std::weak_ptr<VoiceFeedbackOperationQueue*> weak = self_;
    platform::MainLoop::main().post([weak] {
        if (auto self = weak.lock(); self && *self) (*self)->startNext();
    });
}

void VoiceFeedbackOperationQueue::startNext() {
    if (operations_.empty()) {
        running_ = false;
        return;
    }
    auto op = operations_.front();
    // Captured raw because a shared pointer held by the operation's own observer would keep the
    // operation alive.
    const VoiceFeedbackSayOperation* raw = op.get();
    // The next operation starts in a later turn of the loop, after this one's completion action.
    std::weak_ptr<VoiceFeedbackOperationQueue*> weak = self_;
    op->setStateObserver([weak, raw](const char* key) {
        if (std::string_view(key) != "isFinished") return;
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->finished(raw);
    });
    op->start();
}

void VoiceFeedbackOperationQueue::finished(const VoiceFeedbackSayOperation* operation) {
    // A report from an operation no longer in front is ignored.
    if (operations_.empty() || operations_.front().get() != operation) return;
    auto done = operations_.front();
    operations_.pop_front();
    --count_;
    startNextSoon();
}
