#pragma once
// The database object the application uses: every storage operation runs on one serial queue,
// and the caller waits for it. A call made from the queue itself (an operation calling
// another) runs in place.
//
// Grouped writes (a running ride's points, samples and saves) are the exception: the caller
// hands the values over and goes on; the queue steps every write waiting at its turn in one
// transaction, so one sync to the disk serves them all. At one point a second each is committed
// within milliseconds; a fast replay puts hundreds into one commit (a writer outrunning the disk
// waits once a full group is pending behind the commit, so memory stays bounded). Any other call waits behind
// the writes handed over before it, so order and reading one's own writes hold, and the close
// of a ride, the destruction of this object and the end of the process commit what is pending.
//
// A group gathers for at most kGatherMilliseconds after its first write (or until thousands are
// waiting, or another call needs the queue): a commit costs about the same for one write as for
// thousands, so a fast replay commits a few dozen times instead of thousands.
//
// What a kill (or power loss) can cost: only writes handed over in the last moments that had
// not reached their commit yet - at most the group gathering and the one being committed, some
// 20 milliseconds of recording. Before, the same point was lost when the kill came
// before its call returned; a committed write is never lost (full sync, WAL).
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/database/DBModule.h"
#include "platform/SerialQueue.h"

class ThreadsafeDBModule : public DBModule {
public:
    static constexpr int kGatherMilliseconds = 20;
    static constexpr std::size_t kGatherWrites = 1024;

    explicit ThreadsafeDBModule(const std::string& directory, std::shared_ptr<DBUsageEventSink> sink = nullptr,
                                std::shared_ptr<DBPasswordStore> passwords = nullptr);
    ~ThreadsafeDBModule() override;

    // A second shared instance of its own (nothing in the application uses it).
    static std::shared_ptr<ThreadsafeDBModule> globalThreadsafeDBModule();

    platform::SerialQueue* globalDbQueue() const { return queue_.get(); }

    void flushPendingWrites() override;

protected:
    void perform(const std::function<void()>& task) override;
    bool submitWrite(DBWrite&& write) override;

private:
    void createDispatchQueue();
    void commitPendingWrites();  // on the queue
    void writeBackLogWhenQuiet();  // on the queue: only while no write waits

    std::unique_ptr<platform::SerialQueue> queue_;
    std::mutex pendingMutex_;
    std::condition_variable pendingTaken_;
    std::condition_variable groupReady_;  // a group may be committed before its gathering time is up
    DBWriteGroup pending_;
    DBWriteGroup committing_;  // the queue's; its buffers go back to pending_ (no free across threads)
    bool commitPosted_ = false;
    bool urgent_ = false;  // another call waits behind the group: commit at once
    std::chrono::steady_clock::time_point groupStarted_;
};
