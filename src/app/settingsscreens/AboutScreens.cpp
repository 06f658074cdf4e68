/*
 * Builds four small screens, each in two steps: loadView creates the views and wires the buttons,
 * then viewDidLoad fills in texts, pictures and pages, so it relies on the fields loadView has
 * set. The about page comes from the program's resources and the help page from the web. The
 * maker's screen pushes a web view for each of its buttons, while the sensor shop hands its
 * address to the application object. Most addresses and names are read from the configuration,
 * with built-in values behind them.
 */
#include "app/settingsscreens/AboutScreens.h"

#include <algorithm>
#include <cctype>

#include "app/tools/Tools.h"
#include "framework/common/KVHelper.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/Bundle.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "ui/Application.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/WebViewController.h"

namespace {
// Shared by the background of the maker's screen and the navigation bar above the pages it opens.
const ui::Color kAboutTint = ui::Color::rgb255(65, 46, 34);
constexpr float kShopButtonCapInset = 10;  // points on each side of the stretched picture

std::string upper(std::string s) {
    // The unsigned char parameter matters: toupper is undefined for negative values, which the
    // bytes of non-ASCII letters can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Puts the values into the "%@" marks from left to right. For "AMBREVOLD %@ %@ %@" with "RIDE",
// "VERSION" and "2.1" it gives "AMBREVOLD RIDE VERSION 2.1". Surplus values are dropped and
// surplus marks stay in the text.
std::string fill(std::string format, std::initializer_list<std::string> values) {
    std::size_t at = 0;
    for (const auto& v : values) {
        at = format.find("%@", at);
        if (at == std::string::npos) break;
        format.replace(at, 2, v);
        // Steps over the inserted text, so a "%@" inside a value is not taken for the next mark.
        at += v.size();
    }
    return format;
}

// The maker's web site, without a closing slash.
std::string portal() {
    // The callers append paths that begin with a slash, such as "/shop"; a slash left here would
    // be doubled.
    std::string url = platform::Config::shared().value("productHomepageUrl", "http://www.fennowlark.com");
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Without a bundle description (a build run from its folder) the configured product name and
// the program's own version stand in, so the line never reads "AMBREVOLD  VERSION ".
std::string displayName() {
    std::string name = Tools::bundleDisplayName();
    return name.empty() ? platform::Config::shared().value("productAppName") : name;
}

std::string bundleVersion() {
    std::string version = platform::Bundle::main().infoValue("CFBundleVersion").toString();
    return version.empty() ? KVHelper::appShortVersion() : version;
}

// Gives both panels the same heading style; text and line count are left to the caller.
std::shared_ptr<ui::Label> headline(ui::Rect frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::bold(14));
    label->setTextColor(ui::Color(0.35f, 0.35f, 0.35f, 1));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(std::nullopt);
    return label;
}
}  // namespace

// ---- about ----

void AboutViewController::loadView() {
    webView_ = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 416});
    webView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The web view sits in a plain root view so that the root can carry the background pattern
    // behind it.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    root->setAutoresizesSubviews(true);
    root->addSubview(webView_);
    setView(root);
}

void AboutViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const std::string resources = platform::Paths::resources();
    const auto html = platform::files::read(resources + "/about.html");
    // A page that cannot be read shows as empty. The closing slash of the base address is needed
    // for pictures and links relative to the page: without it the last folder name would count as
    // a file and be dropped.
    webView_->loadHTMLString(html.value_or(""), "file://" + resources + "/");
    webView_->setBackgroundColor(ui::Color::clear());
    // Needed together with the clear colour for the root's pattern to show through the page.
    webView_->setOpaque(false);
    view()->setBackgroundColor(ui::Color::withPattern(ui::Image::named("default_bg2.png")));
    setTitle(KVLocalizedString("About", "About"));
}

// ---- help ----

std::string HelpViewController::helpURL() {
    std::string base = platform::Config::shared().value("webPortalBaseUrl", "http://www.fennowlark.com/");
    // Here the base must end in a slash, the reverse of portal(). The empty test comes first
    // because back() on an empty string is undefined.
    if (base.empty() || base.back() != '/') base += '/';
    return KVHelper::processRemoteUrls(base + "in-app/{platform}/{app_key}/help");
}

void HelpViewController::loadView() {
    webView_ = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 416});
    setView(webView_);
}

void HelpViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    webView_->loadRequest(helpURL());
    setTitle(KVLocalizedString("Help", "Help"));
}

// ---- about the maker ----

std::string AboutBikeViewController::shopURL() {
    // The string from Tools follows the path directly and "&locale=" follows it, so the question
    // mark that opens the query has to come from that string.
    return portal() + "/shop" +
           Tools::parameterStringWithUTMSourceMediumCampaignContent(Tools::systemAppName(), "iphone", "shop", "settings") +
           "&locale=" + platform::Locale::current().languageCode();
}

void AboutBikeViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    root->setBackgroundColor(kAboutTint);
    topView_ = std::make_shared<ui::View>(ui::Rect{10, 14, 300, 196});
    bottomView_ = std::make_shared<ui::View>(ui::Rect{10, 224, 300, 60});
    // The list holds copies of the two pointers, which is enough here because both panels already
    // exist.
    for (auto& v : {topView_, bottomView_}) {
        v->setBackgroundColor(ui::Color::white());
        root->addSubview(v);
    }
    topHeadline_ = headline({10, 10, 280, 20});
    topView_->addSubview(topHeadline_);
    float y = 40;
    // Goes through the addresses of the fields, since each button is created in the loop and has
    // to be stored in its field. The tops come to 40, 90 and 140; the last button ends at 182,
    // inside the panel's height of 196.
    for (auto* slot : {&portalButton_, &shopButton_, &supportButton_}) {
        *slot = ui::Button::make(ui::Button::Type::RoundedRect, {15, y, 270, 42});
        (*slot)->titleLabel().setFont(ui::Font::bold(15));
        topView_->addSubview(*slot);
        y += 50;
    }
    // The callbacks hold a bare pointer to the screen. A shared one would close a circle of
    // screen, button and callback, and none of them would be freed.
    portalButton_->addTarget([this](ui::Control&) { openPortal(); }, ui::TouchUpInside);
    shopButton_->addTarget([this](ui::Control&) { openShop(); }, ui::TouchUpInside);
    supportButton_->addTarget([this](ui::Control&) { openSupport(); }, ui::TouchUpInside);
    bottomHeadline_ = headline({10, 10, 280, 40});
    bottomHeadline_->setNumberOfLines(2);
    bottomView_->addSubview(bottomHeadline_);
    setView(root);
}

void AboutBikeViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    topView_->setCornerRadius(kCornerRadius);
    bottomView_->setCornerRadius(kCornerRadius);
    localizeUI();
}

// Sets texts only, so it can be called again, but not before loadView has made the labels and
// buttons.
void AboutBikeViewController::localizeUI() {
    setTitle(KVLocalizedString("About", "About"));
    topHeadline_->setText(upper(KVLocalizedString("visit us online", "visit us online")));
    // The values go in by position, so a translation has to keep the order of name, the word for
    // version, and number. The number is not put in capitals.
    bottomHeadline_->setText(fill(KVLocalizedString("AMBREVOLD %@ %@ %@", "AMBREVOLD %@ %@ %@"),
                                  {upper(displayName()), upper(KVLocalizedString("version", "version")), bundleVersion()}));
    // The text shown and the address opened are separate configuration entries; changing one
    // leaves the other as it was.
    portalButton_->setTitle(fill(KVLocalizedString("Go to %@", "Go to %@"),
                                 {platform::Config::shared().value("productHomepageText", "www.fennowlark.com")}));
    shopButton_->setTitle(KVLocalizedString("Ambrevold Shop", "Ambrevold Shop"));
    supportButton_->setTitle(KVLocalizedString("Ambrevold Support", "Ambrevold Support"));
}

void AboutBikeViewController::push(const std::string& url) {
    auto web = std::make_shared<ui::WebViewController>();
    web->openURL(url);
    // Outside a navigation controller nothing is shown, and the new web view is dropped on return.
    if (auto* nav = navigationController()) {
        nav->navigationBar().setTintColor(kAboutTint);
        nav->pushViewController(web, true);
    }
}

void AboutBikeViewController::openPortal() { push(portal()); }
void AboutBikeViewController::openShop() { push(shopURL()); }
void AboutBikeViewController::openSupport() { push(portal() + "/support"); }

// ---- sensor shop ----

void SensorShopViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    backgroundImageView_ = std::make_shared<ui::ImageView>(root->bounds());
    backgroundImageView_->setImage(ui::Image::named("background_settings.png"));
    // Added first so that it lies behind the white panel.
    root->addSubview(backgroundImageView_);
    contentView_ = std::make_shared<ui::View>(ui::Rect{10, 20, 300, 170});
    contentView_->setBackgroundColor(ui::Color::white());
    root->addSubview(contentView_);
    shopLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 12, 270, 80});
    // Zero means no limit, so a long translation may wrap as far as the label's 80 points allow.
    shopLabel_->setNumberOfLines(0);
    shopLabel_->setTextAlignment(ui::TextAlignment::Center);
    shopLabel_->setFont(ui::Font::system(15));
    shopLabel_->setBackgroundColor(std::nullopt);
    contentView_->addSubview(shopLabel_);
    shopButton_ = ui::Button::make(ui::Button::Type::Custom, {25, 106, 250, 44});
    shopButton_->setTitleColor(ui::Color::white());
    shopButton_->addTarget([this](ui::Control&) { ambrevoldShopButtonClicked(); }, ui::TouchUpInside);
    contentView_->addSubview(shopButton_);
    setView(root);
}

void SensorShopViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("Ambrevold Shop");  // the shop's name, never translated
    contentView_->setCornerRadius(5);
    // The outer 10 points keep their shape while the middle stretches to the button's 250 by 44,
    // which saves the corners from distortion.
    shopButton_->setBackgroundImage(ui::Image::named("shop_button-blue").resizable(
        {kShopButtonCapInset, kShopButtonCapInset, kShopButtonCapInset, kShopButtonCapInset}));
    shopButton_->setTitle(KVLocalizedString("Ambrevold Shop", "Ambrevold Shop"));
    shopLabel_->setText(KVLocalizedString("All Ambrevold bike products are available at selected retailers or in the Ambrevold online shop!",
                                          "All Ambrevold bike products are available at selected retailers or in the Ambrevold online shop!"));
    // Replaces the picture set in loadView by the one for the taller screen.
    if (Tools::isIphone5()) backgroundImageView_->setImage(ui::Image::named("background_start-568h@2x"));
}

// Gives up this screen's hold on its views; the getters return null until loadView runs again.
void SensorShopViewController::viewDidUnload() {
    backgroundImageView_.reset();
    contentView_.reset();
    shopLabel_.reset();
    shopButton_.reset();
}

void SensorShopViewController::ambrevoldShopButtonClicked() {
    // Goes through the application object and pushes nothing here, unlike the shop button of the
    // maker's screen.
    ui::Application::shared().openURL(Tools::shopUrlWithUTMContent("settings"));
}
