#pragma once
// The database object the application uses: every storage operation runs on one serial queue,
// and the caller waits for it. A call made from the queue itself (an operation calling
// another) runs in place.
#include <memory>

#include "app/database/DBModule.h"
#include "platform/SerialQueue.h"

class ThreadsafeDBModule : public DBModule {
public:
    explicit ThreadsafeDBModule(const std::string& directory, std::shared_ptr<DBUsageEventSink> sink = nullptr,
                                std::shared_ptr<DBPasswordStore> passwords = nullptr);
    ~ThreadsafeDBModule() override;

    // A second shared instance of its own (nothing in the application uses it).
    static std::shared_ptr<ThreadsafeDBModule> globalThreadsafeDBModule();

    platform::SerialQueue* globalDbQueue() const { return queue_.get(); }

protected:
    void perform(const std::function<void()>& task) override;

private:
    void createDispatchQueue();
    std::unique_ptr<platform::SerialQueue> queue_;
};
