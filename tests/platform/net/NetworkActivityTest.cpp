// The network-activity indicator's listener: changes reach it in order on the main loop, and a
// listener taken away hears none of those still on their way.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/net/NetworkActivity.h"

TEST(NetworkActivity, AListenerTakenAwayHearsNothingStillOnItsWay) {
    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    auto heard = std::make_shared<std::vector<bool>>();
    platform::NetworkActivity::setListener([heard](bool visible) { heard->push_back(visible); });
    {
        platform::NetworkActivity::Scope first;
        platform::NetworkActivity::Scope second;
    }
    loop.runUntilIdle();
    EXPECT_EQ(*heard, (std::vector<bool>{true, false}));

    platform::NetworkActivity::begin();          // on its way to the listener...
    platform::NetworkActivity::setListener({});  // ...which is taken away first
    loop.runUntilIdle();
    EXPECT_EQ(*heard, (std::vector<bool>{true, false}));
    EXPECT_TRUE(platform::NetworkActivity::isVisible());
    platform::NetworkActivity::end();
    loop.reset();
}
