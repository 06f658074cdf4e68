#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include <QImage>
#include <filesystem>

#include "ElementImages.h"
#include "app/elements/IconActionSheet.h"
#include "app/elements/KVBubbleChooserView.h"
#include "app/elements/KVUTableBaseViewController.h"
#include "app/elements/KVUTableGradientBaseCell.h"
#include "platform/MainLoop.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

using pixels::near;
using pixels::atPoint;

class SheetPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::qt::ensureApplication();
        registerPainted("table_top.png", 297, 9, [](QPainter& p, QRectF r) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(245, 247, 248));
            p.drawRoundedRect(r.adjusted(2, 3, -2, 4), 4, 4);
        });
        registerPainted("table_bottom", 297, 6, [](QPainter& p, QRectF r) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(241, 243, 245));
            p.drawRoundedRect(r.adjusted(2, -4, -2, -3), 4, 4);
        });
        registerBar("table_shadow_left.png", 2, 10, QColor(0, 0, 0, 60));
        registerBar("table_shadow_right.png", 2, 10, QColor(0, 0, 0, 60));
        registerPainted("action-sheet-panel.png", 40, 60, [](QPainter& p, QRectF r) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, QColor(70, 70, 80));
            g.setColorAt(1, QColor(20, 20, 25));
            p.fillRect(r, g);
        });
        registerBar("action-black-button.png", 40, 45, QColor(10, 10, 10));
        for (const char* n : {"share_a.png", "share_b.png", "share_c.png"}) registerDisc(n, 57, QColor(60, 110, 200));
        for (int i = 0; i < 4; ++i)
            registerDisc("measure" + std::to_string(i) + ".png", 26, QColor::fromHsv(i * 80, 200, 230));
    }
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
    }
    void TearDown() override { platform::MainLoop::main().reset(); }
};

struct Rows : KVUTableBaseViewController {
    std::shared_ptr<ui::TableViewCell> makeCellWithIdentifier(const std::string& identifier) override {
        if (identifier == "contentCell") return std::make_shared<KVUTableGradientBaseCell>(identifier);
        return KVUTableBaseViewController::makeCellWithIdentifier(identifier);
    }
    // The route screens show the page through their cells, around the cards.
    void setupHeaderCellForIndexPath(ui::TableViewCell& cell, const ui::IndexPath& ip) override {
        cell.setBackgroundColor(ui::Color::clear());
        cell.contentView().setBackgroundColor(ui::Color::clear());
        cell.textLabel().setBackgroundColor(ui::Color::clear());
        cell.textLabel().setText(ip.section == 0 ? "My routes" : "Bookmarked");
    }
    void setupContentCellForIndexPath(ui::TableViewCell& cell, const ui::IndexPath& ip) override {
        cell.setBackgroundColor(ui::Color::clear());
        cell.contentView().setBackgroundColor(ui::Color::clear());
        cell.textLabel().setText("Route " + std::to_string(ip.row));
        cell.textLabel().setBackgroundColor(ui::Color::clear());
    }
};

TEST_F(SheetPictures, CardTable) {
    auto controller = std::make_shared<Rows>();
    auto table = std::static_pointer_cast<ui::TableView>(controller->view());
    table->setBackgroundColor(ui::Color::rgb255(0xED, 0xE8, 0xE3));
    controller->setObjects({{1, 2, 3}, {4}});
    controller->expandedSections().push_back(1);
    table->reloadData();
    table->layoutIfNeeded();
    const std::string png = pixels::picturePath("table");
    ASSERT_TRUE(ui::qt::renderToPng(*table, png, 2));
    QImage image(QString::fromStdString(png));
    // A card row: the gradient card inside the shadows, the page colour outside them.
    EXPECT_TRUE(near(atPoint(image, 160, 30 + 75 + 40), QColor(243, 245, 246), 4));
    EXPECT_TRUE(near(atPoint(image, 5, 30 + 75 + 40), QColor(0xED, 0xE8, 0xE3), 3));
    // The divider's faint line at the foot of the first card.
    EXPECT_LT(atPoint(image, 160, 30 + 75 - 2).lightness(), 245);
}

TEST_F(SheetPictures, IconSheet) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::white());
    window->makeKeyAndVisible();
    auto sheet = IconActionSheet::sheetWithTitle(std::string("Share this route"));
    for (const char* n : {"share_a.png", "share_b.png", "share_c.png"})
        sheet->addIconWithTitleImageBlockAtIndex(std::string(n).substr(6, 1) == "a" ? "Facebook"
                                                 : std::string(n).substr(6, 1) == "b" ? "Twitter"
                                                                                      : "Mail",
                                                 ui::Image::named(n), [] {}, -1);
    sheet->presentFrom(nullptr);
    platform::MainLoop::main().advance(0.5);
    const std::string png = pixels::picturePath("icon-sheet");
    ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
    QImage image(QString::fromStdString(png));
    const float top = 480 - sheet->height();
    // The dimmed screen above, the panel below, the blue icons in the first row.
    EXPECT_TRUE(near(atPoint(image, 160, 20), QColor(179, 179, 179), 3));
    EXPECT_LT(atPoint(image, 5, top + 5).lightness(), 100);
    EXPECT_TRUE(near(atPoint(image, 18 + 35, top + sheet->collectionView()->frame().y() + 35), QColor(60, 110, 200), 15));
}

struct Measures : KVBubbleChooserViewDelegate {
    void bubbleChooserViewDidSelectItemAtIndex(KVBubbleChooserView&, int) override {}
    int numberOfOptionsForBubbleChooserView(KVBubbleChooserView&) override { return 4; }
    ui::Image bubbleChooserViewImageForArrayIndex(KVBubbleChooserView&, int index) override {
        return ui::Image::named("measure" + std::to_string(index) + ".png");
    }
};

TEST_F(SheetPictures, OpenBubbleChooser) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 120, 260));
    root->setBackgroundColor(ui::Color::white());
    auto measures = std::make_shared<Measures>();
    auto chooser = std::make_shared<KVBubbleChooserView>(ui::Rect(40, 200, 40, 40), measures,
                                                         ui::Color::rgb255(50, 50, 50), ui::Color::rgb255(120, 120, 120));
    root->addSubview(chooser);
    chooser->setSelectedIndex(2);
    chooser->openOptionOverlay();
    platform::MainLoop::main().advance(0.3);
    const std::string png = pixels::picturePath("bubble-chooser");
    ASSERT_TRUE(ui::qt::renderToPng(*root, png, 2));
    QImage image(QString::fromStdString(png));
    const float top = chooser->frame().y();
    // Bubble cells in the component colour, a divider line between the first two, the arrow's tip.
    EXPECT_TRUE(near(atPoint(image, 42, top + 8), QColor(50, 50, 50), 4));
    EXPECT_TRUE(near(atPoint(image, 60, top + 40.5f), QColor(120, 120, 120), 4));
    EXPECT_TRUE(near(atPoint(image, 60, top + chooser->popupHeight() - 5), QColor(50, 50, 50), 30));
    EXPECT_TRUE(near(atPoint(image, 42, top + chooser->popupHeight() - 5), Qt::white, 3));
}

}  // namespace
