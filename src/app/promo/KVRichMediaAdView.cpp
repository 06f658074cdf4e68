/*
 * Asks for one full-screen ad as soon as the layer is made with a parent and reports the outcome
 * to a weakly held delegate. In the second network's regions it goes through two stages, a
 * preloader and then a rich-media view, both driven by notifications;
 * closeViewAfterSecondNetworkRichMedia_ tells which stage a failure belongs to. The third network
 * answers through its delegate callbacks instead and has no fallback here.
 */
#include "app/promo/KVRichMediaAdView.h"

#include "app/promo/KVAdView.h"
#include "app/promo/PromoLinks.h"
#include "platform/Config.h"
#include "ui/Window.h"

KVRichMediaAdView::KVRichMediaAdView(const ui::Rect& frame) : ui::View(frame) { setUserInteractionEnabled(true); }

KVRichMediaAdView::KVRichMediaAdView(const ui::Rect& frame, std::weak_ptr<ui::ViewController> parent)
    : KVRichMediaAdView(frame) {
    containerViewController_ = std::move(parent);
    // The request starts inside the constructor, before setDelegate can be called, so set the
    // delegate right after: an outcome that arrives without one reaches nobody.
    showPriority1AdView();
}

KVRichMediaAdView::~KVRichMediaAdView() {
    removeSecondNetworkView();
    removeThirdNetworkAds();
}

std::string KVRichMediaAdView::secondNetworkApplicationId() {
    return platform::Config::shared().value("adNetwork2AppId");
}

void KVRichMediaAdView::showPriority1AdView() {
    if (KVAdView::chooseAdProviderForPriority1() == KVAdView::Provider::Second) showPreloadSecondNetworkView();
    else showThirdNetworkAds();
}

void KVRichMediaAdView::showThirdNetworkAds() {
    thirdNetworkAdView_ = std::make_shared<ThirdNetworkView>(promo::richmediaAdIdForCurrentCountry(), this,
                                                             ThirdNetworkView::kInterstitialSize, ui::Point{0, 0}, true);
    addSubview(thirdNetworkAdView_);
    bringSubviewToFront(thirdNetworkAdView_.get());
    thirdNetworkAdView_->load();
}

void KVRichMediaAdView::removeThirdNetworkAds() {
    if (!thirdNetworkAdView_) return;
    thirdNetworkAdView_->setDelegate(nullptr);
    thirdNetworkAdView_->removeFromSuperview();
    thirdNetworkAdView_->release();
    thirdNetworkAdView_.reset();
}

void KVRichMediaAdView::registerSecondNetworkNotifications() {
    // Runs once per stage, so the bag is emptied first; otherwise the second stage would handle
    // each notification twice.
    secondNetworkObservers_ = platform::ObserverBag();
    auto on = [this](const char* name, std::function<void()> fn) {
        platform::NotificationCenter::defaultCenter().observe(
            secondNetworkObservers_, name, nullptr, [this, fn](const platform::Notification& n) {
                // Only the view this layer created counts.
                if (secondNetworkView_ && n.sender == secondNetworkView_.get()) fn();
            });
    };
    on(platform::ads::kSecondNetworkAdLoaded, [this] { secondNetworkAdDidLoad(); });
    on(platform::ads::kSecondNetworkAdLoadFailed, [this] { secondNetworkAdNoAdsFound(); });
    on(platform::ads::kSecondNetworkAdHidden, [this] { secondNetworkAdClosed(); });
    on(platform::ads::kSecondNetworkShouldSuspend, [this] { secondNetworkViewSuspended_ = true; });
    on(platform::ads::kSecondNetworkShouldResume, [this] { secondNetworkViewSuspended_ = false; });
}

void KVRichMediaAdView::showPreloadSecondNetworkView() {
    registerSecondNetworkNotifications();
    secondNetworkView_ = SecondNetworkView::preloaderWithDelegate(this, true, -1);
    addSubview(secondNetworkView_);
    bringSubviewToFront(secondNetworkView_.get());
}

void KVRichMediaAdView::showSecondNetworkView() {
    registerSecondNetworkNotifications();
    secondNetworkView_ = SecondNetworkView::richMediaWithDelegate(this);
    // From here on a failure is final and goes to the delegate. Nothing sets the flag back.
    closeViewAfterSecondNetworkRichMedia_ = true;
    addSubview(secondNetworkView_);
    bringSubviewToFront(secondNetworkView_.get());
}

void KVRichMediaAdView::removeSecondNetworkView() {
    secondNetworkObservers_ = platform::ObserverBag();
    if (!secondNetworkView_) return;
    secondNetworkView_->removeFromSuperview();
    secondNetworkView_->setDelegate(nullptr);
    secondNetworkView_.reset();
}

void KVRichMediaAdView::secondNetworkAdDidLoad() {
    // Dimming and centring are done just on this screen type; elsewhere the ad keeps its position.
    if (!promo::isIphone5() || !secondNetworkView_) return;
    setBackgroundColor(ui::Color(0, 0, 0, 0.9f));
    secondNetworkView_->setCenter(bounds().center());
}

void KVRichMediaAdView::secondNetworkAdNoAdsFound() {
    if (secondNetworkViewSuspended_) return;
    // First failure: the preloader is swapped for the rich-media view, which sets the flag. Second
    // failure: the flag is set, so the delegate hears that there is no ad.
    if (!closeViewAfterSecondNetworkRichMedia_) {
        removeSecondNetworkView();
        showSecondNetworkView();
    } else if (auto d = delegate_.lock(); d && d->respondsTo(KVRichMediaAdViewDelegate::Operation::NoAdsFound)) {
        d->kvRichMediaViewNoAdsFound(*this);
    }
}

void KVRichMediaAdView::secondNetworkAdClosed() {
    auto d = delegate_.lock();
    // Without a delegate that takes Closed the network view is left in place.
    if (!d || !d->respondsTo(KVRichMediaAdViewDelegate::Operation::Closed)) return;
    removeSecondNetworkView();  // first: the delegate may release the layer
    d->kvRichMediaViewClosed(*this);
}

std::shared_ptr<ui::ViewController> KVRichMediaAdView::secondNetworkViewControllerForPresenting() {
    // Taken from the window rather than from the stored parent, so it is null while the layer
    // isn't in a window.
    ui::Window* w = window();
    return w ? w->rootViewController() : nullptr;
}

void KVRichMediaAdView::thirdNetworkViewDidInitialize(ThirdNetworkView& view) {
    view.setFrame(frame());
    auto d = delegate_.lock();
    if (d && d->respondsTo(KVRichMediaAdViewDelegate::Operation::DidOpened)) {
        d->kvRichMediaViewDidOpened(*this);
        // Runs after the callback, so the delegate must not destroy the layer in
        // kvRichMediaViewDidOpened. With no delegate to tell, the background isn't dimmed either.
        setBackgroundColor(ui::Color(0, 0, 0, 0.7f));
    }
}

void KVRichMediaAdView::thirdNetworkViewDidFail(ThirdNetworkView&, const std::string&) {
    auto d = delegate_.lock();
    // The failed view stays attached until the layer is destroyed or removeThirdNetworkAds is
    // called; taking the layer away is up to the delegate.
    if (d && d->respondsTo(KVRichMediaAdViewDelegate::Operation::NoAdsFound)) d->kvRichMediaViewNoAdsFound(*this);
}

void KVRichMediaAdView::thirdNetworkViewDidHide(ThirdNetworkView&) {
    auto d = delegate_.lock();
    if (d && d->respondsTo(KVRichMediaAdViewDelegate::Operation::Closed)) d->kvRichMediaViewClosed(*this);
}
