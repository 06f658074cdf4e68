#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include <QImage>
#include <cmath>
#include <filesystem>

#include "ElementImages.h"
#include "app/elements/GPSSignalView.h"
#include "app/elements/KVAlignedContentView.h"
#include "app/elements/KVBubbleChooserArrowView.h"
#include "app/elements/KVFilledImageView.h"
#include "app/elements/KVGlossyLabel.h"
#include "app/elements/KVGradientView.h"
#include "app/elements/KVLargeButton.h"
#include "app/elements/KVReflectedGlossyLabelView.h"
#include "app/elements/KVURangeSlider.h"
#include "app/elements/VisualOptionView.h"
#include "app/startup/KVAlertViewPresenter.h"
#include "framework/rate/KVRateViewPresenter.h"
#include "platform/MainLoop.h"
#include "ui/AlertView.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

using pixels::near;
using pixels::atPoint;

class ElementPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::qt::ensureApplication();
        registerBar("tile.png", 250, 44, QColor(90, 90, 90));
        registerBar("tile_pressed.png", 250, 44, QColor(40, 40, 40));
        registerDisc("icon.png", 30, QColor(240, 200, 40));
        registerDisc("gps_green.png", 20, Qt::green);
        registerDisc("gps_orange.png", 20, QColor(255, 150, 0));
        registerDisc("gps_red.png", 20, Qt::red);
        registerBar("kvu_RangeSlider_Background.png", 280, 8, QColor(180, 180, 180));
        registerBar("kvu_RangeSlider_Highlight.png", 280, 8, QColor(30, 120, 230));
        registerDisc("kvu_RangeSlider_Handle.png", 28, Qt::white);
        registerDisc("kvu_RangeSlider_Handle_Hover.png", 28, QColor(220, 220, 255));
        for (int i = 0; i < 3; ++i) {
            registerDisc("option" + std::to_string(i) + ".png", 36, QColor(150, 150, 150));
            registerDisc("option" + std::to_string(i) + "_on.png", 36, QColor(30, 120, 230));
        }
        registerPainted("shape.png", 40, 40, [](QPainter& p, QRectF r) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(QPolygonF({r.topLeft() + QPointF(20, 0), r.bottomRight(), r.bottomLeft()}));
        });
    }
};

TEST_F(ElementPictures, ButtonAndLabels) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 330));
    root->setBackgroundColor(ui::Color::rgb255(40, 30, 25));

    auto tile = std::make_shared<KVLargeButton>(ui::Rect(0, 10, 320, 68), ui::Image::named("tile.png"),
                                                ui::Image::named("tile_pressed.png"), ui::Image::named("icon.png"),
                                                [] {});
    tile->titleLabel()->setText("Start a ride");
    tile->subTitleLabel()->setText("Cycling, live tracking on");
    tile->setTextColor(ui::Color::white());
    tile->setSubtitleTextColor(ui::Color::lightGray());
    root->addSubview(tile);

    auto white = std::make_shared<KVGlossyLabel>(ui::Rect(10, 90, 300, 60));
    white->setText("24.5 km/h");
    white->setFont(ui::Font::bold(44));
    white->setTextAlignment(ui::TextAlignment::Center);
    white->setBackgroundColor(ui::Color::clear());
    root->addSubview(white);

    auto dark = std::make_shared<KVGlossyLabel>(ui::Rect(10, 150, 300, 50));
    dark->setColorWithRedGreenBlueAlpha(0.1f, 0.3f, 0.6f, 1);
    dark->setText("01:02:05");
    dark->setFont(ui::Font::bold(40));
    dark->setTextAlignment(ui::TextAlignment::Center);
    dark->setBackgroundColor(ui::Color::white(0.85f));
    root->addSubview(dark);

    auto reflected = std::make_shared<KVReflectedGlossyLabelView>(ui::Rect(10, 210, 300, 70), true);
    reflected->label()->setText("3");
    root->addSubview(reflected);

    const std::string png = pixels::picturePath("labels");
    ASSERT_TRUE(ui::qt::renderToPng(*root, png, 2));
    QImage image(QString::fromStdString(png));
    // The tile's resting background, its title right of the icon.
    EXPECT_TRUE(near(atPoint(image, 45, 34), QColor(90, 90, 90), 6));
    EXPECT_TRUE(near(atPoint(image, 60, 44), QColor(240, 200, 40), 12));
    // Below the band the white label is white again; in the band (57 %) a darker tone.
    int band = 0, bright = 0;
    for (int x = 40; x < 280; ++x) {
        QColor c = atPoint(image, x, 90 + 0.6f * 60);
        if (near(c, QColor(235, 235, 224), 8)) ++band;
        if (near(atPoint(image, x, 90 + 0.45f * 60), Qt::white, 3)) ++bright;
    }
    EXPECT_GT(band, 5);
    EXPECT_GT(bright, 5);
    // The reflection below its label: some light pixels under the view's bottom edge.
    int mirrored = 0;
    for (int y = 282; y < 312; ++y)
        for (int x = 140; x < 180; ++x)
            if (atPoint(image, x, y).lightness() > 70) ++mirrored;
    EXPECT_GT(mirrored, 20);
}

TEST_F(ElementPictures, LayoutAndStatusViews) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 400));
    root->setBackgroundColor(ui::Color::white());

    auto grid = std::make_shared<KVGradientView>(ui::Rect(0, 0, 320, 100));
    grid->setUpForDataGridView();
    root->addSubview(grid);
    auto history = std::make_shared<KVGradientView>(ui::Rect(0, 100, 320, 40));
    history->setUpForHistoryView();
    root->addSubview(history);

    auto aligned = std::make_shared<KVAlignedContentView>(ui::Rect(0, 100, 320, 40), ui::Image::named("icon.png"),
                                                          "Speed", 1);
    aligned->setText("Average speed");
    root->addSubview(aligned);

    auto options = std::make_shared<VisualOptionView>(ui::Rect(20, 150, 280, 50));
    options->setNormalOptionImagesAndSelectedOptionImages({"option0.png", "option1.png", "option2.png"},
                                                          {"option0_on.png", "option1_on.png", "option2_on.png"});
    options->setSelectedIndex(1);
    root->addSubview(options);

    auto filled = std::make_shared<KVFilledImageView>(ui::Rect(20, 210, 40, 40));
    filled->setImage(ui::Image::named("shape.png"));
    filled->setFillColor(ui::Color::rgb255(200, 30, 30));
    filled->setBackgroundColor(ui::Color::clear());
    filled->setOpaque(false);
    root->addSubview(filled);

    auto gps = std::make_shared<GPSSignalView>(ui::Rect(80, 220, 20, 20));
    gps->updateToAccuracy(12);
    root->addSubview(gps);

    auto slider = std::make_shared<KVURangeSlider>(ui::Rect(0, 260, 320, 60));
    slider->setMinimumValue(0);
    slider->setMaximumValue(10);
    slider->setSelectedMinimumValue(2);
    slider->setSelectedMaximumValue(7);
    root->addSubview(slider);

    auto arrow = std::make_shared<KVBubbleChooserArrowView>(ui::Rect(140, 340, 40, 15));
    arrow->setFillColor(ui::Color::rgb255(60, 60, 60));
    root->addSubview(arrow);

    root->layoutIfNeeded();
    const std::string png = pixels::picturePath("views");
    ASSERT_TRUE(ui::qt::renderToPng(*root, png, 2));
    QImage image(QString::fromStdString(png));
    // The grid preset: (153, 10, 9) at the top, (189, 5, 16) in the middle, (130, 13, 5) at the foot.
    EXPECT_TRUE(near(atPoint(image, 160, 0.5f), QColor(153, 10, 9), 6));
    EXPECT_TRUE(near(atPoint(image, 160, 50), QColor(189, 5, 16), 6));
    EXPECT_TRUE(near(atPoint(image, 160, 99.5f), QColor(130, 13, 5), 6));
    // The selected option shows its selected picture; the others their normal one.
    EXPECT_TRUE(near(atPoint(image, 160, 175), QColor(30, 120, 230), 10));
    EXPECT_TRUE(near(atPoint(image, 66, 175), QColor(150, 150, 150), 10));
    // The filled shape is red inside the triangle and leaves the white around it.
    EXPECT_TRUE(near(atPoint(image, 40, 240), QColor(200, 30, 30), 10));
    EXPECT_TRUE(near(atPoint(image, 22, 212), Qt::white, 3));
    // A good position shows green.
    EXPECT_TRUE(near(atPoint(image, 90, 230), Qt::green, 10));
    // The highlight runs between the thumbs: blue between them, grey outside.
    EXPECT_TRUE(near(atPoint(image, 160, 290), QColor(30, 120, 230), 10));
    EXPECT_TRUE(near(atPoint(image, 20, 290), QColor(180, 180, 180), 10));
    // The arrow's tip points down in the middle.
    EXPECT_TRUE(near(atPoint(image, 160, 350), QColor(60, 60, 60), 10));
    EXPECT_TRUE(near(atPoint(image, 145, 352), Qt::white, 3));
}

}  // namespace

TEST_F(ElementPictures, AutoPauseOverlay) {
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::rgb255(200, 220, 200));
    window->makeKeyAndVisible();
    KVAutoPauseOverlayViewPresenter presenter;
    presenter.showOverlay("Pause Detected", "Tap to Resume", nullptr, [] {});
    platform::MainLoop::main().advance(1.0);  // faded in

    const std::string png = pixels::picturePath("auto-pause-overlay");
    ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
    QImage image(QString::fromStdString(png));
    // The box: 220 x 100 centred at (160, 336), black at 0.7 over the light window.
    const QColor box(60, 66, 60);
    EXPECT_TRUE(near(atPoint(image, 55, 290), box, 8));
    EXPECT_TRUE(near(atPoint(image, 160, 384), box, 8));
    EXPECT_TRUE(near(atPoint(image, 45, 336), QColor(200, 220, 200), 6));  // left of the box
    // White letters above the middle (the title) and below it (the message), none across it.
    auto whiteIn = [&](float top, float bottom) {
        int n = 0;
        for (float y = top; y < bottom; y += 0.5f)
            for (float x = 60; x < 260; x += 0.5f) n += atPoint(image, x, y).lightness() > 230;
        return n;
    };
    EXPECT_GT(whiteIn(296, 336), 50);
    EXPECT_GT(whiteIn(344, 380), 50);
    EXPECT_EQ(whiteIn(336.5f, 343.5f), 0);
    presenter.hideOverlay();
    platform::MainLoop::main().advance(1.0);
}

// The rating prompt as the rider sees it: "Rate 5 Stars!" first, the decline "No, Thanks" as the
// cancel button after it, both titles whole.
TEST_F(ElementPictures, RatingPrompt) {
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::rgb255(200, 220, 200));
    window->makeKeyAndVisible();
    KVAlertView::setPresenter(std::make_shared<KVAlertViewPresenter>());
    KVRateViewPresenter rating("Rate Fennowlark", "If you enjoy using Fennowlark, consider rating us 5 stars in the App Store. ",
                               "No, Thanks", std::nullopt, "Rate 5 Stars!");
    rating.presentRateView();
    auto prompt = ui::AlertView::topAlert();
    ASSERT_NE(prompt, nullptr);
    platform::MainLoop::main().advance(ui::AlertView::kMoveDuration);  // faded in
    window->layoutIfNeeded();
    const std::string png = pixels::picturePath("rating-prompt");
    ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
    ASSERT_FALSE(QImage(QString::fromStdString(png)).isNull());
    ui::Button& decline = *prompt->buttonView(0);
    ui::Button& rate = *prompt->buttonView(1);
    EXPECT_EQ(decline.currentTitle(), "No, Thanks");
    EXPECT_EQ(rate.currentTitle(), "Rate 5 Stars!");
    if (decline.frame().y() == rate.frame().y()) EXPECT_LT(decline.frame().x(), rate.frame().x());
    else EXPECT_GT(decline.frame().y(), rate.frame().y());
    for (ui::Button* b : {&decline, &rate}) {
        b->layoutIfNeeded();
        EXPECT_GE(b->titleLabel().frame().width(),
                  ui::TextMeasurer::current().width(b->currentTitle(), b->titleLabel().font()))
            << b->currentTitle();
    }
    prompt->dismissWithClickedButtonIndex(0, false);
    KVAlertView::setPresenter(nullptr);
}

// The reason a setting was not saved names a file deep in a long data folder: in the fonts the
// window paints, its path breaks only after a '/', and the message is as tall as its lines.
TEST_F(ElementPictures, ALongPathInAnAlertBreaksAfterASlash) {
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::white());
    window->makeKeyAndVisible();
    const std::string message =
        "Cannot create /media/rider/USB-STICK/rides/fennowlark-data/Library/Preferences/UserDefaults.json: "
        "Read-only file system";
    auto alert = ui::AlertView::make("The setting could not be saved", message, {}, "OK");
    alert->show();
    platform::MainLoop::main().advance(ui::AlertView::kMoveDuration);  // faded in
    window->layoutIfNeeded();
    const std::string png = pixels::picturePath("alert-long-path");
    ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
    ASSERT_FALSE(QImage(QString::fromStdString(png)).isNull());
    const ui::Label& label = alert->messageLabel();
    const std::vector<std::string> lines = label.displayLines();
    // Each line is the message's next words; one that ends inside a word ends after a '/'.
    std::size_t at = 0;
    int afterSlash = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(message.compare(at, lines[i].size(), lines[i]), 0) << lines[i];
        at += lines[i].size();
        if (i + 1 < lines.size()) {
            EXPECT_TRUE(message[at] == ' ' || lines[i].back() == '/') << "broken inside a word: " << lines[i];
            afterSlash += lines[i].back() == '/';
        }
        while (at < message.size() && message[at] == ' ') ++at;
    }
    EXPECT_EQ(at, message.size());
    EXPECT_GE(afterSlash, 2) << "the path fits too few lines to tell";
    EXPECT_EQ(label.frame().height(),
              std::ceil(ui::TextMeasurer::current().lineHeight(label.font()) * float(lines.size())));
    alert->dismissWithClickedButtonIndex(0, false);
}

// An alert hides what lies behind it: over white words on black and over black words on white,
// every pixel of its body and its buttons is the same.
TEST_F(ElementPictures, AnAlertIsOpaque) {
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto words = std::make_shared<ui::Label>(window->bounds());
    words->setNumberOfLines(0);
    words->setFont(ui::Font::bold(30));
    std::string text;
    for (int i = 0; i < 60; ++i) text += "behind ";
    words->setText(text);
    window->addSubview(words);
    auto alert = ui::AlertView::make("Warning GPS not available", "You can continue without GPS.", {}, "Cancel", {"Continue"});
    alert->show();
    platform::MainLoop::main().advance(ui::AlertView::kMoveDuration);  // faded in
    const ui::View& panel = *alert->buttonView(0)->superview();
    QImage shots[2];
    for (int i = 0; i < 2; ++i) {
        const ui::Color ground = i == 0 ? ui::Color::black() : ui::Color::white();
        window->setBackgroundColor(ground);
        words->setBackgroundColor(ground);
        words->setTextColor(i == 0 ? ui::Color::white() : ui::Color::black());
        window->layoutIfNeeded();
        const std::string png = pixels::picturePath(i == 0 ? "alert-over-dark" : "alert-over-light");
        ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
        shots[i] = QImage(QString::fromStdString(png));
        ASSERT_FALSE(shots[i].isNull());
    }
    // Inside the rounded border, buttons included.
    const ui::Rect body = panel.convertRectTo(panel.bounds(), nullptr).insetBy(12, 12);
    int differing = 0;
    for (int y = int(body.y() * 2); y < int(body.maxY() * 2); ++y)
        for (int x = int(body.x() * 2); x < int(body.maxX() * 2); ++x) differing += shots[0].pixel(x, y) != shots[1].pixel(x, y);
    EXPECT_EQ(differing, 0);
    alert->dismissWithClickedButtonIndex(0, false);
}
