/*
 * Gathers helpers for ride rules, texts, links, mail and ages, which keep nothing between calls,
 * and a loading overlay, which does. Most links are layered: one function writes the campaign
 * parameters and the others put an address in front of it. The overlay lives in a process-wide
 * slot: showLoading fills the slot if needed and attaches the view, hideActivityIndicator detaches
 * it but leaves it there for the next showing, and showLoadingFor empties the slot first to get a
 * fresh view. The slot has no lock, so its functions belong on one thread.
 */
#include "app/tools/Tools.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/promo/PromoLinks.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVSession.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/MainLoop.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ActivityOverlayView.h"
#include "ui/ViewController.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

// Product constants of the links (the implementer's values, shared with the promotion views).
constexpr char kPortal[] = "http://www.fennowlark.com";
// Used both as a path segment of the store and rating links and as the stem of systemAppName,
// which the links send as utm_source. Changing it changes both.
constexpr char kPathWord[] = "fennowlark";
constexpr char kAppStoreId[] = "571948362";
constexpr char kHumanAppName[] = "Fennowlark PRO";

std::shared_ptr<ui::View>& loadingOverlay() {
    // The pointer is never deleted, so the view's destructor does not run during exit.
    static auto* overlay = new std::shared_ptr<ui::View>;  // kept past exit, as views are
    return *overlay;
}

}  // namespace

bool Tools::isValidSession(const std::shared_ptr<KVSession>& session) {
    if (!session) return false;
    // Either measure is enough: 400 m ridden in 360000 ms is valid, and so is 1000 m in one
    // minute.
    return session->distanceInMeter() >= 1000.0f || session->durationInMilliseconds() > 299999;
}

bool Tools::couldShowRateMeDialogAfterSession(const std::shared_ptr<KVSession>& session) {
    if (!isValidSession(session)) return false;
    auto framework = KVFramework::sharedKVFramework();
    auto settings = framework ? framework->settings() : nullptr;
    // A missing framework or missing settings counts as a refusal.
    return settings && settings->showRateDialog();
}

std::string Tools::stringForHeadingWithDegree(int heading, bool withDegree) {
    static const char* const kKeys[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    static const char* const kComments[] = {"N compass heading",  "NE compass heading", "E compass heading",
                                            "SE compass heading", "S compass heading",  "SW compass heading",
                                            "W compass heading",  "NW compass heading"};
    // Adding 22 centres each 45-degree sector on its compass point. 338 gives 360, wraps to 0 and
    // is N; 22 gives 44, still N; 23 gives 45, sector 1, NE.
    int sector = ((heading + 22) % 360) / 45;  // C++ keeps the dividend's sign and truncates, as asked
    // The range check keeps a negative sector from indexing the lists: -100 gives -78, sector -1
    // and an empty text.
    std::string text = sector >= 0 && sector < 8 ? KVLocalizedString(kKeys[sector], kComments[sector]) : "";
    if (!withDegree) return text;
    // The two bytes are the degree sign in UTF-8. The number is the heading as passed, not
    // wrapped: 90 gives "90° E", while 450 gives "450° E".
    return std::to_string(heading) + "\xC2\xB0 " + text;
}

std::string Tools::fullDigitalStringForTimeInSeconds(float seconds) {
    // Rounding comes before the split into fields, so a carry reaches the minutes: 59.6 becomes 60
    // and shows as "00:01:00", not as 60 seconds.
    long long s = std::llround(double(seconds));
    char buf[64];
    // The ride's duration is shown anew every second: digits by hand, not through printf.
    if (s >= 0 && s < 100 * 3600) {
        const int h = static_cast<int>(s / 3600), m = static_cast<int>(s / 60 % 60), sec = static_cast<int>(s % 60);
        const char text[8] = {char('0' + h / 10), char('0' + h % 10), ':', char('0' + m / 10),
                              char('0' + m % 10), ':', char('0' + sec / 10), char('0' + sec % 10)};
        // The array has no terminating zero, so the length must be given.
        return std::string(text, sizeof text);
    }
    // Reached by negative times and by 100 hours or more, where the hours field widens: 360000
    // gives "100:00:00".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return buf;
}

std::string Tools::stringForCompetitionType(int type) {
    switch (type) {
    case 1: return KVLocalizedString("Fastest Time", "Fastest Time Competition");
    case 2: return KVLocalizedString("Longest Distance", "Longest Distance Competition");
    case 3: return KVLocalizedString("Most Elevation Gain", "Most Elevation Gain Competition");
    default: return KVLocalizedString("Unknown Competition Type", "Unknown Competition Type");
    }
}

ui::Image Tools::getImageForRank(int rank) {
    switch (rank) {
    case 1: return ui::Image::named("gold.png");
    case 2: return ui::Image::named("silver.png");
    case 3: return ui::Image::named("bronze.png");
    default: return {};
    }
}

std::string Tools::appStoreId() { return kAppStoreId; }
std::string Tools::humanAppName() { return kHumanAppName; }
std::string Tools::systemAppName() { return std::string(kPathWord) + "_pro"; }

std::string Tools::bundleDisplayName() {
    return platform::Bundle::main().infoValue("CFBundleDisplayName").toString();
}

std::string Tools::appStoreURLString() { return std::string(kPortal) + "/apps/iphone/" + kPathWord + "/pro"; }

std::string Tools::rateAppURLString() {
    // Writes its own parameters because this link carries no utm_content, which the shared
    // function always adds.
    return std::string(kPortal) + "/apps/rate/iphone/" + kPathWord + "/pro?utm_source=" + systemAppName() +
           "&utm_medium=iphone&utm_campaign=rate";
}

std::string Tools::parameterStringWithUTMSourceMediumCampaignContent(const std::string& source,
                                                                     const std::string& medium,
                                                                     const std::string& campaign,
                                                                     const std::string& content) {
    // Begins with "?", so the address in front must not have a query yet. The values are joined as
    // given, without percent-encoding, so callers pass text that already fits a URL.
    return "?utm_source=" + source + "&utm_medium=" + medium + "&utm_campaign=" + campaign + "&utm_content=" + content;
}

std::string Tools::UTMstringForUrlStringUTMCampaignAndUTMContent(const std::string& url, const std::string& campaign,
                                                                 const std::string& content) {
    return url + parameterStringWithUTMSourceMediumCampaignContent(systemAppName(), "iphone", campaign, content);
}

std::string Tools::downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent(const std::string& suffix,
                                                                          const std::string& campaign,
                                                                          const std::string& content) {
    return UTMstringForUrlStringUTMCampaignAndUTMContent(std::string(kPortal) + "/apps/iphone/" + suffix, campaign,
                                                         content);
}

std::string Tools::shopUrlWithUTMContent(const std::string& content) {
    // The locale has to follow the parameters, since they open the query and it continues with
    // "&".
    return std::string(kPortal) + "/shop" +
           parameterStringWithUTMSourceMediumCampaignContent(systemAppName(), "iphone", "shop", content) +
           "&locale=" + platform::Locale::current().languageCode();
}

void Tools::showLoading() {
    ui::Window* window = ui::Window::keyWindow();
    auto& overlay = loadingOverlay();
    // Built once and then reused, so the label keeps the language it was built with. The spinner's
    // centre x of 80 is half the view's width of 160, and the label leaves 5 points at each side.
    if (!overlay) {
        overlay = std::make_shared<ui::View>(ui::Rect{80, 160, 160, 120});
        overlay->setBackgroundColor(ui::Color::black().withAlpha(0.7f));
        overlay->setCornerRadius(10);
        auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
        spinner->setCenter({80, 45});
        spinner->startAnimating();
        overlay->addSubview(spinner);
        auto label = std::make_shared<ui::Label>(ui::Rect{5, 80, 150, 24});
        label->setBackgroundColor(std::nullopt);
        label->setTextColor(ui::Color::white());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText(KVLocalizedString("Loading ...", "Loading ..."));
        overlay->addSubview(label);
    }
    // Without a key window the view is still built and kept, but not attached. The centre is set
    // at each showing because the window or its size may differ from last time.
    if (window) {
        ui::Rect b = window->bounds();
        overlay->setCenter({b.midX(), b.midY()});
        window->addOverlay(overlay);
    }
}

void Tools::showLoadingFor(ui::ViewController& screen) {
    // A view of its own, so that another screen leaving takes none shown for this one.
    hideActivityIndicator();
    // The hiding before this must come first, as it finds the view through the slot; once the slot
    // is empty, an attached overlay could no longer be removed from here.
    loadingOverlay().reset();
    showLoading();
    // The slot is filled at this point even if there was no key window, since showLoading builds
    // the view before it looks at the window.
    screen.tieView(loadingOverlay());
}

void Tools::hideActivityIndicator() {
    auto& overlay = loadingOverlay();
    if (!overlay) return;
    // An overlay in a window is taken off through that window; the other branch covers a view that
    // is in none. Either way the slot keeps it.
    if (auto* w = overlay->window()) w->removeOverlay(overlay.get());
    else overlay->removeFromSuperview();
}

void Tools::hideActivityIndicatorWithError(const std::string& reason) {
    hideActivityIndicator();
    // The error view does not go into the slot, so isShowingLoading is false while it is up.
    // Without a key window the reason is not shown.
    if (ui::Window* window = ui::Window::keyWindow()) window->addOverlay(ui::ActivityOverlayView::showError(*window, reason));
}

// A filled slot alone proves nothing, because a hidden overlay stays there; having a superview is
// what tells that it is attached.
bool Tools::isShowingLoading() { return loadingOverlay() && loadingOverlay()->superview() != nullptr; }

std::shared_ptr<ui::MailComposeViewController> Tools::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegate(
    const std::optional<std::string>& recipient, const std::optional<std::string>& subject,
    const std::optional<std::string>& body, ui::ViewController* viewController,
    std::weak_ptr<ui::MailComposeDelegate> delegate) {
    return KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegate(
        recipient, subject, body, viewController, std::move(delegate));
}

std::shared_ptr<ui::MailComposeViewController>
Tools::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
    const std::optional<std::string>& recipient, const std::optional<std::string>& subject,
    const std::optional<std::string>& body, ui::ViewController* viewController,
    std::weak_ptr<ui::MailComposeDelegate> delegate,
    const std::optional<std::vector<std::shared_ptr<MailAttachment>>>& attachments) {
    return KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
        recipient, subject, body, viewController, std::move(delegate), attachments);
}

float Tools::screenHeight() { return ui::Screen::main().bounds().height(); }

// An exact match, unlike UIDeviceUtils::isIPhone5, which takes any height above 480: a height of
// 667 is false here and true there.
bool Tools::isIphone5() { return screenHeight() == 568; }

ui::Rect Tools::movedRectangleByAddingPointsOnXAxisAndPointsOnYAxisToRectangle(float dx, float dy, const ui::Rect& r) {
    return r.offsetBy(dx, dy);
}

int Tools::ageFromBirthdayOn(double birthday, double today) {
    auto local = [](double t) {
        // Floor, not a plain cast, so that times before 1970 go to the earlier second: -0.5
        // becomes -1, where a cast would give 0 and could cross into the next day.
        std::time_t tt = std::time_t(std::floor(t));
        std::tm tm{};
        localtime_r(&tt, &tm);
        return tm;
    };
    std::tm now = local(today), born = local(birthday);
    int age = now.tm_year - born.tm_year;
    // The year difference is one too many until the birthday comes round: born on 20 June, on 19
    // June thirty years later, gives 30 - 1 = 29. A birthday in a later year gives a negative age.
    if (now.tm_mon < born.tm_mon || (now.tm_mon == born.tm_mon && now.tm_mday < born.tm_mday)) --age;
    return age;
}

// Today is read from the main loop's clock, and must be in seconds since 1970 like the birthday.
int Tools::ageFromBirthday(double birthday) { return ageFromBirthdayOn(birthday, platform::MainLoop::main().now()); }

std::string Tools::adIdForCurrentCountry() { return promo::adIdForCurrentCountry(); }
std::string Tools::richmediaAdIdForCurrentCountry() { return promo::richmediaAdIdForCurrentCountry(); }
