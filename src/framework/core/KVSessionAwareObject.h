#pragma once
// Base of every object that follows the ride: keeps three flags current from the ride
// notifications and offers one hook per notification. An override calls the base hook first,
// so the flags are already current inside it. Main thread only.
//
// The observers go with the object (their tokens are members), so a late notification never
// reaches a dead one. An object made during a ride starts with both flags false and learns the
// ride's state from the next notification.
#include "platform/NotificationCenter.h"

class KVSessionAwareObject {
public:
    KVSessionAwareObject();
    virtual ~KVSessionAwareObject() = default;
    KVSessionAwareObject(const KVSessionAwareObject&) = delete;
    KVSessionAwareObject& operator=(const KVSessionAwareObject&) = delete;

    bool sessionIsRunning() const { return sessionIsRunning_; }  // recording and not paused
    bool sessionIsValid() const { return sessionIsValid_; }      // a ride exists
    bool sessionCountdownIsRunning() const { return sessionCountdownIsRunning_; }
    bool isSessionRunning() const { return sessionIsRunning_; }
    bool isSessionValid() const { return sessionIsValid_; }

    // Hooks, one per notification (the payload does not reach them).
    virtual void sessionCountdownStart();  // countdown := true
    virtual void sessionCountdownStop();   // countdown := false
    virtual void sessionWillStart();       // valid := true
    virtual void sessionDidStart();        // running := true
    virtual void sessionPaused();          // running := false
    virtual void sessionResumed();         // running := true
    virtual void sessionWillStop() {}
    virtual void sessionDidStop();         // running, valid := false
    virtual void sessionWillResumeOld() {}
    virtual void sessionDidResumeOld();    // running, valid := true
    virtual void sessionReset();           // running, valid := false

protected:
    void registerSessionAwareNotifications();

private:
    bool sessionIsRunning_ = false;
    bool sessionIsValid_ = false;
    bool sessionCountdownIsRunning_ = false;
    platform::ObserverBag sessionObservers_;
};
