#include "app/routes/search/KVURoutesSearchViewController.h"

#include <cmath>

#include "app/routes/KVUNoRouteViewController.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/KVURoutesSettingsProtocol.h"
#include "app/routes/search/KVURoutesSearchMapViewController.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "framework/gps/GPSModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/map/MapGeometry.h"

namespace {

KVURoutesSearchViewController::DetailScreenFactory& detailScreenFactory() {
    static KVURoutesSearchViewController::DetailScreenFactory factory;
    return factory;
}

std::string localized(const char* text, const char* comment) {
    auto loc = KVLocalization::sharedLocalization();
    return loc ? loc->localizedStringWithKeyComment(text, comment) : std::string(text);
}

// The result area under the search bar and the filter row.
const ui::Rect kContainerFrame{0, 44, 320, 372};

}  // namespace

void KVURoutesSearchViewController::setDetailScreenFactory(DetailScreenFactory factory) {
    detailScreenFactory() = std::move(factory);
}

KVURoutesSearchViewController::KVURoutesSearchViewController()
    : currentFilter_(KVFRoutesSearchParameter::loadFromUserDefaults()) {
    buildFilterSteps();
    checkStoredFilter();
}

KVURoutesSearchViewController::~KVURoutesSearchViewController() { observers_.clear(); }

std::shared_ptr<KVURoutesSearchViewController> KVURoutesSearchViewController::self() {
    return std::static_pointer_cast<KVURoutesSearchViewController>(shared_from_this());
}

float KVURoutesSearchViewController::boundingBoxDistanceForSportTypeEnlargedByFactor(int sportType, int factor) {
    float base = 20000;  // cycling, mountain biking, all sport types and every other
    switch (sportType) {
    case 1: case 2: case 6: case 7:  // on foot and on skates
        base = 10000;
        break;
    case 9: case 10: case 13: case 18: case 29: case 53:  // snow and water
        base = 30000;
        break;
    default:
        break;
    }
    return base * static_cast<float>(factor);
}

// ---- view

void KVURoutesSearchViewController::loadView() {
    setView(std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416}));
    containerView_ = std::make_shared<ui::View>(kContainerFrame);
    view()->addSubview(containerView_);
}

void KVURoutesSearchViewController::viewDidLoad() {
    listOfRoutes_.clear();
    noRouteView_ = std::make_shared<KVUNoRouteViewController>();
    noRouteView_->fillForCase(KVUNoRouteViewController::Case::NoSearchResults, ui::Image::named("kvu_routeSearch_nofound"));
    noRouteView_->noRouteText()->setHidden(true);
    noRouteView_->noRouteButton()->setHidden(true);
    noRouteView_->noRouteHeadText()->setText(localized("No routes found", "No routes found in the route search"));
    noRouteView_->view()->setHidden(true);

    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        localized("Done", "Done button of the route search"), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto s = weak.lock()) s->rightBarButtonPressed();
        }));

    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect{90, 0, 180, 44});
    searchBar_->setPlaceholder(localized("Current location", "Placeholder of the route search's place field"));
    searchBar_->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(self()));
    navigationItem().setTitleView(searchBar_);
    locationOptionsTableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 200});
    locationOptionsTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    locationOptionsTableView_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    locationOptionsTableView_->setHidden(true);
    loadRouteLocationSearchHistoryFromPlist();

    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr, [weak](const platform::Notification&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->listOfRoutes_.empty()) {
            s->showNoRoutes(true, true);
            s->searchClearData();
        }
        s->searchDidFail();
    });
    center.observe(observers_, kNotifyUseRouteWithObject, nullptr, [weak](const platform::Notification&) {
        auto s = weak.lock();
        if (!s) return;
        ui::ViewController* presented =
            s->navigationController() ? static_cast<ui::ViewController*>(s->navigationController()) : s.get();
        presented->dismissViewController(false);
    });

    listViewController_ = std::make_shared<KVURoutesListViewController>();
    mapViewController_ = std::make_shared<KVURoutesSearchMapViewController>();
    mapViewController_->setRoutesSettings(routesSettings_);
    auto select = [weak](const RouteRef& route) {
        if (auto s = weak.lock()) s->routeSelected(route);
    };
    listViewController_->setRouteSelectionHandler(select);
    mapViewController_->setRouteSelectionHandler(select);
    listViewController_->setGetCurrentRoutesList([weak] {
        auto s = weak.lock();
        return s ? s->currentRoutesList(0) : std::vector<RouteRef>{};
    });
    mapViewController_->setGetCurrentRoutesList([weak](std::size_t n) {
        auto s = weak.lock();
        return s ? s->currentRoutesList(n) : std::vector<RouteRef>{};
    });
    listViewController_->setIndicatorForRouteAtIndex([weak](int i) {
        auto s = weak.lock();
        return s && i >= 0 ? s->indicatorForRouteAtIndex(static_cast<std::size_t>(i)) : std::string();
    });
    mapViewController_->setIndicatorForRouteAtIndex([weak](std::size_t i) {
        auto s = weak.lock();
        return s ? s->indicatorForRouteAtIndex(i) : std::string();
    });
    listViewController_->setScrolledDownActionHandler([weak] {
        if (auto s = weak.lock()) s->scrolledDown();
    });
    mapViewController_->setGetLastUsedSearchRegion([weak] {
        auto s = weak.lock();
        return s ? s->lastUsedSearchRegion_ : KVUMapRegion{};
    });
    mapViewController_->setMapRegionChanged([weak](const KVUMapRegion& region) {
        if (auto s = weak.lock()) s->mapRegionChanged(region);
    });

    // The map comes first until the rider has chosen the list.
    const bool listVisible = platform::UserDefaults::standard().boolForKey(kListVisibleKey);
    isShowingListSearch_ = listVisible;
    shouldResizeBoundingBox_ = listVisible;
    if (listVisible) attachChild(listViewController_);
    else attachChild(mapViewController_);
    updateModeButton();
    containerView_->addSubview(noRouteView_->view());
    makeFilterViews();
    view()->addSubview(locationOptionsTableView_);

    setSearchBoundingBoxFromLastLocation();
}

void KVURoutesSearchViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    if (listOfRoutes_.empty()) startSearchWithCurrentFilter();
}

void KVURoutesSearchViewController::viewDidLayoutSubviews() {
    const ui::Rect bounds{0, 0, containerView_->frame().size.width, containerView_->frame().size.height};
    if (listViewController_) listViewController_->view()->setFrame(bounds);
    if (mapViewController_) mapViewController_->setFrame(bounds);
}

void KVURoutesSearchViewController::attachChild(const ui::ViewController::Ptr& child) {
    currentChildViewController_ = child;
    addChildViewController(child);
    const ui::Rect bounds{0, 0, containerView_->frame().size.width, containerView_->frame().size.height};
    child->view()->setFrame(bounds);
    if (child == mapViewController_) mapViewController_->setFrame(bounds);
    containerView_->insertSubview(child->view(), 0);
    child->didMoveToParentViewController(this);
}

void KVURoutesSearchViewController::updateModeButton() {
    // The button shows the mode it switches to.
    const char* image = isShowingListSearch_ ? "kvu_routeSearch_icn_mapview" : "kvu_routeSearch_icn_listview";
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::Image::named(image), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto s = weak.lock()) s->switchBetweenMapAndList();
        }));
}

bool KVURoutesSearchViewController::noRoutesShown() const {
    return noRouteView_ && noRouteView_->isViewLoaded() && !noRouteView_->view()->isHidden();
}

void KVURoutesSearchViewController::showNoRoutes(bool show, bool animated) {
    if (!noRouteView_) return;
    auto v = noRouteView_->view();
    if (show) {
        // Over the shown result, centred at the top of the container.
        v->setFrame(ui::Rect{(containerView_->frame().size.width - KVUNoRouteViewController::kWidth) / 2, 0,
                             KVUNoRouteViewController::kWidth, KVUNoRouteViewController::kHeight});
        containerView_->bringSubviewToFront(v.get());
        v->setHidden(false);
        if (animated) {
            v->setAlpha(0);
            std::weak_ptr<ui::View> weakView = v;
            ui::Animation::animate(0.3, [weakView] {
                if (auto shown = weakView.lock()) shown->setAlpha(1);
            });
        }
    } else {
        v->setHidden(true);
    }
}

// ---- the box

void KVURoutesSearchViewController::setSearchBoundingBoxFromLocation(const platform::LocationRef& location) {
    lastUsedSearchLocation_ = location;
    setSearchBoundingBoxFromLastLocation();
}

void KVURoutesSearchViewController::setSearchBoundingBoxFromLastLocation() {
    if (!lastUsedSearchLocation_) {
        auto gps = GPSModule::sharedGPSModule();
        lastUsedSearchLocation_ = gps ? gps->mostRecentLocation() : nullptr;
        factorForDistanceIncreases_ = 1;
        if (!lastUsedSearchLocation_) return;  // the filter keeps its corners
    }
    const int sportType = currentFilter_.sportTypes.empty() ? -1 : currentFilter_.sportTypes.front();
    const double width = boundingBoxDistanceForSportTypeEnlargedByFactor(sportType, factorForDistanceIncreases_);
    const ui::Size area = containerView_ ? containerView_->frame().size : ui::Size{kContainerFrame.size};
    const double height = area.width > 0 ? width * area.height / area.width : width;
    const ui::CoordinateRegion region = ui::coordinateRegionMakeWithDistance(
        {lastUsedSearchLocation_->latitude, lastUsedSearchLocation_->longitude}, height, width);
    const double north = region.center.latitude + region.span.latitudeDelta / 2;
    const double south = region.center.latitude - region.span.latitudeDelta / 2;
    double west = region.center.longitude - region.span.longitudeDelta / 2;
    double east = region.center.longitude + region.span.longitudeDelta / 2;
    if (west < -180) west += 360;
    if (east > 180) east -= 360;
    setSearchBoundingBoxToRegion(KVUMapRegion{{north, east}, {south, west}});
}

void KVURoutesSearchViewController::setSearchBoundingBoxToRegion(const KVUMapRegion& region) {
    lastUsedSearchRegion_ = region;
    currentFilter_.nwLocation = {region.northEast.latitude, region.southWest.longitude};
    currentFilter_.seLocation = {region.southWest.latitude, region.northEast.longitude};
}

// ---- searching

void KVURoutesSearchViewController::startSearchWithCurrentFilter(bool fromRangeFilter) {
    (void)fromRangeFilter;  // the filter panels close with it
    currentFilter_.saveToUserDefaults();
    showNoRoutes(false, true);
    listOfRoutes_.clear();
    // The map keeps its traces until new data come.
    if (listViewController_) listViewController_->searchClearData();
    if (auto module = KVFRouteModule::sharedKVFRouteModule()) {
        std::weak_ptr<KVURoutesSearchViewController> weak = self();
        module->searchRoutesCompletionBlockErrorBlock(
            std::make_shared<KVFRoutesSearchParameter>(currentFilter_),
            [weak](int, const std::shared_ptr<KVFRouteModule::RouteList>& all, const std::vector<RouteRef>& added) {
                if (auto s = weak.lock()) s->searchAnswered(added, all ? all->count() : 0);
            },
            [weak](const KVFRouteError&) {
                auto s = weak.lock();
                if (!s) return;
                if (s->listOfRoutes_.empty()) {
                    s->showNoRoutes(true, true);
                    s->searchClearData();
                }
                s->searchDidFail();
            });
    }
    searchDidStart();
}

void KVURoutesSearchViewController::searchAnswered(const std::vector<RouteRef>& added, std::size_t totalListed) {
    listOfRoutes_.insert(listOfRoutes_.end(), added.begin(), added.end());
    searchDidUpdateData();
    if (totalListed == 0 && factorForDistanceIncreases_ < kMaxEnlargementFactor && shouldResizeBoundingBox_) {
        factorForDistanceIncreases_ *= 2;
        setSearchBoundingBoxFromLastLocation();
        // Queued: the new search starts after this answer has been handled.
        std::weak_ptr<KVURoutesSearchViewController> weak = self();
        platform::MainLoop::main().post([weak] {
            if (auto s = weak.lock()) s->startSearchWithCurrentFilter();
        });
        return;
    }
    factorForDistanceIncreases_ = 1;
    if (totalListed > 0) {
        showNoRoutes(false, true);
    } else {
        showNoRoutes(true, true);
        searchClearData();
    }
}

void KVURoutesSearchViewController::scrolledDown() {
    if (listOfRoutes_.empty()) return;
    auto module = KVFRouteModule::sharedKVFRouteModule();
    if (!module || !module->hasMoreSearchResults()) {
        searchDidFail();  // ends the list's waiting
        return;
    }
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    module->loadMoreSearchResultsWithCompletionBlockErrorBlock(
        [weak](int, const std::shared_ptr<KVFRouteModule::RouteList>&, const std::vector<RouteRef>& added) {
            auto s = weak.lock();
            if (!s) return;
            s->listOfRoutes_.insert(s->listOfRoutes_.end(), added.begin(), added.end());
            s->searchDidUpdateData();
        },
        [weak](const KVFRouteError&) {
            if (auto s = weak.lock()) s->searchDidFail();
        });
    searchDidStart();
}

void KVURoutesSearchViewController::mapRegionChanged(const KVUMapRegion& region) {
    shouldResizeBoundingBox_ = false;
    setSearchBoundingBoxToRegion(region);
    startSearchWithCurrentFilter();
}

void KVURoutesSearchViewController::routeSelected(const RouteRef& route) {
    auto& factory = detailScreenFactory();
    auto nav = navigationController();
    if (!route || !factory || !nav) return;
    if (auto detail = factory(route, routesSettings_)) nav->pushViewController(detail, true);
}

std::vector<KVURoutesSearchViewController::RouteRef> KVURoutesSearchViewController::currentRoutesList(std::size_t maxCount) const {
    if (maxCount == 0 || maxCount >= listOfRoutes_.size()) return listOfRoutes_;
    return {listOfRoutes_.begin(), listOfRoutes_.begin() + static_cast<std::ptrdiff_t>(maxCount)};
}

std::string KVURoutesSearchViewController::indicatorForRouteAtIndex(std::size_t index) const {
    return index < characterIndicatorsForRoutes_.size() ? characterIndicatorsForRoutes_[index] : "";
}

// ---- the two children

void KVURoutesSearchViewController::searchDidStart() {
    if (listViewController_) listViewController_->searchDidStart();
    if (mapViewController_) mapViewController_->searchDidStart();
}

void KVURoutesSearchViewController::searchDidUpdateData() {
    if (listViewController_) listViewController_->searchDidUpdateData();
    if (mapViewController_) mapViewController_->searchDidUpdateData();
}

void KVURoutesSearchViewController::searchDidFail() {
    if (listViewController_) listViewController_->searchDidFail();
    if (mapViewController_) mapViewController_->searchDidFail();
}

void KVURoutesSearchViewController::searchClearData() {
    listOfRoutes_.clear();
    if (listViewController_) listViewController_->searchClearData();
    if (mapViewController_) mapViewController_->searchClearData();
}

void KVURoutesSearchViewController::switchBetweenMapAndList() {
    if (isTransitioning_ || !currentChildViewController_) return;
    isTransitioning_ = true;
    const bool toList = !isShowingListSearch_;
    ui::ViewController::Ptr from = currentChildViewController_;
    ui::ViewController::Ptr to = toList ? ui::ViewController::Ptr(listViewController_) : ui::ViewController::Ptr(mapViewController_);
    shouldResizeBoundingBox_ = toList;
    isShowingListSearch_ = toList;
    platform::UserDefaults::standard().setBool(kListVisibleKey, isShowingListSearch_);
    updateModeButton();
    const bool noRoutesWasShown = noRoutesShown();
    if (noRoutesWasShown) showNoRoutes(false, true);

    from->willMoveToParentViewController(nullptr);
    const ui::Rect bounds{0, 0, containerView_->frame().size.width, containerView_->frame().size.height};
    to->view()->setFrame(bounds);
    if (to == mapViewController_) mapViewController_->setFrame(bounds);
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    ui::Animation::transition(from->view(), to->view(), kFlipDuration,
                              toList ? ui::Transition::FlipFromLeft : ui::Transition::FlipFromRight,
                              [weak, weakFrom = std::weak_ptr<ui::ViewController>(from),
                               weakTo = std::weak_ptr<ui::ViewController>(to)](bool) {
                                  auto s = weak.lock();
                                  auto from = weakFrom.lock();
                                  auto to = weakTo.lock();
                                  if (!s || !from || !to) return;
                                  from->view()->removeFromSuperview();
                                  from->removeFromParentViewController();
                                  s->currentChildViewController_ = to;
                                  s->addChildViewController(to);
                                  to->didMoveToParentViewController(s.get());
                                  s->isTransitioning_ = false;
                                  if (s->listOfRoutes_.empty()) {
                                      s->showNoRoutes(true, true);
                                      s->searchClearData();
                                  }
                              });
    if (noRoutesWasShown) showNoRoutes(true, false);
}

void KVURoutesSearchViewController::doneButtonPressed() {
    if (auto module = KVFRouteModule::sharedKVFRouteModule()) module->cancelSearchRequests();
    if (mapViewController_) mapViewController_->cleanup();
    ui::ViewController* presented = navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    presented->dismissViewController(true);
}

// ---- the search bar's two sizes

void KVURoutesSearchViewController::rightBarButtonPressed() {
    if (searchBarEnlarged_) onCancelButtonClicked();
    else doneButtonPressed();
}

void KVURoutesSearchViewController::enlargeSearchBar() {
    if (searchBarEnlarged_) return;
    searchBarEnlarged_ = true;
    if (auto item = navigationItem().rightBarButtonItem()) {
        item->setTitle(localized("Cancel", "Cancel button of the route search"));
        navigationItem().setRightBarButtonItem(item);  // the bar shows the new title
    }
}

void KVURoutesSearchViewController::shrinkSearchbar() {
    if (!searchBarEnlarged_) return;
    searchBarEnlarged_ = false;
    if (auto b = filterButton(currentlyPressedFilterButton_)) b->setSelected(false);
    currentlyPressedFilterButton_ = FilterButton::None;
    hideDistanceOrElevationFilter();
    hideSportTypeFilter();
    // With results listed, unsearched filter changes are dropped; without, they are kept.
    if (!listOfRoutes_.empty()) {
        currentFilter_ = KVFRoutesSearchParameter::loadFromUserDefaults();
        updateFilterButtonLabels();
    } else {
        currentFilter_.saveToUserDefaults();
    }
    if (auto item = navigationItem().rightBarButtonItem()) {
        item->setTitle(localized("Done", "Done button of the route search"));
        navigationItem().setRightBarButtonItem(item);  // the bar shows the new title
    }
    if (searchBar_) searchBar_->resignFirstResponder();
}
