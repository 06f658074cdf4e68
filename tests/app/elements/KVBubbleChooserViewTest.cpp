#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ElementTouches.h"
#include "app/elements/KVBubbleChooserView.h"
#include "platform/MainLoop.h"
#include "ui/ImageLibrary.h"

namespace {

struct Measures : KVBubbleChooserViewDelegate {
    int count = 7;
    std::vector<int> chosen;
    void bubbleChooserViewDidSelectItemAtIndex(KVBubbleChooserView&, int index) override { chosen.push_back(index); }
    int numberOfOptionsForBubbleChooserView(KVBubbleChooserView&) override { return count; }
    ui::Image bubbleChooserViewImageForArrayIndex(KVBubbleChooserView&, int index) override {
        return ui::Image("measure" + std::to_string(index) + ".png", {30, 30});
    }
};

class BubbleChooser : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        parent = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    }
    void TearDown() override { platform::MainLoop::main().reset(); }

    std::shared_ptr<KVBubbleChooserView> make(int options) {
        measures->count = options;
        auto c = std::make_shared<KVBubbleChooserView>(ui::Rect(270, 400, 40, 40), measures, ui::Color::white(0.2f),
                                                       ui::Color::white(0.5f));
        parent->addSubview(c);
        return c;
    }

    std::shared_ptr<Measures> measures = std::make_shared<Measures>();
    std::shared_ptr<ui::View> parent;
};

TEST_F(BubbleChooser, BubbleGeometry) {
    struct Case { int options; float arrowY; float popup; } cases[] = {
        {7, 281, 299},  // n x h + n - 6
        {2, 76, 94},
        {1, 35, 53},    // one cell of h - 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        auto chooser = make(c.options);
        EXPECT_EQ(chooser->numberOfElements(), c.options);
        EXPECT_EQ(chooser->buttons().size(), static_cast<std::size_t>(c.options));
        EXPECT_EQ(chooser->arrowView()->frame(), ui::Rect(0, c.arrowY, 40, 15));
        EXPECT_FLOAT_EQ(chooser->popupHeight(), c.popup);
        EXPECT_EQ(chooser->popupView()->alpha(), 0);
        EXPECT_EQ(chooser->mainButton()->currentImage().name(), "measure0.png");
    }
    auto chooser = make(3);
    // The first option's button sits 5 points up in its shortened cell.
    EXPECT_EQ(chooser->buttons()[0]->frame(), ui::Rect(0, -5, 40, 40));
    EXPECT_EQ(chooser->buttons()[0]->superview()->frame(), ui::Rect(0, 5, 40, 35));
    EXPECT_EQ(chooser->buttons()[1]->superview()->frame(), ui::Rect(0, 41, 40, 40));
}

TEST_F(BubbleChooser, OpenAndCloseFrames) {
    auto chooser = make(7);
    chooser->mainButtonPressed();
    EXPECT_FALSE(chooser->optionsClosed());
    EXPECT_EQ(chooser->frame(), ui::Rect(270, 400 - 299, 40, 40 + 299));
    EXPECT_EQ(chooser->mainButton()->frame(), ui::Rect(0, 299, 40, 40));  // stays put on screen
    chooser->openOptionOverlay();  // again: nothing changes
    EXPECT_EQ(chooser->frame(), ui::Rect(270, 101, 40, 339));
    platform::MainLoop::main().advance(0.3);
    EXPECT_EQ(chooser->popupView()->alpha(), 1);

    chooser->mainButtonPressed();
    platform::MainLoop::main().advance(0.3);
    EXPECT_TRUE(chooser->optionsClosed());
    EXPECT_EQ(chooser->frame(), ui::Rect(270, 400, 40, 40));
    EXPECT_EQ(chooser->mainButton()->frame(), ui::Rect(0, 0, 40, 40));
    chooser->closeOptionOverlay();  // closed already: nothing
    platform::MainLoop::main().advance(0.3);
    EXPECT_EQ(chooser->frame(), ui::Rect(270, 400, 40, 40));
}

TEST_F(BubbleChooser, ChoosingAnOption) {
    auto chooser = make(7);
    chooser->setSelectedIndex(2);
    EXPECT_EQ(chooser->mainButton()->currentImage().name(), "measure2.png");
    EXPECT_TRUE(measures->chosen.empty());  // setting in code tells nobody

    tap(*chooser->mainButton(), {20, 20});
    platform::MainLoop::main().advance(0.3);
    tap(*chooser->buttons()[4], {20, 20});
    platform::MainLoop::main().advance(0.3);
    EXPECT_EQ(measures->chosen, std::vector<int>{4});
    EXPECT_EQ(chooser->mainButton()->currentImage().name(), "measure4.png");
    EXPECT_EQ(chooser->selectedIndex(), 2);
    EXPECT_TRUE(chooser->optionsClosed());
}

TEST_F(BubbleChooser, WithoutDelegateNothingIsBuilt) {
    KVBubbleChooserView lonely(ui::Rect(0, 0, 40, 40), {}, ui::Color::white(), ui::Color::black());
    EXPECT_EQ(lonely.mainButton(), nullptr);
    EXPECT_TRUE(lonely.buttons().empty());
    lonely.openOptionOverlay();
    lonely.setSelectedIndex(3);
    EXPECT_TRUE(lonely.optionsClosed());
}

}  // namespace
