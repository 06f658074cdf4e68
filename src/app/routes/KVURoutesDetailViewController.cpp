#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/KVURoutesNavigationBarStyle.h"

#include <algorithm>
#include <cctype>

#include "app/stylesheet/KVStyleObject.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVLocation.h"
#include "framework/routes/KVFRouteTraceLoader.h"
#include "framework/server/KVServerOperation.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "ui/Animation.h"
#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TextLayout.h"

namespace {

constexpr int routeDetail_kButtonCap = 20;
const ui::Color routeDetail_kHeadline(0.55f, 0.55f, 0.55f, 1);
const ui::Color routeDetail_kText(0.2f, 0.2f, 0.2f, 1);

std::string routeDetail_upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::shared_ptr<ui::Label> routeDetail_label(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                             ui::TextAlignment alignment = ui::TextAlignment::Left) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

ui::Rect routeDetail_movedBy(ui::Rect r, float dx, float dy) {
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

}  // namespace

KVURoutesDetailViewController::KVURoutesDetailViewController() : ui::ViewController("KVURoutesDetailViewController") {}

KVURoutesDetailViewController::~KVURoutesDetailViewController() {
    platform::MainLoop::main().cancelAll(this);
}

std::shared_ptr<KVURoutesDetailViewController> KVURoutesDetailViewController::self() {
    return std::static_pointer_cast<KVURoutesDetailViewController>(shared_from_this());
}

bool KVURoutesDetailViewController::metricUnits() const {
    auto fw = KVFramework::sharedKVFramework();
    auto s = fw ? fw->settings() : nullptr;
    return !s || s->isMetric();
}

// ---- the layout ----

void KVURoutesDetailViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    root->setBackgroundColor(ui::Color(0.93f, 0.92f, 0.90f, 1));
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    scrollView_ = std::make_shared<ui::ScrollView>(root->bounds());
    scrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(scrollView_);

    containerView_ = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, 470));
    containerView_->setBackgroundColor(ui::Color::clear());
    routeMapView_ = std::make_shared<KVURouteMapView>(KVURouteMapView::mapViewSmallRect());

    // The values under the map, and the rating panel waiting just right of them.
    topValuesView_ = std::make_shared<ui::View>(ui::Rect(0, 176, kWidth, 62));
    topValuesView_->setBackgroundColor(ui::Color::white());
    distanceHeadlineLabel_ = routeDetail_label({10, 6, 100, 14}, ui::Font::bold(11), routeDetail_kHeadline);
    distanceLabel_ = routeDetail_label({10, 20, 102, 36}, ui::Font::bold(26), routeDetail_kText);
    elevationHeadlineLabel_ = routeDetail_label({122, 6, 94, 14}, ui::Font::bold(11), routeDetail_kHeadline);
    elevationLabel_ = routeDetail_label({122, 20, 94, 36}, ui::Font::bold(26), routeDetail_kText);
    ratingHeadlineLabel_ = routeDetail_label({216, 6, 98, 14}, ui::Font::bold(11), routeDetail_kHeadline, ui::TextAlignment::Center);
    rateStarView_ = std::make_shared<KVURateView>(ui::Rect(216, 26, 98, 20));
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{distanceHeadlineLabel_, distanceLabel_, elevationHeadlineLabel_,
                                                                      elevationLabel_, ratingHeadlineLabel_, rateStarView_})
        topValuesView_->addSubview(v);
    containerView_->addSubview(topValuesView_);

    rateBigContainerView_ = std::make_shared<ui::View>(ui::Rect(0, 176, kWidth, 62));
    rateBigContainerView_->setBackgroundColor(ui::Color::white());
    rateStarViewBig_ = std::make_shared<KVURateView>(ui::Rect(30, 12, 260, 38));
    rateBigContainerView_->addSubview(rateStarViewBig_);
    containerView_->addSubview(rateBigContainerView_);

    detailBottomView_ = std::make_shared<ui::View>(ui::Rect(0, 238, kWidth, 232));
    detailBottomView_->setBackgroundColor(ui::Color::clear());
    elevationGraphView_ = std::make_shared<KVURouteElevationView>(ui::Rect(0, 0, kWidth, 82));
    rateRouteButton_ = ui::Button::make(ui::Button::Type::Custom, {10, 90, 56, 40});
    bookmarkButton_ = ui::Button::make(ui::Button::Type::Custom, {72, 90, 56, 40});
    useRouteButton_ = ui::Button::make(ui::Button::Type::Custom, {134, 90, 176, 40});
    rateRouteButton_->setImage(ui::Image::named("btn_icon_rate"));
    bookmarkButton_->setImage(ui::Image::named("btn_icon_bookmark"));
    useRouteButton_->setTitleColor(routeDetail_kText);
    useRouteButton_->titleLabel().setFont(ui::Font::bold(17));
    descriptionHeadlineLabel_ = routeDetail_label({15, 138, 290, 16}, ui::Font::bold(11), routeDetail_kHeadline);
    descriptionLabel_ = routeDetail_label({15, 156, 290, 48}, ui::Font::system(13), routeDetail_kText);
    descriptionLabel_->setNumberOfLines(3);
    descriptionLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    showMoreDescriptionButton_ = ui::Button::make(ui::Button::Type::Custom, {250, 204, 60, 18});
    showMoreDescriptionButton_->setTitleColor(ui::Color(0.169f, 0.529f, 0.871f, 1));
    showMoreDescriptionButton_->titleLabel().setFont(ui::Font::bold(12));
    bottomContentView_ = std::make_shared<ui::View>(ui::Rect(0, 226, kWidth, 100));
    bottomContentView_->setBackgroundColor(ui::Color::clear());
    tagsHeadlineLabel_ = routeDetail_label({15, 0, 290, 16}, ui::Font::bold(11), routeDetail_kHeadline);
    bottomContentView_->addSubview(tagsHeadlineLabel_);
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{elevationGraphView_, rateRouteButton_, bookmarkButton_, useRouteButton_,
                                                                      descriptionHeadlineLabel_, descriptionLabel_, showMoreDescriptionButton_,
                                                                      bottomContentView_})
        detailBottomView_->addSubview(v);
    containerView_->addSubview(detailBottomView_);
    // In front of the values, which slide up behind it when the map grows.
    containerView_->addSubview(routeMapView_);
    setView(root);
}

void KVURoutesDetailViewController::viewDidLoad() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
    setTitle(route_ ? route_->name() : std::string());

    const ui::Font valueFont = ui::Font::named("ChaletComprime-CologneSixty", 30);
    for (const auto& l : {distanceLabel_, elevationLabel_}) {
        l->setFont(valueFont);
        l->setAdjustsFontSizeToFitWidth(true);
        l->setMinimumFontSize(16);
    }
    rateStarView_->setAlignment(KVURateView::AlignCenter);
    rateStarView_->setPadding(1);
    rateStarView_->setFullStarImage(ui::Image::named("route-detail_icn_star_yellow_small.png"));
    rateStarView_->setEmptyStarImage(ui::Image::named("route-detail_icn_star_grey_small.png"));
    rateStarView_->setEditable(false);
    rateStarViewBig_->setAlignment(KVURateView::AlignLeft);
    rateStarViewBig_->setPadding(20);
    rateStarViewBig_->setEditable(true);
    rateStarViewBig_->setFullStarImage(ui::Image::named("route-detail_icn_star_yellow_big.png"));
    rateStarViewBig_->setEmptyStarImage(ui::Image::named("route-detail_icn_star_grey_big.png"));
    rateStarViewBig_->setDelegate(this);
    const ui::Rect panel = rateBigContainerView_->frame();
    rateBigContainerView_->setFrame({kPanelShift, panel.y(), panel.width(), panel.height()});

    const ui::Image normal = ui::Image::named("button_standard_grey.png").stretchable(routeDetail_kButtonCap, routeDetail_kButtonCap);
    const ui::Image pressed = ui::Image::named("button_standard_grey_pressed.png").stretchable(routeDetail_kButtonCap, routeDetail_kButtonCap);
    for (const auto& b : {useRouteButton_, rateRouteButton_, bookmarkButton_}) {
        b->setBackgroundImage(normal);
        b->setBackgroundImage(pressed, ui::StateHighlighted);
    }
    rateRouteButton_->setBackgroundImage(pressed, ui::StateSelected);
    bookmarkButton_->setBackgroundImage(normal, ui::StateSelected);
    // Flagged or not shows at a glance: grey until the route is bookmarked, red once it is.
    bookmarkButton_->setImage(ui::Image::named("btn_icon_bookmark_selected"), ui::StateSelected);
    useRouteButton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
    useRouteButton_->titleLabel().setMinimumFontSize(9);
    // Light on the dark grey button while it works; faint while it waits for the trace.
    useRouteButton_->setTitleColor(ui::Color::white(1, 1));
    useRouteButton_->setTitleColor(ui::Color::white(1, 0.35f), ui::StateDisabled);
    useRouteButton_->setEnabled(false);

    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    auto on = [weak](void (KVURoutesDetailViewController::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*action)();
        };
    };
    rateRouteButton_->addTarget(on(&KVURoutesDetailViewController::rateRoute), ui::TouchUpInside);
    bookmarkButton_->addTarget(on(&KVURoutesDetailViewController::bookmarkThisRoute), ui::TouchUpInside);
    useRouteButton_->addTarget(on(&KVURoutesDetailViewController::useThisRoute), ui::TouchUpInside);
    showMoreDescriptionButton_->addTarget(on(&KVURoutesDetailViewController::showWholeDescription), ui::TouchUpInside);

    // The pull past the top shows the bar's colour, not a gap.
    auto bounce = std::make_shared<ui::ImageView>(ui::Image::named("background_top_bouncing"));
    bounce->setFrame({0, 4 - bounce->frame().height(), kWidth, bounce->frame().height()});
    scrollView_->addSubview(bounce);
    const ui::Rect map = routeMapView_->frame();
    mapOverlay_ = std::make_shared<ui::View>(ui::Rect(map.x(), map.y(), map.width(), map.height() + 42));
    mapOverlay_->setBackgroundColor(ui::Color::black());
    mapOverlay_->setAlpha(0.7f);
    indicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    indicator_->setFrame({0, 0, 20, 20});
    indicator_->setCenter(mapOverlay_->bounds().center());
    indicator_->setHidesWhenStopped(true);
    mapOverlay_->addSubview(indicator_);
    indicator_->startAnimating();
    // Where a failed load says why, in place of the spinner.
    traceFailureLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 0, mapOverlay_->bounds().width() - 20, 40));
    traceFailureLabel_->setCenter(mapOverlay_->bounds().center());
    traceFailureLabel_->setTextAlignment(ui::TextAlignment::Center);
    traceFailureLabel_->setTextColor(ui::Color::white());
    traceFailureLabel_->setBackgroundColor(ui::Color::clear());
    traceFailureLabel_->setFont(ui::Font::bold(15));
    traceFailureLabel_->setNumberOfLines(2);
    traceFailureLabel_->setHidden(true);
    mapOverlay_->addSubview(traceFailureLabel_);
    routeMapView_->setAlpha(0);
    elevationGraphView_->setAlpha(0);

    styleUI();
    initializeViewWithRouteValues();
    scrollView_->addSubview(mapOverlay_);
    localizeUI();
    registerNotifications();
    showShareButton();
    platform::Analytics::shared().logEvent("Route.Detail.Opened");
}

void KVURoutesDetailViewController::showShareButton() {
    sharing_ = KVURouteSharing::attach(self(), route_);
    navigationItem().setRightBarButtonItem(sharing_->shareButton());
}

void KVURoutesDetailViewController::styleUI() {
    if (auto nav = navigationController()) routes_style::styleRoutesNavigationBar(nav->navigationBar());
}

void KVURoutesDetailViewController::localizeUI() {
    elevationHeadlineLabel_->setText(routeDetail_upper(KVLocalizedString("elevation", "elevation")));
    distanceHeadlineLabel_->setText(routeDetail_upper(KVLocalizedString("distance", "distance")));
    useRouteButton_->setTitle(KVLocalizedString("Use Route", "Use Route"));
    tagsHeadlineLabel_->setText(KVLocalizedString("Tags", "Tags"));
    descriptionHeadlineLabel_->setText(KVLocalizedString("Description", "Description"));
    showMoreDescriptionButton_->setTitle(KVLocalizedString("More", "More"));
}

void KVURoutesDetailViewController::initializeViewWithRouteValues() {
    const bool metric = metricUnits();
    distanceFormatter_ = std::make_shared<KVDistanceFormatter>(1, metric, true);
    elevationFormatter_ = std::make_shared<KVElevationFormatter>(1, metric, true);
    updateLabels();
    updateRatingUI();

    descriptionLabel_->setText(route_ ? route_->notes() : std::string());
    const ui::Rect label = descriptionLabel_->frame();
    const ui::Size text = ui::measureText(descriptionLabel_->text(), descriptionLabel_->font(), {label.width(), 0},
                                          ui::LineBreakMode::WordWrap, 0);
    if (text.height <= label.height()) {
        showMoreDescriptionButton_->setHidden(true);
        descriptionLabel_->setFrame({label.x(), label.y(), label.width(), text.height});
        bottomContentView_->setFrame(routeDetail_movedBy(bottomContentView_->frame(), 0, -((label.height() - text.height) + 15)));
    }
    updateBookmarkButton();

    const ui::Rect headline = tagsHeadlineLabel_->frame();
    tagList_ = std::make_shared<KVUTagListView>(ui::Rect(15, headline.y() + 35, 290, 200));
    if (auto sheet = KVStyleSheet::globalStyleSheet())
        if (auto c = sheet->objectForVariableName("$mainUIColor"); c && c->kind == KVStyleObject::Kind::Color)
            tagList_->setLabelBackgroundColor(c->color);
    tagList_->setTags(route_ ? route_->localizedTagStrings() : std::vector<std::string>{});
    const ui::Size fitted = tagList_->fittedSize();
    tagList_->setFrame({tagList_->frame().x(), tagList_->frame().y(), fitted.width, fitted.height});
    bottomContentView_->addSubview(tagList_);
    float contentHeight = containerView_->frame().height() + fitted.height + 20;
    if (tagList_->tags().empty()) {
        bottomContentView_->setHidden(true);
        contentHeight -= bottomContentView_->frame().height();
    }
    scrollView_->setContentSize({containerView_->frame().width(), contentHeight});
    scrollView_->addSubview(containerView_);
}

void KVURoutesDetailViewController::updateLabels() {
    if (!route_ || !distanceFormatter_) return;
    distanceLabel_->setText(distanceFormatter_->stringForObjectValue(platform::Value(route_->distance())).value_or(""));
    elevationLabel_->setText(elevationFormatter_->stringForObjectValue(platform::Value(route_->elevationGain())).value_or(""));
}

void KVURoutesDetailViewController::updateRatingUI() {
    if (!route_) return;
    rateStarView_->setRate(route_->communityRating());
    const std::string rating = routeDetail_upper(KVLocalizedString("rating", "rating"));
    ratingHeadlineLabel_->setText(route_->communityRating() >= 1 ? KVFillFormat("%@ (%d)", {rating, (long long)route_->ratingsCount()})
                                                                 : rating);
    rateRouteButton_->setImage(ui::Image::named(route_->ownRating() <= 0 ? "btn_icon_rate_grey" : "btn_icon_rate"));
}

void KVURoutesDetailViewController::updateBookmarkButton() {
    bookmarkButton_->setSelected(route_ && route_->isBookmarked());
}

void KVURoutesDetailViewController::registerNotifications() {
    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyRoutesDataChanged, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->updateRatingUI();
    });
    // The reason of a failed request, for a trace load it ends.
    center.observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->lastFailureReason_ = n.userObject().toString();
    });
    center.observe(observers_, kNotifySettingsMetricChanged, nullptr, [weak](const platform::Notification&) {
        auto s = weak.lock();
        if (!s || !s->distanceFormatter_) return;
        const bool metric = s->metricUnits();
        if (s->distanceFormatter_->metric() != metric) s->distanceFormatter_->setMetric(metric);
        if (s->elevationFormatter_->metric() != metric) s->elevationFormatter_->setMetric(metric);
        s->updateLabels();
    });
}

// ---- the trace ----

void KVURoutesDetailViewController::viewDidAppear(bool) {
    routeMapView_->setDelegate(std::static_pointer_cast<KVURouteMapViewDelegate>(self()));
    routeMapView_->setRoutesSettings(routesSettings_);
    elevationGraphView_->setRoutesSettings(routesSettings_);
    if (!route_) return;
    auto start = std::make_shared<KVLocation>();
    start->setLatitude(float(route_->startLocation().latitude));
    start->setLongitude(float(route_->startLocation().longitude));
    routeMapView_->showRouteForGpsTrace({start});

    auto module = KVFRouteModule::sharedKVFRouteModule();
    if (!module) return;
    if (mapOverlay_->superview()) {
        // Loading (again, after a failure): the spinner in place of the reason.
        traceFailureLabel_->setHidden(true);
        indicator_->startAnimating();
    }
    lastFailureReason_.clear();
    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(
        route_,
        [weak](const KVFRouteModule::RoutePoints& trace) {
            auto s = weak.lock();
            if (!s) return;
            {
                // Loads of the same route on the worker threads read it under this lock.
                std::lock_guard lock(KVFRouteTraceLoaderOperation::traceLock());
                s->route_->setGpsTrace(trace);
            }
            s->elevationGraphView_->setGpsTrace(trace);
            s->routeMapView_->showRouteForGpsTrace(trace);
            s->indicator_->stopAnimating();
            if (!s->mapOverlay_->superview()) return;  // an earlier appearance already showed it
            ui::Animation::animate(
                kFadeIn,
                [weak] {
                    if (auto s = weak.lock()) {
                        s->mapOverlay_->setAlpha(0);
                        s->routeMapView_->setAlpha(1);
                        s->elevationGraphView_->setAlpha(1);
                    }
                },
                [weak](bool) {
                    if (auto s = weak.lock()) {
                        s->mapOverlay_->removeFromSuperview();
                        s->useRouteButton_->setEnabled(true);
                    }
                });
        },
        [weak](const KVFRouteError&) {
            auto s = weak.lock();
            if (!s) return;
            s->indicator_->stopAnimating();
            if (!s->mapOverlay_->superview()) return;
            // The map stays covered; it says why. The next appearance tries again.
            s->traceFailureLabel_->setText(s->lastFailureReason_.empty() ? KVServerOperation::noConnectionText()
                                                                         : s->lastFailureReason_);
            s->traceFailureLabel_->setHidden(false);
        });
}

void KVURoutesDetailViewController::viewWillDisappear(bool) {
    routeMapView_->resetMap();
}

// ---- rating ----

void KVURoutesDetailViewController::rateRoute() {
    // The rate button stays where it is while the panel slides: a second tap meanwhile would
    // send the panel back before it has come.
    if (ratePanelMoving_) return;
    ignoreRateChanges_ = true;
    rateStarViewBig_->setRate(float(route_ ? route_->ownRating() : 0));
    if (rateRouteButton_->isSelected()) {
        hideRateView();
        return;
    }
    scrollView_->setContentOffset({0, 0}, true);
    rateRouteButton_->setSelected(true);
    auto panel = rateBigContainerView_, values = topValuesView_;
    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    ratePanelMoving_ = true;
    ui::Animation::animate(
        kRatePanelSlide,
        [panel, values] {
            panel->setFrame(routeDetail_movedBy(panel->frame(), -kPanelShift, 0));
            values->setFrame(routeDetail_movedBy(values->frame(), -kPanelShift, 0));
        },
        [weak](bool) {
            if (auto s = weak.lock()) s->ratePanelMoving_ = false;
        });
    ignoreRateChanges_ = false;
    platform::Analytics::shared().logEvent("Route.Rate.Clicked");
}

void KVURoutesDetailViewController::rateViewChangedToNewRate(KVURateView&, float) {
    if (ignoreRateChanges_) return;
    ignoreRateChanges_ = true;
    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    platform::MainLoop::main().callAfter(kCloseAfterStar, this, [weak] {
        if (auto s = weak.lock()) s->hideRateView();
    });
}

void KVURoutesDetailViewController::hideRateView() {
    rateRouteButton_->setSelected(false);
    auto panel = rateBigContainerView_, values = topValuesView_;
    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    ratePanelMoving_ = true;
    ui::Animation::animate(
        kRatePanelSlide,
        [panel, values] {
            panel->setFrame(routeDetail_movedBy(panel->frame(), kPanelShift, 0));
            values->setFrame(routeDetail_movedBy(values->frame(), kPanelShift, 0));
        },
        [weak](bool) {
            if (auto s = weak.lock()) {
                s->ignoreRateChanges_ = false;
                s->ratePanelMoving_ = false;
            }
        });
    // The manager sends only a rating that differs from the route's own.
    if (auto module = KVFRouteModule::sharedKVFRouteModule(); module && route_)
        module->rateRouteWithRatingNewServerRatingsReceivedBlock(route_, int(rateStarViewBig_->rate()), [weak](const RouteRef&) {
            if (auto s = weak.lock()) s->updateRatingUI();
        });
}

// ---- bookmark, description, use ----

void KVURoutesDetailViewController::bookmarkThisRoute() {
    if (!route_) return;
    const bool before = bookmarkButton_->isSelected();
    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    auto completed = [weak](const RouteRef&) {
        if (auto s = weak.lock()) s->updateBookmarkButton();
    };
    auto failed = [weak, before](const KVFRouteError&) {
        if (auto s = weak.lock()) s->bookmarkButton_->setSelected(before);
    };
    auto module = KVFRouteModule::sharedKVFRouteModule();
    if (route_->isBookmarked()) {
        bookmarkButton_->setSelected(false);
        if (module) module->unflagRouteCompletedError(route_, completed, failed);
    } else {
        bookmarkButton_->setSelected(true);
        if (module) module->flagRouteCompletedError(route_, completed, failed);
    }
}

void KVURoutesDetailViewController::showWholeDescription() {
    const ui::Rect old = descriptionLabel_->frame();
    descriptionLabel_->setNumberOfLines(0);
    const ui::Size fit = descriptionLabel_->sizeThatFits({old.width(), 0});
    descriptionLabel_->setFrame({old.x(), old.y(), old.width(), fit.height});
    showMoreDescriptionButton_->setHidden(true);
    const float grow = (fit.height - old.height()) - 15;
    bottomContentView_->setFrame(routeDetail_movedBy(bottomContentView_->frame(), 0, grow));
    const ui::Size content = scrollView_->contentSize();
    scrollView_->setContentSize({kWidth, content.height + grow});
}

void KVURoutesDetailViewController::useThisRoute() {
    // The ride tab is selected first, so the live screen is in front when the route arrives.
    postNotificationNameObjectUserObject(kNotifyGoToCurrentSessionTab, this);
    postNotificationNameObjectUserObject(kNotifyUseRouteWithObject, this, platform::Value::object(route_));
}

// ---- the map's full screen ----

void KVURoutesDetailViewController::routeMapViewDidRequireFullScreenWithAnimationToFrameCompletion(
    KVURouteMapView& mapView, std::function<void(ui::Rect)> animation, std::function<void(bool)> completion) {
    if (rateRouteButton_->isSelected()) {
        ignoreRateChanges_ = true;
        hideRateView();
    }
    scrollView_->setContentOffset({0, 0}, false);
    scrollView_->setScrollEnabled(false);
    mapFullScreen_ = true;

    ui::TabBarController* tabs = tabBarController();
    const float tabBarHeight = tabs ? tabs->tabBar().frame().height() : 0;
    tabBarYOrigin_ = tabs ? tabs->tabBar().frame().y() : view()->frame().maxY();
    smallMapViewFrame_ = mapView.frame();
    const float viewHeight = view()->frame().height();
    mapResizeHeightDelta_ = tabBarHeight + viewHeight + 4 - smallMapViewFrame_.height() - topValuesView_->frame().height();

    auto minimize = std::make_shared<ui::BarButtonItem>(ui::Image::named("icon_minimizemap.png"), ui::BarButtonItem::Style::Plain,
                                                        [weakMap = std::weak_ptr<KVURouteMapView>(routeMapView_)](ui::BarButtonItem&) {
                                                            if (auto m = weakMap.lock()) m->enlargeMapButtonClicked();
                                                        });
    navigationItem().setRightBarButtonItem(minimize);
    navigationItem().setHidesBackButton(true, true);

    const ui::Rect full(0, 0, view()->frame().width(), tabBarHeight + viewHeight + 4);
    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    ui::Animation::animate(
        kFullScreenChange,
        [weak, full, animation, tabs] {
            auto s = weak.lock();
            if (!s) return;
            s->topValuesView_->setFrame(routeDetail_movedBy(s->topValuesView_->frame(), 0, -s->topValuesView_->frame().height()));
            s->routeMapView_->setFrame(full);
            s->detailBottomView_->setFrame(routeDetail_movedBy(s->detailBottomView_->frame(), 0, s->mapResizeHeightDelta_));
            if (tabs) {
                ui::View& bar = tabs->tabBar();
                bar.setFrame(routeDetail_movedBy(bar.frame(), 0, s->mapResizeHeightDelta_));
                // The content reaches down to the screen's bottom edge where the bar was: the
                // full-screen map is taller than this screen's own view.
                const float h = tabs->view()->bounds().height();
                ui::Animation::performWithoutAnimation([&] {
                    for (const auto& sub : tabs->view()->subviews())
                        if (sub.get() != &bar) sub->setFrame({sub->frame().x(), sub->frame().y(), sub->frame().width(), h});
                });
            }
            if (animation) animation(full);
        },
        [tabs, completion](bool finished) {
            if (tabs) tabs->tabBar().setHidden(true);
            if (completion) completion(finished);
        });
}

void KVURoutesDetailViewController::routeMapViewDidDismissFullScreenWithAnimationCompletion(KVURouteMapView&,
                                                                                          std::function<void()> animation,
                                                                                          std::function<void(bool)> completion) {
    ui::TabBarController* tabs = tabBarController();
    if (tabs) tabs->tabBar().setHidden(false);
    // The share button comes back under the finger that tapped the minimize button: it takes no
    // tap until the map is small again.
    auto share = sharing_ ? sharing_->shareButton() : nullptr;
    if (share) share->setEnabled(false);
    navigationItem().setRightBarButtonItem(share);
    navigationItem().setHidesBackButton(false, true);
    std::weak_ptr<KVURoutesDetailViewController> weak = self();
    ui::Animation::animate(
        kFullScreenChange,
        [weak, animation, tabs] {
            auto s = weak.lock();
            if (!s) return;
            s->topValuesView_->setFrame(routeDetail_movedBy(s->topValuesView_->frame(), 0, s->topValuesView_->frame().height()));
            s->routeMapView_->setFrame(s->smallMapViewFrame_);
            s->detailBottomView_->setFrame(routeDetail_movedBy(s->detailBottomView_->frame(), 0, -s->mapResizeHeightDelta_));
            if (tabs) tabs->tabBar().setFrame(routeDetail_movedBy(tabs->tabBar().frame(), 0, -s->mapResizeHeightDelta_));
            if (animation) animation();
        },
        [weak, tabs, completion](bool finished) {
            auto s = weak.lock();
            if (s && tabs) {
                ui::View& bar = tabs->tabBar();
                for (const auto& sub : tabs->view()->subviews())
                    if (sub.get() != &bar) sub->setFrame({sub->frame().x(), sub->frame().y(), sub->frame().width(), s->tabBarYOrigin_});
            }
            if (s) {
                s->scrollView_->setScrollEnabled(true);
                s->mapFullScreen_ = false;
                if (auto share = s->sharing_ ? s->sharing_->shareButton() : nullptr) {
                    share->setEnabled(true);
                    s->navigationItem().setRightBarButtonItem(share);  // the bar shows it enabled
                }
            }
            if (completion) completion(finished);
        });
}
