#pragma once
// The calls a stand-in service holds on the test's word, from its server's threads: held and
// never answered in time (neverAnswer: once let go they get a late 503), or held and answered
// as usual once let go (holdAnswers: a slow service that answers when the test says so).
#include <condition_variable>
#include <mutex>

namespace testsupport {

class HeldCalls {
public:
    // Called by a handler before it answers: waits while the call is to be held. True: answer
    // it late (503); false: answer it as usual.
    bool holdIfAsked() {
        std::unique_lock l(mutex_);
        if (!silent_ && !holding_) return false;
        const bool late = silent_;
        ++held_;
        released_.wait(l, [&] { return stopping_ || (late ? !silent_ : !holding_); });
        --held_;
        return late || stopping_;
    }
    void neverAnswer(bool on) { set(silent_, on); }
    void holdAnswers(bool on) { set(holding_, on); }
    int count() const {
        std::lock_guard l(mutex_);
        return held_;
    }
    // Lets every held call go (late), or the server would wait for them for good when it stops;
    // false again once it has stopped.
    void stopping(bool on) { set(stopping_, on); }

private:
    void set(bool& flag, bool on) {
        {
            std::lock_guard l(mutex_);
            flag = on;
        }
        released_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool silent_ = false, holding_ = false, stopping_ = false;
    int held_ = 0;
};

}  // namespace testsupport
