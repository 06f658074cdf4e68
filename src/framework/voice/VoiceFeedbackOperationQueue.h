#pragma once
// The voice coach's queue of announcements, one at a time in the order they were added: the
// next starts when the one before has finished (its completion action runs first). Operations
// start on the main loop, in a turn of their own right after they were added or the one before
// finished, never on another thread: the players they drive live on the main loop, and a replay
// on the virtual clock must hear every announcement at the instant it was queued.
//
// add and the rest on the main thread; count and isEmpty from any thread.
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>

class VoiceFeedbackSayOperation;

class VoiceFeedbackOperationQueue {
public:
    VoiceFeedbackOperationQueue() = default;
    ~VoiceFeedbackOperationQueue();
    VoiceFeedbackOperationQueue(const VoiceFeedbackOperationQueue&) = delete;
    VoiceFeedbackOperationQueue& operator=(const VoiceFeedbackOperationQueue&) = delete;

    int maxConcurrentOperationCount() const { return 1; }
    void addOperation(std::shared_ptr<VoiceFeedbackSayOperation> operation);
    // Queued and playing.
    std::size_t operationCount() const { return count_.load(); }

private:
    void startNextSoon();
    void startNext();
    void finished(const VoiceFeedbackSayOperation* operation);

    std::deque<std::shared_ptr<VoiceFeedbackSayOperation>> operations_;  // the front one plays
    std::atomic<std::size_t> count_{0};
    bool running_ = false;
    // Lets a turn posted to the main loop tell whether the queue is still there.
    std::shared_ptr<VoiceFeedbackOperationQueue*> self_ = std::make_shared<VoiceFeedbackOperationQueue*>(this);
};
