#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include <QImage>
#include <filesystem>

#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheetLogger.h"
#include "app/stylesheet/KVStyleSheetTools.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"
#include "ui/qt/QtTextMeasurer.h"

namespace {

using pixels::near;

// Counts the pixels of a rectangle (in points at scale 2) darker than `lightness`.
int darkPixels(const QImage& image, ui::Rect r, int lightness = 100) {
    int n = 0;
    for (int y = int(r.y() * 2); y < int(r.maxY() * 2); ++y)
        for (int x = int(r.x() * 2); x < int(r.maxX() * 2); ++x)
            if (image.pixelColor(x, y).lightness() < lightness) ++n;
    return n;
}

// Two sections of ride values, rows styled the way the application's lists alternate them.
struct RideValues : ui::TableViewDataSource {
    KVStyleSheet* sheet = nullptr;
    std::vector<std::vector<std::pair<std::string, std::string>>> sections{
        {{"Distance", "24,5 km"}, {"Duration", "1:02:17"}},
        {{"Ascent", "312 m"}}};
    int numberOfSectionsInTableView(ui::TableView&) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView&, int s) override { return int(sections[s].size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
        auto cell = ui::TableViewCell::make(ui::TableViewCellStyle::Value1, "Value");
        cell->textLabel().setText(sections[ip.section][ip.row].first);
        cell->detailTextLabel()->setText(sections[ip.section][ip.row].second);
        sheet->styleElementWithStyles(*cell, ip.row % 2 ? "General.tableView.cell General.tableView.cell2"
                                                        : "General.tableView.cell");
        return cell;
    }
};

// A screen as the application builds them: a navigation bar, a grouped table, a button and a
// label with DejaVu text, styled from the application's style sheet.
struct DemoScreen {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    std::shared_ptr<ui::NavigationBar> bar = std::make_shared<ui::NavigationBar>(ui::Rect(0, 0, 320, 44));
    std::shared_ptr<ui::Button> button = ui::Button::make(ui::Button::Type::RoundedRect, {20, 380, 280, 44});
    std::shared_ptr<ui::Label> label = std::make_shared<ui::Label>(ui::Rect(20, 430, 280, 30));
    std::shared_ptr<ui::TableView> table =
        std::make_shared<ui::TableView>(ui::Rect(0, 44, 320, 320), ui::TableViewStyle::Grouped);
    std::shared_ptr<RideValues> values = std::make_shared<RideValues>();

    explicit DemoScreen(KVStyleSheet& sheet) {
        values->sheet = &sheet;
        sheet.styleElementWithStyles(*table, "General.tableView");
        table->setDataSource(values);
        window->addSubview(table);
        table->reloadData();
        window->setBackgroundColor(ui::Color::rgb255(0xED, 0xE8, 0xE3));
        sheet.styleElementWithStyles(*bar, "KVURoutesSearch.navigationBar");
        auto item = std::make_shared<ui::NavigationItem>();
        item->setTitle("Rides");
        bar->setItems({item});
        window->addSubview(bar);
        button->setTitle("Start ride");
        sheet.styleElementWithStyles(*button, "KVURoutesSearchViewController.sportTypeFilterButton");
        window->addSubview(button);
        label->setText("Fennowlark 24,5 km/h – 3°C");
        label->setFont(ui::Font::bold(17));
        sheet.styleElementWithStyles(*label, "General.tableView.headerLabel");
        window->addSubview(label);
    }
};

TEST(DemoScreen, PaintsTheStyledViewTreeToPng) {
    ui::qt::ensureApplication();
    KVStyleSheetLogger::defaultLogger().setSink([](const std::string&) {});
    FennowlarkStylesheet sheet(KVStyleSheetTools::getFullFilePath("FennowlarkStylesheet"));
    KVStyleSheetLogger::defaultLogger().setSink(nullptr);
    DemoScreen screen(sheet);

    ui::qt::QtTextMeasurer glyphs;
    ASSERT_TRUE(glyphs.hasGlyphs(screen.label->text(), screen.label->font()));

    std::string png = (pixels::pictureFolder() / "fennowlark-demo-screen.png").string();
    ASSERT_TRUE(ui::qt::renderToPng(*screen.window, png, 2));
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(640, 960));

    // The bar: the style sheet's tint (65, 46, 34) at its foot, lighter at its head.
    QColor foot = image.pixelColor(20, 84), head = image.pixelColor(20, 2);
    EXPECT_TRUE(near(foot, QColor(65, 46, 34), 12)) << foot.name().toStdString();
    EXPECT_GT(head.lightness(), foot.lightness());
    // Its title in white, centred.
    int white = 0;
    for (int y = 20; y < 68; ++y)
        for (int x = 260; x < 380; ++x)
            if (image.pixelColor(x, y).lightness() > 230) ++white;
    EXPECT_GT(white, 100);
    // The grouped table: its cards inset from the screen's edges, the first row white, the
    // second in the alternate row colour, the screen's background around and between them.
    ui::Rect first = screen.table->convertRectTo(screen.table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)), nullptr);
    ui::Rect second = screen.table->convertRectTo(screen.table->rectForRowAtIndexPath(ui::IndexPath::forRow(1, 0)), nullptr);
    ui::Rect third = screen.table->convertRectTo(screen.table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 1)), nullptr);
    auto px = [&](float x, float y) { return image.pixelColor(int(x * 2), int(y * 2)); };
    EXPECT_TRUE(near(px(first.midX(), first.y() + 4), QColor(255, 255, 255), 2)) << px(first.midX(), first.y() + 4).name().toStdString();
    EXPECT_TRUE(near(px(second.midX(), second.y() + 6), QColor(0xF4, 0xF1, 0xEE), 2)) << px(second.midX(), second.y() + 6).name().toStdString();
    EXPECT_TRUE(near(px(3, first.midY()), QColor(0xED, 0xE8, 0xE3), 2));  // outside the card
    EXPECT_TRUE(near(px(160, (second.maxY() + third.y()) / 2), QColor(0xED, 0xE8, 0xE3), 2));  // between sections
    // Row texts: the title left, the value right.
    EXPECT_GT(darkPixels(image, {first.x() + 10, first.y() + 8, 80, first.height() - 16}, 140), 40);
    EXPECT_GT(darkPixels(image, {first.maxX() - 90, first.y() + 8, 80, first.height() - 16}, 200), 40);
    // The button: white inside its grey rounded border, its dark title in the middle.
    EXPECT_TRUE(near(image.pixelColor(60, 784), QColor(255, 255, 255), 2));
    EXPECT_GT(darkPixels(image, {110, 390, 100, 24}, 140), 50);
    // The label's DejaVu text: dark strokes inside its box, none right of its measured width.
    float textWidth = glyphs.width(screen.label->text(), screen.label->font());
    EXPECT_GT(darkPixels(image, {20, 430, textWidth, 30}), 300);
    EXPECT_EQ(darkPixels(image, {22 + textWidth, 430, 278 - textWidth, 30}), 0);
}

}  // namespace
