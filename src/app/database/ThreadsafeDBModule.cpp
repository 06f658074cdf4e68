#include "app/database/ThreadsafeDBModule.h"

#include <filesystem>
#include <mutex>

ThreadsafeDBModule::ThreadsafeDBModule(const std::string& directory, std::shared_ptr<DBUsageEventSink> sink,
                                       std::shared_ptr<DBPasswordStore> passwords)
    : DBModule(directory, std::move(sink), std::move(passwords)) {
    // After the base has opened the file and created the tables on this thread.
    createDispatchQueue();
}

ThreadsafeDBModule::~ThreadsafeDBModule() { queue_.reset(); }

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
    if (queue_ && !queue_->isCurrent())
        queue_->sync(task);
    else
        task();
}
