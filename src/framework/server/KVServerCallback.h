#pragma once
// The receiver of a web request's result: a weakly held target and one of its operations that
// takes one value. A target that is gone by the time the answer comes hears nothing.
//
//   server->requestSettingsWithTargetAndSelector(KVServerCallback::make(screen, &Screen::settingsLoaded));
#include <functional>
#include <memory>
#include <string>

#include "platform/Value.h"

class KVServerCallback {
public:
    using Selector = std::function<void(void* target, const platform::Value& result)>;

    KVServerCallback() = default;
    template <class T>
    static KVServerCallback make(const std::shared_ptr<T>& target, void (T::*selector)(const platform::Value&)) {
        KVServerCallback c;
        c.target = target;
        if (selector) c.selector = [selector](void* t, const platform::Value& v) { (static_cast<T*>(t)->*selector)(v); };
        return c;
    }
    // A target without selector: the request hands back nothing.
    template <class T>
    static KVServerCallback targetOnly(const std::shared_ptr<T>& t) {
        KVServerCallback c;
        c.target = t;
        return c;
    }

    std::weak_ptr<void> target;
    Selector selector;
    // Optional: run on the main thread when the request ends without calling the selector
    // (KVServerOperation::setNoAnswerHandler).
    std::function<void()> noAnswer;
    // Optional, likewise, with what the rider is told of it: the failure's broadcast message
    // ("No Connection", the offline text), also when the request was dropped for another's failure.
    std::function<void(const std::string& reason)> failed;
};
