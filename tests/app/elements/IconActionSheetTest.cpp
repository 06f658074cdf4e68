#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ElementTouches.h"
#include "app/elements/IconActionSheet.h"
#include "platform/MainLoop.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

namespace {

class IconSheet : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        platform::MainLoop::main().reset();
    }

    std::shared_ptr<IconActionSheet> sheetWithIcons(int n, std::vector<int>* log,
                                                    std::optional<std::string> title = std::nullopt) {
        auto sheet = IconActionSheet::sheetWithTitle(title);
        for (int i = 0; i < n; ++i)
            sheet->addIconWithTitleImageBlockAtIndex("Icon " + std::to_string(i), ui::Image("i.png", {57, 57}),
                                                     [log, i] { log->push_back(i); }, -1);
        return sheet;
    }

    std::shared_ptr<ui::Window> window;
};

TEST_F(IconSheet, GridGeometryOnAPhone) {
    std::vector<int> log;
    struct Case { int icons; float gridHeight; } cases[] = {{3, 109}, {4, 218}, {7, 327}, {10, 327}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icons);
        auto sheet = sheetWithIcons(c.icons, &log);
        sheet->showInViewAnimated(*window, true);
        EXPECT_EQ(sheet->collectionView()->frame(), ui::Rect(18, 15, 284, c.gridHeight));
        // 15 + grid + 10 + Cancel 45 + 10.
        EXPECT_FLOAT_EQ(sheet->height(), 15 + c.gridHeight + 10 + 45 + 10);
        EXPECT_EQ(sheet->cancelButton()->frame(), ui::Rect(10, 15 + c.gridHeight + 10, 300, 45));
        EXPECT_EQ(sheet->cancelButton()->currentTitle(), "Cancel");
        // It rises from below the window's edge to end on it.
        EXPECT_GT(sheet->presentationCenter().y - sheet->frame().height() / 2, 479);
        EXPECT_FLOAT_EQ(sheet->frame().maxY(), 480);
        platform::MainLoop::main().advance(0.5);
        EXPECT_FLOAT_EQ(sheet->presentationCenter().y + sheet->frame().height() / 2, 480);
        EXPECT_FLOAT_EQ(sheet->dimView()->alpha(), 0.3f);
        sheet->dismiss();
        platform::MainLoop::main().advance(0.5);
    }
    auto ten = sheetWithIcons(10, &log);
    ten->showInViewAnimated(*window, false);
    EXPECT_GT(ten->collectionView()->contentSize().height, ten->collectionView()->frame().height());  // scrolls
}

TEST_F(IconSheet, TitleSpacing) {
    std::vector<int> log;
    EXPECT_FLOAT_EQ(IconActionSheet(std::nullopt).height(), 15);
    EXPECT_EQ(IconActionSheet(std::nullopt).titleLabel(), nullptr);
    IconActionSheet empty(std::string{});
    ASSERT_NE(empty.titleLabel(), nullptr);
    EXPECT_FLOAT_EQ(empty.height(), 15 + empty.titleLabel()->frame().height() + 5);
    IconActionSheet titled(std::string("Share this route"));
    EXPECT_EQ(titled.titleLabel()->frame().x(), 10);
    EXPECT_EQ(titled.titleLabel()->frame().width(), 300);
    EXPECT_GT(titled.titleLabel()->frame().height(), 0);
}

TEST_F(IconSheet, IconsRunTheirBlocksAndStayOpen) {
    std::vector<int> log;
    auto sheet = sheetWithIcons(3, &log);
    sheet->addIconWithTitleImageBlockAtIndex("Mail", ui::Image(), nullptr, 0);  // inserted first, no block
    sheet->addIconWithTitleImageBlockAtIndex("Last", ui::Image(), [&log] { log.push_back(99); }, 4);
    ASSERT_EQ(sheet->numberOfItemsInSection(), 5);
    EXPECT_EQ(sheet->blocks()[0].title, "Mail");
    EXPECT_EQ(sheet->blocks()[4].title, "Last");
    EXPECT_EQ(sheet->cellForItemAtIndex(1)->label()->text(), "Icon 0");
    EXPECT_EQ(sheet->cellForItemAtIndex(1)->image()->frame(), ui::Rect(6, 6, 57, 57));

    sheet->showInViewAnimated(*window, false);
    auto& cells = sheet->collectionView()->subviews();
    std::vector<ActionCell*> icons;
    for (const auto& v : cells)
        if (auto* c = dynamic_cast<ActionCell*>(v.get())) icons.push_back(c);
    ASSERT_EQ(icons.size(), 5u);
    tap(*icons[0], {30, 30});  // no block: nothing
    tap(*icons[2], {30, 30});
    tap(*icons[4], {30, 30});
    EXPECT_EQ(log, (std::vector<int>{1, 99}));
    EXPECT_EQ(sheet->superview(), window.get());
}

TEST_F(IconSheet, CancelAndTheDimmedAreaClose) {
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        std::vector<int> log;
        auto sheet = sheetWithIcons(2, &log);
        sheet->showInViewAnimated(*window, true);
        platform::MainLoop::main().advance(0.5);
        if (way == 0) tap(*sheet->cancelButton(), {20, 20});
        else window->tap({160, 40});  // on the dimmed screen above the sheet
        platform::MainLoop::main().advance(0.5);
        EXPECT_EQ(sheet->superview(), nullptr);
        EXPECT_EQ(sheet->dimView()->superview(), nullptr);
        EXPECT_TRUE(log.empty());
    }
}

}  // namespace
