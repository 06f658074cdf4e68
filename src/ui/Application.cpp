#include "ui/Application.h"

#include "platform/ApplicationEvents.h"
#include "platform/NotificationCenter.h"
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
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        handler = openHandler_;
    }
    return handler ? handler(url) : true;
}

bool Application::canOpenURL(const std::string& url) const {
    auto colon = url.find(':');
    return colon != std::string::npos && colon > 0;
}

void Application::setOpenURLHandler(std::function<bool(const std::string&)> handler) {
    std::lock_guard lock(mutex_);
    openHandler_ = std::move(handler);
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

void Application::resetForTests() {
    {
        std::lock_guard lock(mutex_);
        opened_.clear();
        openHandler_ = nullptr;
    }
    idleTimerDisabled_ = networkActivity_ = false;
    badge_ = ignoring_ = 0;
    state_ = State::Inactive;
}

}  // namespace ui
