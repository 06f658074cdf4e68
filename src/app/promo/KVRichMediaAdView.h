#pragma once
// A layer laid over a whole screen for one full-screen ad, asked for once at creation: the
// second network's preloader and then its rich-media ad in Italy and Switzerland, the third
// network's rich-media ad elsewhere. Its delegate hears that the ad opened, closed, or that
// there was none.
#include <memory>

#include "app/promo/AdAudience.h"
#include "app/promo/AdNetworkViews.h"
#include "platform/NotificationCenter.h"

class KVRichMediaAdView;

class KVRichMediaAdViewDelegate {
public:
    enum class Operation { Closed, DidOpened, NoAdsFound, AdDidLoad };
    virtual ~KVRichMediaAdViewDelegate() = default;
    virtual void kvRichMediaViewClosed(KVRichMediaAdView& view) = 0;
    virtual void kvRichMediaViewDidOpened(KVRichMediaAdView& view) = 0;
    virtual void kvRichMediaViewNoAdsFound(KVRichMediaAdView& view) = 0;
    virtual void kvRichMediaViewAdDidLoad(KVRichMediaAdView& view) { (void)view; }  // never sent
    // The layer asks before every call; a delegate may leave operations out.
    virtual bool respondsTo(Operation op) const { return op != Operation::AdDidLoad; }
};

class KVRichMediaAdView : public ui::View, public SecondNetworkDelegate, public ThirdNetworkDelegate {
public:
    explicit KVRichMediaAdView(const ui::Rect& frame);  // asks for nothing
    KVRichMediaAdView(const ui::Rect& frame, std::weak_ptr<ui::ViewController> parent);
    ~KVRichMediaAdView() override;
    std::string className() const override { return "KVRichMediaAdView"; }

    void setDelegate(std::weak_ptr<KVRichMediaAdViewDelegate> d) { delegate_ = std::move(d); }

    void showPriority1AdView();
    void showThirdNetworkAds();
    void removeThirdNetworkAds();
    void showPreloadSecondNetworkView();
    void showSecondNetworkView();
    void removeSecondNetworkView();
    void registerSecondNetworkNotifications();
    void secondNetworkAdDidLoad();
    void secondNetworkAdNoAdsFound();
    void secondNetworkAdClosed();

    const std::shared_ptr<ThirdNetworkView>& thirdNetworkAdView() const { return thirdNetworkAdView_; }
    const std::shared_ptr<SecondNetworkView>& secondNetworkView() const { return secondNetworkView_; }
    bool closeViewAfterSecondNetworkRichMedia() const { return closeViewAfterSecondNetworkRichMedia_; }
    bool secondNetworkViewSuspended() const { return secondNetworkViewSuspended_; }

    // Second network.
    std::string secondNetworkApplicationId() override;
    bool secondNetworkMraidDisabled() override { return false; }
    std::pair<double, double> secondNetworkLocation() override { return promo::adLocation(); }
    bool secondNetworkDownloadTrackerEnabled() override { return true; }
    std::string secondNetworkAge() override { return promo::adAge(); }
    std::string secondNetworkGender() override { return promo::adGender(); }
    std::shared_ptr<ui::ViewController> secondNetworkViewControllerForPresenting() override;
    // Third network.
    void thirdNetworkViewDidInitialize(ThirdNetworkView& view) override;
    void thirdNetworkViewDidFail(ThirdNetworkView& view, const std::string& error) override;
    void thirdNetworkViewDidHide(ThirdNetworkView& view) override;
    std::shared_ptr<ui::ViewController> thirdNetworkViewControllerForPresentingContent() override {
        return containerViewController_.lock();
    }

private:
    std::shared_ptr<ThirdNetworkView> thirdNetworkAdView_;
    std::shared_ptr<SecondNetworkView> secondNetworkView_;
    std::weak_ptr<ui::ViewController> containerViewController_;
    bool closeViewAfterSecondNetworkRichMedia_ = false;
    bool secondNetworkViewSuspended_ = false;
    std::weak_ptr<KVRichMediaAdViewDelegate> delegate_;
    platform::ObserverBag secondNetworkObservers_;
};
