/*
 * Builds a fixed 320 x 460 screen in code and turns taps on its two app tiles into analytics
 * events and a download link. loadView creates the controls, viewDidLoad then fills in the
 * localized texts, and viewDidAppear slides the logo in. A control's tag ties a tile to its app:
 * appClicked uses it as an index into promotionTable. viewDidUnload drops the controls so that
 * loadView can build them afresh.
 */
#include "app/promo/CrossPromoViewController.h"

#include "app/promo/PromoAnalytics.h"
#include "app/promo/PromoLinks.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/Animation.h"
#include "ui/Application.h"

namespace {
constexpr float kMinimumHeadingFontSize = 12;  // points
}  // namespace

// The order of the rows matters: a tag set in loadView is a position here, so tag 1 is Trailfinch
// and tag 2 is Runwren. Moving a row means changing the tags too.
const std::vector<CrossPromoViewController::PromotedApp>& CrossPromoViewController::promotionTable() {
    static const std::vector<PromotedApp> table = {
        {"fennowlark/pro", "Fennowlark"},     {"trailfinch/pro", "Trailfinch"},
        {"runwren/pro", "Runwren"},           {"skatelark/pro", "Skatelark"},
        {"hikeowl/pro", "Hikeowl"},           {"swimtern/pro", "Swimtern"},
        {"walkpipit/pro", "Walkpipit"},       {"skiplover/pro", "Skiplover"},
    };
    return table;
}

void CrossPromoViewController::loadView() {
    // The layout of the screen's interface file.
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 460));
    root->setBackgroundColor(ui::Color::rgb255(40, 30, 25));
    // Starts just outside the left edge, spanning x from -200 to 0, so that viewDidAppear can
    // slide it in.
    logoImageView_ = std::make_shared<ui::ImageView>(ui::Rect(-200, 20, 200, 60));
    logoImageView_->setImage(ui::Image::named("crosspromo_logo.png"));
    advertiseLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 95, 300, 30));
    proAppsLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 125, 300, 24));
    for (auto* l : {advertiseLabel_.get(), proAppsLabel_.get()}) {
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setTextColor(ui::Color::white());
        l->setBackgroundColor(ui::Color::clear());
        // Headings name the product and differ by language: smaller rather than cut.
        l->setAdjustsFontSizeToFitWidth(true);
        l->setMinimumFontSize(kMinimumHeadingFontSize);
    }
    advertiseLabel_->setFont(ui::Font::bold(20));
    // Makes one tile with its left edge at x and stores the controls in the members passed by
    // reference. The app's name is set here because localizeUI doesn't touch it.
    auto app = [&](int tag, float x, const char* image, const char* name, std::shared_ptr<ui::Button>& imageButton,
                   std::shared_ptr<ui::Label>& label, std::shared_ptr<ui::Button>& download) {
        imageButton = ui::Button::make(ui::Button::Type::Custom, {x, 170, 114, 114});
        imageButton->setImage(ui::Image::named(image));
        imageButton->setTag(tag);
        label = std::make_shared<ui::Label>(ui::Rect(x - 10, 290, 134, 22));
        label->setText(name);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::white());
        label->setBackgroundColor(ui::Color::clear());
        download = ui::Button::make(ui::Button::Type::RoundedRect, {x, 320, 114, 37});
        download->setTag(tag);
        // Picture and download button share the tag and the handler, so a tap on either does the
        // same.
        for (auto* b : {imageButton.get(), download.get()})
            b->addTarget([this](ui::Control& c) { appClicked(c); }, ui::TouchUpInside);
        // Only the download buttons are collected, since localizeUI gives every entry the same
        // title.
        buttons_.push_back(download);
        root->addSubview(imageButton);
        root->addSubview(label);
        root->addSubview(download);
    };
    app(1, 30, "crosspromo_app1.png", "Trailfinch", proAppButton1_, proAppLabel1_, proAppDownloadButton1_);
    app(2, 176, "crosspromo_app2.png", "Runwren", proAppButton2_, proAppLabel2_, proAppDownloadButton2_);
    doneButton_ = ui::Button::make(ui::Button::Type::RoundedRect, {110, 400, 100, 37});
    doneButton_->setTitle(KVLocalizedString("Done", "Done"));
    doneButton_->addTarget([this](ui::Control&) { done(); }, ui::TouchUpInside);
    root->addSubview(logoImageView_);
    root->addSubview(advertiseLabel_);
    root->addSubview(proAppsLabel_);
    root->addSubview(doneButton_);
    setView(root);
}

void CrossPromoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    localizeUI();
}

// Needs the controls from loadView, as the labels are used without a null check.
void CrossPromoViewController::localizeUI() {
    advertiseLabel_->setText(KVLocalizedString("The Fennowlark app family", "Cross promotion heading"));
    proAppsLabel_->setText(KVLocalizedString("Get our premium apps now.", "Get our premium apps now."));
    const std::string download = KVLocalizedString("Download", "Download");
    for (const auto& b : buttons_) b->setTitle(download, ui::StateNormal);
}

void CrossPromoViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    const ui::Point target{view()->center().x, logoImageView_->center().y};
    // Held weakly so that the animation block doesn't itself keep the logo alive.
    std::weak_ptr<ui::View> logo = logoImageView_;
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    ui::Animation::animate(0.7, 0, options, [logo, target] {
        if (auto l = logo.lock()) l->setCenter(target);
    });
    promo::logEvent("CrossPromo.Opened");
}

// Valid tags are 0 to 7. A tag outside the table logs nothing and still opens the link, with an
// empty suffix.
void CrossPromoViewController::appClicked(ui::Control& sender) {
    const int tag = sender.tag();
    std::string suffix;
    const auto& table = promotionTable();
    if (tag >= 0 && tag < static_cast<int>(table.size())) {
        const PromotedApp& app = table[static_cast<std::size_t>(tag)];
        suffix = app.storePathSuffix;
        // Two events per tap: one with the app in its name, such as CrossPromo.Trailfinch.Clicked
        // for tag 1, and a common one with the app as a parameter.
        promo::logEvent(std::string("CrossPromo.") + app.key + ".Clicked");
        promo::logEvent("CrossPromo.Clicked", {{"App", app.key}});
    }
    ui::Application::shared().openURL(
        promo::downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent(suffix, "cross_promo_v1", "cross_promo_page"));
}

void CrossPromoViewController::done() { dismissViewController(true); }

void CrossPromoViewController::viewDidUnload() {
    doneButton_.reset();
    logoImageView_.reset();
    advertiseLabel_.reset();
    proAppsLabel_.reset();
    proAppButton1_.reset();
    proAppLabel1_.reset();
    proAppDownloadButton1_.reset();
    proAppButton2_.reset();
    proAppLabel2_.reset();
    proAppDownloadButton2_.reset();
    // loadView appends to this list, so without clearing it a second load would leave the old
    // buttons in front of the new ones.
    buttons_.clear();
}
