/*
 * Makes the slot the delegate of all three networks, so that the answers to their questions and
 * the switch from one network to the next sit in one class. The owner sets the container
 * controller, then calls enableAds and setActive, and later uses setInactive and setActive to
 * pause and resume refreshing. The show and remove methods are the steps behind these calls and
 * the networks' callbacks.
 */
#pragma once
// A 320 x 53 banner slot. The phone's region picks the network asked first (the second network
// in Italy and Switzerland, the third elsewhere); when it fails the first network's banner takes
// over. A house banner lies under every network banner.
#include <memory>

#include "app/promo/AdAudience.h"
#include "app/promo/AdNetworkViews.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"

class KVAdView : public ui::View,
                 public FirstNetworkBannerDelegate,
                 public SecondNetworkDelegate,
                 public ThirdNetworkDelegate {
public:
    // The numbering isn't the order of asking: First is the fallback, while Second and Third are
    // the first choices by region.
    enum class Provider { First, Second, Third };

    KVAdView();
    explicit KVAdView(const ui::Rect& frame);
    ~KVAdView() override;
    std::string className() const override { return "KVAdView"; }

    // Call before setActive: the first network's banner takes the controller when it is created,
    // while the other two ask for it through the delegate methods.
    void setContainerViewController(std::weak_ptr<ui::ViewController> c) { containerViewController_ = std::move(c); }
    void enableAds();
    void setActive();
    void setInactive();

    static Provider chooseAdProviderForPriority1();
    // showPriority2AdView acts on First alone, so another value here would leave the slot without
    // a network banner.
    static Provider chooseAdProviderForPriority2() { return Provider::First; }
    void showPriority1AdView();
    void showPriority2AdView();
    void showThirdNetworkAd();
    void removeThirdNetworkAd();
    void showSecondNetworkAds();
    void removeSecondNetworkAds();
    void registerSecondNetworkNotifications();
    void secondNetworkAdFailedToLoad(const platform::Notification& n);
    void showFirstNetworkAd();
    void removeFirstNetworkAd();
    void onProAdClicked();

    const std::shared_ptr<FirstNetworkBannerView>& adView() const { return adView_; }
    const std::shared_ptr<ui::Button>& proAdView() const { return proAdView_; }
    const std::shared_ptr<ThirdNetworkView>& thirdNetworkAdView() const { return thirdNetworkAdView_; }
    const std::shared_ptr<SecondNetworkView>& secondNetworkView() const { return secondNetworkView_; }
    bool secondNetworkViewSuspended() const { return secondNetworkViewSuspended_; }

    // First network.
    void firstNetworkBannerDidFinishLoading(FirstNetworkBannerView& banner) override;
    void firstNetworkBannerDidFailToLoad(FirstNetworkBannerView& banner) override;
    bool firstNetworkShouldHandleSubAllocationRequest(int type) override;
    std::string firstNetworkPublisherKeyForSubAllocationRequest() override;
    // Second network.
    std::string secondNetworkApplicationId() override;
    bool secondNetworkMraidDisabled() override { return true; }
    // A set value of false, which is not the same as an empty optional.
    std::optional<bool> secondNetworkDebugOutput() override { return false; }
    std::optional<float> secondNetworkBannerAnimationDuration() override { return 1.0f; }
    std::optional<int> secondNetworkBannerAnimationType() override { return 3; }
    std::pair<double, double> secondNetworkLocation() override { return promo::adLocation(); }
    bool secondNetworkDownloadTrackerEnabled() override { return true; }
    std::string secondNetworkAge() override { return promo::adAge(); }
    std::string secondNetworkGender() override { return promo::adGender(); }
    std::shared_ptr<ui::ViewController> secondNetworkViewControllerForPresenting() override {
        // Null once the controller is gone, or if none was set.
        return containerViewController_.lock();
    }
    // Third network.
    void thirdNetworkViewDidInitialize(ThirdNetworkView& view) override;
    void thirdNetworkViewDidFail(ThirdNetworkView& view, const std::string& error) override;
    void thirdNetworkViewDidHide(ThirdNetworkView& view) override;
    std::shared_ptr<ui::ViewController> thirdNetworkViewControllerForPresentingContent() override {
        return containerViewController_.lock();
    }

private:
    std::shared_ptr<FirstNetworkBannerView> adView_;
    std::shared_ptr<ui::Button> proAdView_;
    std::shared_ptr<ThirdNetworkView> thirdNetworkAdView_;
    std::shared_ptr<SecondNetworkView> secondNetworkView_;
    // Weak, so a controller that owns the slot isn't kept alive by it.
    std::weak_ptr<ui::ViewController> containerViewController_;
    // True between the second network's suspend and resume notifications.
    bool secondNetworkViewSuspended_ = false;
    // The handlers in here capture the slot itself, so the bag must be emptied before the slot's
    // other members go.
    platform::ObserverBag secondNetworkObservers_;
};
