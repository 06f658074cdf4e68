#pragma once
// The application object: opening addresses outside (recorded, then handed to a hook the
// program installs; an address no program takes is told to the rider here), the idle-timer
// and network-activity flags, ignoring touches, the badge number and the application state,
// whose changes are posted as the life-cycle notifications of platform/ApplicationEvents.h.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

class Window;

// A screen or sheet moving in or out (a push, a pop, a presentation, a dismissal, a sheet or
// an alert coming or going): while one lasts the window takes no touch. It ends at end() or
// when its last owner lets it go, whichever comes first, so a move cut short, or one whose
// completion is dropped, never leaves the window deaf.
class InteractionMove {
public:
    ~InteractionMove() { end(); }
    void end();

private:
    friend class Application;
    explicit InteractionMove(unsigned generation) : generation_(generation) {}
    unsigned generation_;
    bool ended_ = false;
};

class Application {
public:
    enum class State { Active, Inactive, Background };

    static Application& shared();

    // Records the address and hands it to the hook. When the hook refuses it (no program takes
    // it), the rider is told here, the same way for every caller: an alert "No web browser found
    // to open <address>", the address without its query. False for an empty address, or when
    // the hook refuses it; without a hook the address is only recorded (and true).
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    void setOpenURLHandler(std::function<bool(const std::string&)> handler);
    // The program's text lookup (key to shown text) for what the application object says;
    // without one the English text shows.
    void setTextLookup(std::function<std::string(const std::string&)> lookup);
    std::vector<std::string> openedURLs() const;
    void clearOpenedURLs();
    // Ends the window's run: the window installs how (a program without a window has nothing to
    // end, and nothing happens).
    void quit();
    void setQuitHandler(std::function<void()> handler);

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool on) { networkActivity_ = on; }
    bool isStatusBarHidden() const;
    void setStatusBarHidden(bool hidden, bool animated = false);
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n < 0 ? 0 : n; }

    // Nested: touches are dropped until every begin has its end.
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }
    // Every move counts itself in here; the window takes touches again once it ends.
    std::shared_ptr<InteractionMove> beginMove();

    // Inactive until the program has launched and activated it. A change posts, in order:
    // leaving Active "will resign active", entering Background "did enter background", leaving
    // Background "will enter foreground", entering Active "did become active". Main thread.
    State applicationState() const { return state_; }
    void setApplicationState(State s);
    Window* keyWindow() const;

    void resetForTests();

private:
    mutable std::mutex mutex_;
    std::function<bool(const std::string&)> openHandler_;
    std::function<std::string(const std::string&)> textLookup_;
    std::function<void()> quitHandler_;
    std::vector<std::string> opened_;
    bool idleTimerDisabled_ = false, networkActivity_ = false;
    int badge_ = 0, ignoring_ = 0;
    unsigned generation_ = 0;  // moves begun before resetForTests end nothing
    friend class InteractionMove;
    State state_ = State::Inactive;
};

}  // namespace ui
