#pragma once
// The phone's network-activity indicator, counted: visible while at least one piece of work
// that uses the network is under way, whichever thread it runs on. The application hears each
// change of visibility through its listener, called on the main loop in the order they happened;
// once the listener is replaced or taken away (on the main loop), it hears nothing more.
//
//   platform::NetworkActivity::Scope busy;   // visible until `busy` goes
#include <functional>

namespace platform {

class NetworkActivity {
public:
    static void begin();
    static void end();  // one per begin; extra ends are ignored
    static bool isVisible();
    static void setListener(std::function<void(bool visible)> listener);

    // One begin for its lifetime.
    class Scope {
    public:
        Scope() { begin(); }
        ~Scope() { end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

}  // namespace platform
