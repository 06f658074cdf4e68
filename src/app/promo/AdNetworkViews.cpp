/*
 * Each view draws its placeholder when built, records a request with the ad service, fixes the
 * outcome at that moment and delivers it later through answerLater. The first and third networks
 * answer by calling their delegate, the second by posting a notification with the view as its
 * object. The first asks on its first resume, the second inside its factory functions, the third
 * on each load. Cancelling, stopping or releasing a view before the delay ends silences the
 * pending answer.
 */
#include "app/promo/AdNetworkViews.h"

#include <cstdio>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/Label.h"

using platform::ads::AdRequest;
using platform::ads::AdService;
using platform::ads::Network;
using platform::ads::Outcome;

namespace {

// The flexible mask keeps the label covering the view when its frame changes after construction.
void showPlaceholder(ui::View& v, const char* network) {
    v.setBackgroundColor(ui::Color::rgb255(200, 200, 200));
    auto label = std::make_shared<ui::Label>(v.bounds());
    label->setText(std::string("Ad (") + network + ")");
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::darkGray());
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::system(12));
    label->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    v.addSubview(label);
}

// Runs fn on the main loop after the service's delay, if the view still exists.
void answerLater(ui::View& v, std::function<void(ui::View&)> fn) {
    // A shared_ptr must already own the view: called from a constructor, the weak pointer would be
    // empty and the answer would never arrive. Holding it weakly lets a view dropped during the
    // delay go away, and its answer with it.
    std::weak_ptr<ui::View> weak = v.weak_from_this();
    platform::MainLoop::main().callAfter(AdService::shared().answerDelay(), [weak, fn] {
        if (auto s = weak.lock()) fn(*s);
    });
}

// Formats with six significant digits at most, so 48.208176 becomes "48.2082" and 0.25 stays
// "0.25".
std::string text(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

// ---- first network ----

FirstNetworkBannerView::FirstNetworkBannerView(const ui::Rect& frame) : ui::View(frame) { showPlaceholder(*this, "1"); }

void FirstNetworkBannerView::resumeAutoRefresh() {
    refreshing_ = true;
    // Only the first resume sends a request. A later one, for example after pauseAutoRefresh, just
    // sets the refreshing flag again.
    if (requested_) return;
    requested_ = true;
    AdRequest r{Network::First, "banner", AdService::shared().firstNetworkApplicationId(), frame().width(),
                frame().height(), {}};
    // The delegate is questioned here and not again, so it must be set before the first resume for
    // these two parameters to be in the request.
    if (delegate_) {
        r.parameters["subAllocation.-750"] = delegate_->firstNetworkShouldHandleSubAllocationRequest(-750) ? "1" : "0";
        r.parameters["publisherKey"] = delegate_->firstNetworkPublisherKeyForSubAllocationRequest();
    }
    AdService::shared().record(r);
    // A network that has not been started answers with a failure even when the scripted outcome is
    // an ad.
    const bool ad = AdService::shared().firstNetworkStarted() &&
                    AdService::shared().outcome(Network::First, "banner") == Outcome::Ad;
    answerLater(*this, [ad](ui::View& v) {
        auto& banner = static_cast<FirstNetworkBannerView&>(v);
        if (banner.cancelled_ || !banner.delegate_) return;
        // Set before the callback, so that a delegate asking isLoaded() inside it sees the new
        // state. Without a delegate the flag stays false.
        banner.loaded_ = ad;
        if (ad) banner.delegate_->firstNetworkBannerDidFinishLoading(banner);
        else banner.delegate_->firstNetworkBannerDidFailToLoad(banner);
    });
}

// There is no way back: a cancelled view ignores its pending answer, and resuming does not clear
// the flag.
void FirstNetworkBannerView::cancelAd() {
    cancelled_ = true;
    refreshing_ = false;
}

// ---- second network ----

SecondNetworkView::SecondNetworkView(Kind kind, const ui::Rect& frame) : ui::View(frame), kind_(kind) {
    showPlaceholder(*this, "2");
}

std::shared_ptr<SecondNetworkView> SecondNetworkView::bannerWithDelegate(SecondNetworkDelegate* d, int adClass,
                                                                         int refreshSeconds) {
    auto v = std::make_shared<SecondNetworkView>(Kind::Banner, ui::Rect(0, 0, 320, 53));
    // The delegate goes in before request(), which reads the application id and the audience
    // values from it. The constructor cannot do this itself, since the delayed answer needs a view
    // that is already shared.
    v->delegate_ = d;
    v->request({{"adClass", std::to_string(adClass)}, {"refreshSeconds", std::to_string(refreshSeconds)}});
    return v;
}

std::shared_ptr<SecondNetworkView> SecondNetworkView::preloaderWithDelegate(SecondNetworkDelegate* d,
                                                                            bool closeButton, int closeAfterSeconds) {
    auto v = std::make_shared<SecondNetworkView>(Kind::Preloader, ui::Rect(0, 0, 320, 480));
    v->delegate_ = d;
    v->request({{"closeButton", closeButton ? "1" : "0"}, {"closeAfterSeconds", std::to_string(closeAfterSeconds)}});
    return v;
}

std::shared_ptr<SecondNetworkView> SecondNetworkView::richMediaWithDelegate(SecondNetworkDelegate* d) {
    auto v = std::make_shared<SecondNetworkView>(Kind::RichMedia, ui::Rect(0, 0, 320, 480));
    v->delegate_ = d;
    v->request({});
    return v;
}

void SecondNetworkView::request(const std::map<std::string, std::string>& extra) {
    // Indexed by the Kind enum's value, so the order must match its declaration: RichMedia is 2
    // and gives "richmedia". The same word selects the scripted outcome below.
    static const char* kinds[] = {"banner", "preloader", "richmedia"};
    const std::string kind = kinds[static_cast<int>(kind_)];
    AdRequest r{Network::Second, kind, "", frame().width(), frame().height(), extra};
    if (delegate_) {
        // What the network learns by asking its delegate.
        r.unitId = delegate_->secondNetworkApplicationId();
        auto [lat, lon] = delegate_->secondNetworkLocation();
        r.parameters["mraidDisabled"] = delegate_->secondNetworkMraidDisabled() ? "1" : "0";
        r.parameters["latitude"] = text(static_cast<float>(lat));
        r.parameters["longitude"] = text(static_cast<float>(lon));
        r.parameters["age"] = delegate_->secondNetworkAge();
        r.parameters["gender"] = delegate_->secondNetworkGender();
        r.parameters["downloadTracker"] = delegate_->secondNetworkDownloadTrackerEnabled() ? "1" : "0";
        // The optional answers add a parameter only when the delegate gives one; false still
        // counts as an answer and is sent as "0".
        if (auto debug = delegate_->secondNetworkDebugOutput()) r.parameters["debug"] = *debug ? "1" : "0";
        if (auto duration = delegate_->secondNetworkBannerAnimationDuration())
            r.parameters["animationDuration"] = text(*duration);
        if (auto type = delegate_->secondNetworkBannerAnimationType())
            r.parameters["animationType"] = std::to_string(*type);
    }
    AdService::shared().record(r);
    const bool ad = AdService::shared().outcome(Network::Second, kind) == Outcome::Ad;
    answerLater(*this, [ad](ui::View& v) {
        auto& self = static_cast<SecondNetworkView&>(v);
        // The answer needs no delegate, only a view that has not been stopped.
        if (self.stopped_) return;
        platform::NotificationCenter::defaultCenter().post(
            ad ? platform::ads::kSecondNetworkAdLoaded : platform::ads::kSecondNetworkAdLoadFailed, &self);
    });
}

void SecondNetworkView::userClose() {
    platform::NotificationCenter::defaultCenter().post(platform::ads::kSecondNetworkAdHidden, this);
}

// ---- third network ----

ThirdNetworkView::ThirdNetworkView(std::string adUnitId, ThirdNetworkDelegate* delegate, ui::Size size,
                                   ui::Point position, bool richMedia)
    : ui::View(ui::Rect(position, size)), adUnitId_(std::move(adUnitId)), delegate_(delegate), richMedia_(richMedia) {
    showPlaceholder(*this, "3");
}

void ThirdNetworkView::load(const std::map<std::string, std::string>& targeting) {
    const std::string kind = richMedia_ ? "interstitial" : "banner";
    // Nothing guards against repetition, so loading twice records two requests and brings two
    // answers.
    AdService::shared().record({Network::Third, kind, adUnitId_, frame().width(), frame().height(), targeting});
    const bool ad = AdService::shared().outcome(Network::Third, kind) == Outcome::Ad;
    answerLater(*this, [ad](ui::View& v) {
        auto& self = static_cast<ThirdNetworkView&>(v);
        if (self.released_ || !self.delegate_) return;
        if (ad) self.delegate_->thirdNetworkViewDidInitialize(self);
        else self.delegate_->thirdNetworkViewDidFail(self, "no ad");
    });
}

void ThirdNetworkView::userClose() {
    // A released view reports nothing, just as its late load answers are dropped.
    if (delegate_ && !released_) delegate_->thirdNetworkViewDidHide(*this);
}
