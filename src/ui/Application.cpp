#include "ui/Application.h"

#include "platform/ApplicationEvents.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace ui {

Application& Application::shared() {
    static Application* app = new Application();
    return *app;
}

bool Application::openURL(const std::string& url) {
    if (url.empty()) return false;
    std::function<bool(const std::string&)> handler;
    std::function<std::string(const std::string&)> lookup;
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        handler = openHandler_;
        lookup = textLookup_;
    }
    if (!handler || handler(url)) return true;
    // The query of a login or shop page is long and says nothing to the rider.
    const std::string shown = url.substr(0, url.find_first_of("?#"));
    const std::string key = "No web browser found to open %@";
    std::string message = lookup ? lookup(key) : key;
    if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, shown);
    else message += " " + shown;
    const std::string ok = lookup ? lookup("OK") : "OK";
    auto tell = [message, ok] { AlertView::make({}, message, {}, ok)->show(); };
    if (platform::MainLoop::main().isMainThread()) tell();
    else platform::MainLoop::main().post(tell);
    return false;
}

bool Application::canOpenURL(const std::string& url) const {
    auto colon = url.find(':');
    return colon != std::string::npos && colon > 0;
}

void Application::setOpenURLHandler(std::function<bool(const std::string&)> handler) {
    std::lock_guard lock(mutex_);
    openHandler_ = std::move(handler);
}

void Application::quit() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = quitHandler_;
    }
    if (handler) handler();
}

void Application::setQuitHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    quitHandler_ = std::move(handler);
}

void Application::setTextLookup(std::function<std::string(const std::string&)> lookup) {
    std::lock_guard lock(mutex_);
    textLookup_ = std::move(lookup);
}

std::vector<std::string> Application::openedURLs() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

void Application::clearOpenedURLs() {
    std::lock_guard lock(mutex_);
    opened_.clear();
}

bool Application::isStatusBarHidden() const { return Screen::main().statusBarHidden(); }

void Application::setStatusBarHidden(bool hidden, bool) { Screen::main().setStatusBarHidden(hidden); }

Window* Application::keyWindow() const { return Window::keyWindow(); }

void Application::setApplicationState(State s) {
    const State from = state_;
    if (s == from) return;
    state_ = s;
    auto& nc = platform::NotificationCenter::defaultCenter();
    if (from == State::Active) nc.post(platform::kApplicationWillResignActive);
    if (s == State::Background) nc.post(platform::kApplicationDidEnterBackground);
    if (from == State::Background) nc.post(platform::kApplicationWillEnterForeground);
    if (s == State::Active) nc.post(platform::kApplicationDidBecomeActive);
}

std::shared_ptr<InteractionMove> Application::beginMove() {
    beginIgnoringInteractionEvents();
    return std::shared_ptr<InteractionMove>(new InteractionMove(generation_));
}

void InteractionMove::end() {
    if (ended_) return;
    ended_ = true;
    Application& app = Application::shared();
    if (generation_ == app.generation_) app.endIgnoringInteractionEvents();
}

void Application::resetForTests() {
    {
        std::lock_guard lock(mutex_);
        opened_.clear();
        openHandler_ = nullptr;
        quitHandler_ = nullptr;
    }
    idleTimerDisabled_ = networkActivity_ = false;
    badge_ = ignoring_ = 0;
    ++generation_;
    state_ = State::Inactive;
}

}  // namespace ui
