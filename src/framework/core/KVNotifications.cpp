#include "framework/core/KVNotifications.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/MainLoop.h"

void postNotificationNameObjectUserObject(const std::string& name, const void* sender, platform::Value payload) {
    platform::NotificationCenter::defaultCenter().postNamed(name, sender, std::move(payload));
}

void postNotificationNameObjectUserObject(const char* name, const void* sender, platform::Value payload) {
    platform::NotificationCenter::defaultCenter().postNamed(name, sender, std::move(payload));
}

bool settingsDataNamesSetting(const platform::Notification& n, std::string_view name) {
    if (n.userInfo.contains(name)) return true;
    const platform::Array* names = n.userObject().asArray();
    return names && std::any_of(names->begin(), names->end(), [name](const platform::Value& v) {
               const std::string* text = v.asString();
               return text && *text == name;
           });
}

namespace {
// Whether the default center has observers of the constant `name`: asked of the center only
// when its observers changed since this thread last asked about the name, since the modules
// ask at every reading and nothing observes these signals in most rides.
bool observedNow(const char* name) {
    struct Answer {
        const char* name;
        std::uint64_t generation;
        bool observed;
    };
    thread_local std::array<Answer, 8> answers{};
    thread_local std::size_t nextAnswer = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::uint64_t generation = center.observersGeneration();
    Answer* a = std::find_if(answers.begin(), answers.end(), [name](const Answer& x) { return x.name == name; });
    if (a == answers.end()) {
        a = &answers[nextAnswer];
        nextAnswer = (nextAnswer + 1) % answers.size();
    } else if (a->generation == generation) {
        return a->observed;
    }
    *a = Answer{name, generation, center.isObserved(name)};
    return a->observed;
}
}  // namespace

void postNotificationNameLaterOnMain(const char* name) {
    if (!observedNow(name)) return;
    platform::MainLoop::main().post([name] { postNotificationNameObjectUserObject(name, nullptr); });
}

void postNotificationNameOnMainThread(const std::string& name) {
    platform::NotificationCenter::defaultCenter().postOnMainThread(name, nullptr, {}, true);
}
