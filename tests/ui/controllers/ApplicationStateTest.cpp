// The application's state changes and the life-cycle notifications they post, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ApplicationEvents.h"
#include "platform/NotificationCenter.h"
#include "ui/Application.h"

namespace {

using State = ui::Application::State;

std::vector<std::string> postedWhileChanging(State from, State to) {
    auto& app = ui::Application::shared();
    app.resetForTests();
    app.setApplicationState(from);
    std::vector<std::string> posted;
    std::vector<platform::ObserverToken> tokens;
    for (const char* name : {platform::kApplicationDidBecomeActive, platform::kApplicationWillResignActive,
                             platform::kApplicationDidEnterBackground, platform::kApplicationWillEnterForeground})
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const platform::Notification& n) { posted.push_back(n.name); }));
    app.setApplicationState(to);
    EXPECT_EQ(app.applicationState(), to);
    app.resetForTests();
    return posted;
}

TEST(ApplicationState, EachChangePostsItsLifeCycleNotificationsInOrder) {
    const std::string active = platform::kApplicationDidBecomeActive, resign = platform::kApplicationWillResignActive,
                      background = platform::kApplicationDidEnterBackground,
                      foreground = platform::kApplicationWillEnterForeground;
    struct Case {
        State from, to;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {State::Inactive, State::Active, {active}},  // the launch
        {State::Active, State::Inactive, {resign}},
        {State::Active, State::Background, {resign, background}},
        {State::Background, State::Active, {foreground, active}},
        {State::Background, State::Inactive, {foreground}},
        {State::Inactive, State::Background, {background}},
        {State::Active, State::Active, {}},
        {State::Background, State::Background, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.from)) + " -> " + std::to_string(int(c.to)));
        EXPECT_EQ(postedWhileChanging(c.from, c.to), c.posted);
    }
}

TEST(ApplicationState, TheApplicationIsInactiveUntilItIsActivated) {
    ui::Application::shared().resetForTests();
    EXPECT_EQ(ui::Application::shared().applicationState(), State::Inactive);
}

}  // namespace
