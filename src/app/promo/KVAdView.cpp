/*
 * Fills a banner slot with a network ad and falls back to another network on failure. enableAds
 * unhides the slot and puts in the house banner; setActive asks the first choice network, and its
 * failure removes that view and leads to showPriority2AdView. The network pointers tell what the
 * slot is showing, and setActive relies on them to avoid a second request. Delegates and observers
 * hold a raw pointer to the slot, so the remove methods detach a view before letting go of it.
 */
#include "app/promo/KVAdView.h"

#include "app/promo/PromoLinks.h"
#include "platform/Config.h"
#include "ui/Application.h"

KVAdView::KVAdView() : KVAdView(ui::Rect(0, 0, 320, 53)) {}

KVAdView::KVAdView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(true);
    setHidden(true);  // nothing is shown until ads are enabled
}

// The observers go first, as their handlers use members that are about to be torn down; then
// refreshing is paused and each network view is detached.
KVAdView::~KVAdView() {
    secondNetworkObservers_ = platform::ObserverBag();
    setInactive();
    removeThirdNetworkAd();
    removeFirstNetworkAd();
    removeSecondNetworkAds();
    proAdView_.reset();
}

// Must run before setActive for the house banner to lie underneath, since a view added later goes
// on top. In the default slot the banner fills y 5 to 53.
void KVAdView::enableAds() {
    setHidden(false);
    const ui::Rect b = bounds();
    proAdView_ = ui::Button::make(ui::Button::Type::Custom, {b.x(), b.y() + 5, b.width(), 48});
    proAdView_->setImage(ui::Image::named("pro_banner_ad"));
    proAdView_->addTarget([this](ui::Control&) { onProAdClicked(); }, ui::TouchUpInside);
    addSubview(proAdView_);
}

void KVAdView::onProAdClicked() { ui::Application::shared().openURL(promo::appStoreURLString()); }

// Can be called repeatedly: a network is asked only while no network view exists, and otherwise
// the present one just resumes refreshing. The third network's view isn't paused or resumed here.
void KVAdView::setActive() {
    if (!thirdNetworkAdView_ && !adView_ && !secondNetworkView_) showPriority1AdView();
    if (adView_) adView_->resumeAutoRefresh();
    if (secondNetworkView_) secondNetworkView_->setIgnoresAutoRefresh(false);
}

void KVAdView::setInactive() {
    if (adView_) adView_->pauseAutoRefresh();
    if (secondNetworkView_) secondNetworkView_->setIgnoresAutoRefresh(true);
}

KVAdView::Provider KVAdView::chooseAdProviderForPriority1() {
    // The code is in lower case: de_CH gives "ch" and so the second network, en_GB gives "gb" and
    // so the third.
    const std::string region = promo::currentRegionCode();
    return region == "it" || region == "ch" ? Provider::Second : Provider::Third;
}

void KVAdView::showPriority1AdView() {
    if (chooseAdProviderForPriority1() == Provider::Second) showSecondNetworkAds();
    else showThirdNetworkAd();
}

void KVAdView::showPriority2AdView() {
    if (chooseAdProviderForPriority2() == Provider::First) showFirstNetworkAd();
}

void KVAdView::showThirdNetworkAd() {
    thirdNetworkAdView_ = std::make_shared<ThirdNetworkView>(promo::adIdForCurrentCountry(), this,
                                                             ThirdNetworkView::kPortraitBannerSize, ui::Point{0, 0}, false);
    thirdNetworkAdView_->load({{"device.model", "iPhone"}});
    addSubview(thirdNetworkAdView_);
    bringSubviewToFront(thirdNetworkAdView_.get());
}

void KVAdView::removeThirdNetworkAd() {
    if (!thirdNetworkAdView_) return;
    // Cleared before the rest so that nothing sent during removal comes back to this slot.
    thirdNetworkAdView_->setDelegate(nullptr);
    thirdNetworkAdView_->removeFromSuperview();
    thirdNetworkAdView_->release();
    thirdNetworkAdView_.reset();
}

// Observes any sender because the network view doesn't exist yet when this runs; the filter
// compares the sender when a notification arrives.
void KVAdView::registerSecondNetworkNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Only the slot's own network view counts: other slots get their own answers.
    auto mine = [this](const platform::Notification& n) {
        return secondNetworkView_ && n.sender == secondNetworkView_.get();
    };
    center.observe(secondNetworkObservers_, platform::ads::kSecondNetworkAdLoadFailed, nullptr,
                   [this, mine](const platform::Notification& n) {
                       if (mine(n)) secondNetworkAdFailedToLoad(n);
                   });
    center.observe(secondNetworkObservers_, platform::ads::kSecondNetworkShouldSuspend, nullptr,
                   [this, mine](const platform::Notification& n) {
                       if (mine(n)) secondNetworkViewSuspended_ = true;
                   });
    center.observe(secondNetworkObservers_, platform::ads::kSecondNetworkShouldResume, nullptr,
                   [this, mine](const platform::Notification& n) {
                       if (mine(n)) secondNetworkViewSuspended_ = false;
                   });
}

void KVAdView::showSecondNetworkAds() {
    registerSecondNetworkNotifications();
    secondNetworkView_ = SecondNetworkView::bannerWithDelegate(this, 0, 30);
    secondNetworkView_->setPosition({0, 0});
    addSubview(secondNetworkView_);
    bringSubviewToFront(secondNetworkView_.get());
}

void KVAdView::removeSecondNetworkAds() {
    secondNetworkObservers_ = platform::ObserverBag();
    if (!secondNetworkView_) return;
    secondNetworkView_->removeFromSuperview();
    secondNetworkView_->stopAd();
    secondNetworkView_->setDelegate(nullptr);
    secondNetworkView_.reset();
}

void KVAdView::secondNetworkAdFailedToLoad(const platform::Notification&) {
    // A failure reported between suspend and resume is ignored and the view stays.
    if (secondNetworkViewSuspended_) return;
    removeSecondNetworkAds();
    showPriority2AdView();
}

void KVAdView::showFirstNetworkAd() {
    const ui::Rect b = bounds();
    adView_ = std::make_shared<FirstNetworkBannerView>(ui::Rect(b.x(), b.y() + 3, b.width(), b.height()));
    adView_->setPresentingViewController(containerViewController_);
    adView_->setDelegate(this);
    addSubview(adView_);
    adView_->resumeAutoRefresh();
}

void KVAdView::removeFirstNetworkAd() {
    if (!adView_) return;
    adView_->cancelAd();
    adView_->setDelegate(nullptr);
    adView_->setPresentingViewController({});
    adView_->removeFromSuperview();
    adView_.reset();
}

void KVAdView::firstNetworkBannerDidFinishLoading(FirstNetworkBannerView&) {
    // Hidden only once an ad has arrived, so the house banner fills the slot while the first
    // network loads or if it fails. The pointer is null when enableAds hasn't run.
    if (proAdView_) proAdView_->setHidden(true);
}

// The view stays in place after a failure, so the next setActive resumes it rather than starting
// again with the first choice network.
void KVAdView::firstNetworkBannerDidFailToLoad(FirstNetworkBannerView&) {}

bool KVAdView::firstNetworkShouldHandleSubAllocationRequest(int type) { return type == -750 || type == -275; }

// Ad ids are settings of the built-in configuration, not code.
std::string KVAdView::firstNetworkPublisherKeyForSubAllocationRequest() {
    return platform::Config::shared().value("adNetwork3PublisherKey");
}

std::string KVAdView::secondNetworkApplicationId() { return platform::Config::shared().value("adNetwork2AppId"); }

void KVAdView::thirdNetworkViewDidInitialize(ThirdNetworkView&) {}

void KVAdView::thirdNetworkViewDidFail(ThirdNetworkView&, const std::string&) {
    removeThirdNetworkAd();
    showPriority2AdView();
}

void KVAdView::thirdNetworkViewDidHide(ThirdNetworkView&) {}
