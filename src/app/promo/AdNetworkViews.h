/*
 * Three view classes share one pattern: create the view, give it a delegate, let it ask for an ad,
 * and hear the result later. The first and third networks report through their delegate, while the
 * second uses its delegate only to fill in the request and reports by notification. Delegates are
 * plain pointers that the views do not own, so a delegate that dies before its view must first be
 * cleared with setDelegate(nullptr). The flags that end a view's answers are never reset, so a new
 * ad after that takes a new view.
 */
#pragma once
// The views of the three advertising networks, as our stand-in shows them: a grey placeholder
// of the requested size. Requests go to platform::ads::AdService, which records them and
// scripts their outcome; answers arrive on the main loop.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ads/AdService.h"
#include "ui/View.h"
#include "ui/ViewController.h"

// ---- first network: banners ----
class FirstNetworkBannerView;

// One of the two load callbacks arrives per view, after the service's delay. The two questions are
// asked earlier, while the request is being put together.
class FirstNetworkBannerDelegate {
public:
    virtual ~FirstNetworkBannerDelegate() = default;
    virtual void firstNetworkBannerDidFinishLoading(FirstNetworkBannerView& banner) = 0;
    virtual void firstNetworkBannerDidFailToLoad(FirstNetworkBannerView& banner) = 0;
    virtual bool firstNetworkShouldHandleSubAllocationRequest(int type) = 0;
    virtual std::string firstNetworkPublisherKeyForSubAllocationRequest() = 0;
};

class FirstNetworkBannerView : public ui::View {
public:
    static constexpr ui::Size kPhoneBannerSize{320, 50};
    explicit FirstNetworkBannerView(const ui::Rect& frame);
    std::string className() const override { return "FirstNetworkBannerView"; }

    void setDelegate(FirstNetworkBannerDelegate* d) { delegate_ = d; }
    FirstNetworkBannerDelegate* delegate() const { return delegate_; }
    // Held weakly, so the banner does not keep its screen alive; presentingViewController() gives
    // null once that screen is gone.
    void setPresentingViewController(std::weak_ptr<ui::ViewController> c) { presenter_ = std::move(c); }
    std::shared_ptr<ui::ViewController> presentingViewController() const { return presenter_.lock(); }
    // The first resume asks for an ad.
    void resumeAutoRefresh();
    // Changes only the flag: a request already sent is still answered. cancelAd() is what drops
    // the answer.
    void pauseAutoRefresh() { refreshing_ = false; }
    bool isRefreshing() const { return refreshing_; }
    void cancelAd();
    bool isLoaded() const { return loaded_; }

private:
    FirstNetworkBannerDelegate* delegate_ = nullptr;
    std::weak_ptr<ui::ViewController> presenter_;
    // requested_ never goes back to false, which limits a banner to one request in its life.
    // loaded_ turns true only when an ad answer reaches a delegate.
    bool refreshing_ = false, requested_ = false, loaded_ = false, cancelled_ = false;
};

// ---- second network: banners, preloader and rich-media ads ----
class SecondNetworkView;

// The questions the second network asks its delegate.
class SecondNetworkDelegate {
public:
    virtual ~SecondNetworkDelegate() = default;
    virtual std::string secondNetworkApplicationId() = 0;
    virtual bool secondNetworkMraidDisabled() = 0;
    // These three have defaults because they are optional: nullopt leaves the parameter out of the
    // request altogether.
    virtual std::optional<bool> secondNetworkDebugOutput() { return std::nullopt; }
    virtual std::optional<float> secondNetworkBannerAnimationDuration() { return std::nullopt; }
    virtual std::optional<int> secondNetworkBannerAnimationType() { return std::nullopt; }
    virtual std::pair<double, double> secondNetworkLocation() = 0;
    virtual bool secondNetworkDownloadTrackerEnabled() = 0;
    virtual std::string secondNetworkAge() = 0;
    virtual std::string secondNetworkGender() = 0;
    virtual std::shared_ptr<ui::ViewController> secondNetworkViewControllerForPresenting() = 0;
};

// Views come from the three factory functions, which create, set the delegate and send the request
// in that order. Calling the constructor directly gives a placeholder that has asked for nothing.
class SecondNetworkView : public ui::View {
public:
    enum class Kind { Banner, Preloader, RichMedia };
    static std::shared_ptr<SecondNetworkView> bannerWithDelegate(SecondNetworkDelegate* d, int adClass,
                                                                 int refreshSeconds);
    static std::shared_ptr<SecondNetworkView> preloaderWithDelegate(SecondNetworkDelegate* d, bool closeButton,
                                                                    int closeAfterSeconds);
    static std::shared_ptr<SecondNetworkView> richMediaWithDelegate(SecondNetworkDelegate* d);
    SecondNetworkView(Kind kind, const ui::Rect& frame);
    std::string className() const override { return "SecondNetworkView"; }

    Kind kind() const { return kind_; }
    // Comes too late to change the request, which the factory has already filled from the delegate
    // passed to it.
    void setDelegate(SecondNetworkDelegate* d) { delegate_ = d; }
    SecondNetworkDelegate* delegate() const { return delegate_; }
    // The factories place the view at the origin; this moves it and keeps its size, 320 by 53 for
    // a banner.
    void setPosition(ui::Point p) { setFrame({p, frame().size}); }
    bool ignoresAutoRefresh() const { return ignoresAutoRefresh_; }
    void setIgnoresAutoRefresh(bool on) { ignoresAutoRefresh_ = on; }
    // Drops a load answer still pending, but userClose() posts its notification regardless.
    void stopAd() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    // The user closes the ad (tests): the network reports it hidden.
    void userClose();

private:
    void request(const std::map<std::string, std::string>& extra);

    Kind kind_;
    SecondNetworkDelegate* delegate_ = nullptr;
    bool ignoresAutoRefresh_ = false, stopped_ = false;
};

// ---- third network: banners and rich-media ads ----
class ThirdNetworkView;

class ThirdNetworkDelegate {
public:
    virtual ~ThirdNetworkDelegate() = default;
    virtual void thirdNetworkViewDidInitialize(ThirdNetworkView& view) = 0;
    virtual void thirdNetworkViewDidFail(ThirdNetworkView& view, const std::string& error) = 0;
    virtual void thirdNetworkViewDidHide(ThirdNetworkView& view) = 0;
    virtual std::shared_ptr<ui::ViewController> thirdNetworkViewControllerForPresentingContent() = 0;
};

// Construction sends nothing; load() does. The rich-media choice is fixed at construction and
// decides whether the request is recorded as "interstitial" or "banner".
class ThirdNetworkView : public ui::View {
public:
    static constexpr ui::Size kPortraitBannerSize{320, 53};
    static constexpr ui::Size kInterstitialSize{320, 480};
    ThirdNetworkView(std::string adUnitId, ThirdNetworkDelegate* delegate, ui::Size size, ui::Point position,
                     bool richMedia);
    std::string className() const override { return "ThirdNetworkView"; }

    const std::string& adUnitId() const { return adUnitId_; }
    void setDelegate(ThirdNetworkDelegate* d) { delegate_ = d; }
    ThirdNetworkDelegate* delegate() const { return delegate_; }
    void load(const std::map<std::string, std::string>& targeting = {});
    // Only sets a flag and frees nothing: the view lives as long as its owners hold it, but no
    // longer calls its delegate.
    void release() { released_ = true; }
    bool isReleased() const { return released_; }
    void userClose();  // tests: the user closes the rich-media ad

private:
    std::string adUnitId_;
    ThirdNetworkDelegate* delegate_ = nullptr;
    bool richMedia_ = false, released_ = false;
};
