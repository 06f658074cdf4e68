#include "app/database/ThreadsafeDBModule.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include <unistd.h>

namespace {

// Every live object, so that the end of the process commits their pending writes even where
// an object is never destroyed. Never freed: they serve until the last exit handler.
// Writers faster than the disk wait once a whole group is pending behind the one being
// committed: two groups' buffers at most, whatever the ride's length.
constexpr std::size_t kMaxPendingWrites = ThreadsafeDBModule::kGatherWrites;

std::mutex& liveMutex() {
    static auto* m = new std::mutex;
    return *m;
}
// With the process that made each: a forked child has no queue thread to wait for.
std::set<std::pair<ThreadsafeDBModule*, pid_t>>& live() {
    static auto* s = new std::set<std::pair<ThreadsafeDBModule*, pid_t>>;
    return *s;
}
void flushAllAtExit() {
    std::lock_guard lock(liveMutex());
    for (auto [db, pid] : live())
        if (pid == getpid()) db->flushPendingWrites();
}

}  // namespace

ThreadsafeDBModule::ThreadsafeDBModule(const std::string& directory, std::shared_ptr<DBUsageEventSink> sink,
                                       std::shared_ptr<DBPasswordStore> passwords)
    : DBModule(directory, std::move(sink), std::move(passwords)) {
    // After the base has opened the file and created the tables on this thread.
    createDispatchQueue();
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(flushAllAtExit); });
    std::lock_guard lock(liveMutex());
    live().insert({this, getpid()});
}

ThreadsafeDBModule::~ThreadsafeDBModule() {
    {
        std::lock_guard lock(liveMutex());
        live().erase({this, getpid()});
    }
    flushPendingWrites();
    queue_.reset();
}

std::shared_ptr<ThreadsafeDBModule> ThreadsafeDBModule::globalThreadsafeDBModule() {
    static std::once_flag once;
    static std::shared_ptr<ThreadsafeDBModule> shared;
    std::call_once(once, [] {
        auto global = DBModule::globalDBModule();
        std::string dir = std::filesystem::path(global->getDatabaseFilePath()).parent_path().string();
        shared = std::make_shared<ThreadsafeDBModule>(dir);
    });
    return shared;
}

void ThreadsafeDBModule::createDispatchQueue() {
    queue_ = std::make_unique<platform::SerialQueue>("app.fennowlark.database");
}

void ThreadsafeDBModule::perform(const std::function<void()>& task) {
    if (queue_ && !queue_->isCurrent()) {
        {
            // A group still gathering is committed now: this call must not wait for it.
            std::lock_guard lock(pendingMutex_);
            urgent_ = true;
        }
        groupReady_.notify_all();
        queue_->sync([&] {
            makeMissingSchema();
            writeUnwrittenEnds();
            task();
            writeBackLogWhenQuiet();
            tellDamageMet();
        });
        tellTablesMadeLate();
    } else {
        task();
        tellDamageMet();
    }
}

bool ThreadsafeDBModule::submitWrite(DBWrite&& write) {
    // On the queue (inside another operation) the write joins that operation.
    if (!queue_ || queue_->isCurrent()) return DBModule::submitWrite(std::move(write));
    std::unique_lock lock(pendingMutex_);
    pendingTaken_.wait(lock, [this] { return pending_.size() < kMaxPendingWrites; });
    pending_.add(std::move(write));
    // Posted under the lock: a call another thread makes after its own write has been taken
    // in must find the commit of that write ahead of it on the queue.
    if (!commitPosted_) {
        commitPosted_ = true;
        groupStarted_ = std::chrono::steady_clock::now();
        queue_->async([this] { commitPendingWrites(); });
    }
    if (pending_.size() == kGatherWrites) groupReady_.notify_all();
    return true;
}

void ThreadsafeDBModule::commitPendingWrites() {
    {
        std::unique_lock lock(pendingMutex_);
        if (commitPosted_)
            groupReady_.wait_until(lock, groupStarted_ + std::chrono::milliseconds(kGatherMilliseconds),
                                   [this] { return urgent_ || pending_.size() >= kGatherWrites; });
        urgent_ = false;
        committing_.clear();
        committing_.swap(pending_);
        commitPosted_ = false;
    }
    pendingTaken_.notify_all();
    writeUnwrittenEnds();
    // Failures are reported write by write (usage events); the others are kept.
    if (!committing_.empty()) commitWrites(committing_);
    writeBackLogWhenQuiet();
    tellDamageMet();
}

void ThreadsafeDBModule::writeBackLogWhenQuiet() {
    if (!logToWriteBack()) return;
    {
        std::lock_guard lock(pendingMutex_);
        if (!pending_.empty()) return;
    }
    writeBackLog();
}

void ThreadsafeDBModule::flushPendingWrites() {
    if (queue_) perform([this] { commitPendingWrites(); });
}
