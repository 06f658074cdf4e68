/*
 * Subscribes each object to eleven ride notifications as it is constructed and turns each one into
 * a call of the matching virtual hook, whose base version sets or clears the flags. The call goes
 * through a member pointer, so a subclass's override is what runs. A start makes the object valid
 * first and running second, a pause clears running alone, and a stop or reset clears both.
 */
#include "framework/core/KVSessionAwareObject.h"

#include "framework/core/KVNotifications.h"

KVSessionAwareObject::KVSessionAwareObject() { registerSessionAwareNotifications(); }

void KVSessionAwareObject::registerSessionAwareNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (KVSessionAwareObject::*hook)()) {
        // The closure copies hook because that parameter is gone once observe returns, and it
        // keeps the object's bare address, so its token has to live in sessionObservers_ and go
        // with the object.
        sessionObservers_.add(center.addObserver(name, nullptr, [this, hook](const platform::Notification&) { (this->*hook)(); }));
    };
    observe(kNotifySessionCountdownDidStart, &KVSessionAwareObject::sessionCountdownStart);
    observe(kNotifySessionCountdownDidStop, &KVSessionAwareObject::sessionCountdownStop);
    observe(kNotifySessionWillStart, &KVSessionAwareObject::sessionWillStart);
    observe(kNotifySessionDidStart, &KVSessionAwareObject::sessionDidStart);
    observe(kNotifySessionPaused, &KVSessionAwareObject::sessionPaused);
    observe(kNotifySessionResumed, &KVSessionAwareObject::sessionResumed);
    observe(kNotifySessionWillStop, &KVSessionAwareObject::sessionWillStop);
    observe(kNotifySessionDidStop, &KVSessionAwareObject::sessionDidStop);
    observe(kNotifySessionWillResumeOld, &KVSessionAwareObject::sessionWillResumeOld);
    observe(kNotifySessionDidResumeOld, &KVSessionAwareObject::sessionDidResumeOld);
    observe(kNotifySessionReset, &KVSessionAwareObject::sessionReset);
}

void KVSessionAwareObject::sessionCountdownStart() { sessionCountdownIsRunning_ = true; }
void KVSessionAwareObject::sessionCountdownStop() { sessionCountdownIsRunning_ = false; }
void KVSessionAwareObject::sessionWillStart() { sessionIsValid_ = true; }
void KVSessionAwareObject::sessionDidStart() { sessionIsRunning_ = true; }
// Validity is left alone: a paused ride reads as valid but not running.
void KVSessionAwareObject::sessionPaused() { sessionIsRunning_ = false; }
void KVSessionAwareObject::sessionResumed() { sessionIsRunning_ = true; }

void KVSessionAwareObject::sessionDidStop() {
    sessionIsRunning_ = false;
    sessionIsValid_ = false;
}

void KVSessionAwareObject::sessionDidResumeOld() {
    sessionIsRunning_ = true;
    sessionIsValid_ = true;
}

void KVSessionAwareObject::sessionReset() {
    sessionIsRunning_ = false;
    sessionIsValid_ = false;
}
