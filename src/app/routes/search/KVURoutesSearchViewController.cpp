/*
 * Runs the route search screen: a filter held in currentFilter_ is sent to the route module, and
 * the answers collect in listOfRoutes_, which a list child and a map child read back through
 * hooks. Both children live as long as the screen, but only one is attached; search events go to
 * both, so a flip needs no new search. The search box comes either from a location, growing while
 * nothing is found, or from the region the rider moved the map to. The stored filter, the
 * empty-result notices and the search bar's two sizes follow the search's state. viewDidLoad must
 * set the hooks and the box before viewWillAppear starts the first search.
 */
#include "app/routes/search/KVURoutesSearchViewController.h"

#include <cmath>

#include "app/elements/KVFilledImageView.h"
#include "app/routes/KVUNoRouteViewController.h"
#include "app/routes/KVURoutesNavigationBarStyle.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVSportTypesHelper.h"
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/KVURoutesSettingsProtocol.h"
#include "app/routes/search/KVURoutesSearchMapViewController.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "framework/gps/GPSModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/server/KVServerOperation.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/map/MapGeometry.h"

namespace {

// What a failed search tells the rider: only a request that ended unanswered has a reason here.
std::string reasonOf(const KVFRouteError& e) {
    return e.code == kKVFRouteModuleErrorNoAnswer ? KVServerOperation::noConnectionText() : std::string();
}

// A function-local static is built on first use, so the factory can be set at any time during
// startup. All search screens share it, and it stays empty until setDetailScreenFactory is called.
KVURoutesSearchViewController::DetailScreenFactory& detailScreenFactory() {
    static KVURoutesSearchViewController::DetailScreenFactory factory;
    return factory;
}

// Without a localization object the English text, which is also the lookup key, is shown as it is.
std::string localized(const char* text, const char* comment) {
    auto loc = KVLocalization::sharedLocalization();
    return loc ? loc->localizedStringWithKeyComment(text, comment) : std::string(text);
}

// The result area under the filter row and its shadow.
const ui::Rect kContainerFrame{0, 44, 320, 372};

}  // namespace

void KVURoutesSearchViewController::setDetailScreenFactory(DetailScreenFactory factory) {
    detailScreenFactory() = std::move(factory);
}

// The stored filter is loaded in the initializer list, so it is in place before the two calls in
// the body.
KVURoutesSearchViewController::KVURoutesSearchViewController()
    : currentFilter_(KVFRoutesSearchParameter::loadFromUserDefaults()) {
    buildFilterSteps();
    checkStoredFilter();
}

// The notification blocks and the search callbacks hold the screen weakly, so one that fires after
// this point finds nothing to lock and does nothing.
KVURoutesSearchViewController::~KVURoutesSearchViewController() { observers_.clear(); }

// shared_from_this needs an owner: the screen must already be held by a shared_ptr, so this can't
// be called from the constructor or the destructor.
std::shared_ptr<KVURoutesSearchViewController> KVURoutesSearchViewController::self() {
    return std::static_pointer_cast<KVURoutesSearchViewController>(shared_from_this());
}

// Gives the width of the search box in metres. Sport type 9 with factor 4 gives 30000 * 4 =
// 120000; an unknown type such as -1 falls to the default, 20000 times the factor.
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
    // Later subviews lie above earlier ones, and the order below depends on it: results at the
    // bottom, then the banner, then the dark view, and the filter row on top. Added after the
    // filter row, the banner would slide over it instead of out from under it.
    setView(std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416}));
    view()->setClipsToBounds(true);  // panels slide in from under the filter row
    containerView_ = std::make_shared<ui::View>(kContainerFrame);
    view()->addSubview(containerView_);
    // The map's no-routes banner slides out from under the filter row.
    noRouteViewMap_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kNoRoutesBannerHeight});
    noRouteViewMap_->setBackgroundColor(ui::Color(0.13f, 0.13f, 0.13f, 0.9f));
    noRouteViewMap_->setHidden(true);
    noRoutesLabelMap_ = std::make_shared<ui::Label>(ui::Rect{10, kNoRoutesBannerVisiblePart, 300, kNoRoutesBannerHeight - kNoRoutesBannerVisiblePart});
    noRoutesLabelMap_->setFont(ui::Font::bold(15));
    noRoutesLabelMap_->setTextColor(ui::Color::white(1, 1));
    noRoutesLabelMap_->setTextAlignment(ui::TextAlignment::Center);
    noRoutesLabelMap_->setBackgroundColor(ui::Color(0, 0, 0, 0));
    noRouteViewMap_->addSubview(noRoutesLabelMap_);
    view()->addSubview(noRouteViewMap_);
    // Dark over the results while the search bar is enlarged; a tap on it shrinks the bar.
    darkView_ = std::make_shared<ui::View>(kContainerFrame);
    darkView_->setBackgroundColor(ui::Color::black());
    // The alpha is also the screen's record of the search bar's size: isSearchBarEnlarged reads
    // zero as shrunk. Change it only together with the bar's frame.
    darkView_->setAlpha(0);
    view()->addSubview(darkView_);
    filterButtonsView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kContainerFrame.y()});
    filterButtonsView_->setBackgroundColor(std::nullopt);
    subNavImageView_ = std::make_shared<ui::ImageView>(filterButtonsView_->bounds());
    filterButtonsView_->addSubview(subNavImageView_);
    view()->addSubview(filterButtonsView_);
}

void KVURoutesSearchViewController::viewDidLoad() {
    listOfRoutes_.clear();
    noRouteView_ = std::make_shared<KVUNoRouteViewController>();
    noRouteView_->fillForCase(KVUNoRouteViewController::Case::NoSearchResults, ui::Image::named("kvu_routeSearch_nofound"));
    noRouteView_->noRouteText()->setHidden(true);
    noRouteView_->noRouteButton()->setHidden(true);
    noRouteView_->noRouteHeadText()->setText(localized("No routes found", "No routes found in the route search"));

    // The blocks below are stored in objects this screen owns, so they capture it weakly; a strong
    // capture would form a cycle and the screen would never be freed.
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        localized("Done", "Done button of the route search"), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto s = weak.lock()) s->rightBarButtonPressed();
        }));

    makeBarViews();
    locationOptionsTableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 200});
    locationOptionsTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    locationOptionsTableView_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    locationOptionsTableView_->setHidden(true);
    loadRouteLocationSearchHistoryFromPlist();

    auto& center = platform::NotificationCenter::defaultCenter();
    // The notification brings only a text, not the request it belongs to, so failures of other
    // requests arrive here too. tellSearchFailure sorts them out by showing an error only while a
    // search is under way.
    center.observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->searchFailed(n.userObject().toString());
    });
    center.observe(observers_, kNotifyUseRouteWithObject, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->dismissViewController(false);
    });

    // Both children get their hooks before attachChild asks one of them for its view, so nothing
    // the child does while loading finds a hook missing.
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
        // A count of 0 asks currentRoutesList for the whole list; the map's hook below passes the
        // map's own limit instead.
        return s ? s->currentRoutesList(0) : std::vector<RouteRef>{};
    });
    mapViewController_->setGetCurrentRoutesList([weak](std::size_t n) {
        auto s = weak.lock();
        return s ? s->currentRoutesList(n) : std::vector<RouteRef>{};
    });
    listViewController_->setIndicatorForRouteAtIndex([weak](int i) {
        auto s = weak.lock();
        // The list counts rows with a signed int. A negative row gets no letter; the cast alone
        // would turn -1 into a huge index.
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
    // Only the list lets an empty search widen its box. On the map the box is the region in view,
    // and searching beyond it would bring up routes the rider can't see.
    shouldResizeBoundingBox_ = listVisible;
    if (listVisible) attachChild(listViewController_);
    else attachChild(mapViewController_);
    updateModeButton();
    makeFilterViews();
    view()->addSubview(locationOptionsTableView_);
    darkView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto s = weak.lock();
        if (s && g.state() == ui::GestureState::Ended) s->shrinkSearchbar();
    }));

    // Fills the filter's corners before viewWillAppear starts the first search. It reads the
    // container's size for the box's shape, so the container must exist by now.
    setSearchBoundingBoxFromLastLocation();
    styleUI();
}

// Fills the navigation bar: the mode button on the left and the search bar as the title view. It
// must run before styleUI, which uses the mode button without a null check.
void KVURoutesSearchViewController::makeBarViews() {
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    subNavImageView_->setImage(ui::Image::named("subnavbar_bg_tile.png").stretchable(0, 0));

    mapOrListToolbarButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect{0, 7, kModeButtonWidth, 30});
    mapOrListToolbarButton_->setBackgroundImage(ui::Image::named("kvu_routeSearch_btn_navbar_blue").stretchable(10, 7));
    mapOrListToolbarButton_->setBackgroundImage(ui::Image::named("kvu_routeSearch_btn_navbar_blue_pressed").stretchable(10, 7),
                                                ui::StateHighlighted);
    mapOrListToolbarButton_->setAdjustsImageWhenHighlighted(false);
    mapOrListToolbarButton_->addTarget([weak](ui::Control&) {
        if (auto s = weak.lock()) s->switchBetweenMapAndList();
    }, ui::TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(mapOrListToolbarButton_));

    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect{kSearchBarShrunkX, 0, kSearchBarShrunkWidth, 44});
    searchBar_->setBackgroundImage(ui::Image());
    searchBar_->setShowsCancelButton(false);
    searchBar_->setPlaceholder(localized("Current location", "Placeholder of the route search's place field"));
    searchBar_->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(self()));
    // The field's own search control: the filter as it stands, around the place typed (or the
    // rider's position), also for a finger without a keyboard's search key.
    const ui::Image magnifier = ui::Image::named("kvu_routes_btn_search");
    // The magnifier is drawn in grey by a view that never goes on screen; the button keeps only
    // the resulting image.
    auto grey = std::make_shared<KVFilledImageView>(ui::Rect(ui::Point{0, 0}, magnifier.size()));
    grey->setBackgroundColor(ui::Color(0, 0, 0, 0));
    grey->setFillColor(ui::Color::white(0.45f, 1));
    grey->setImage(magnifier);
    filterSearchButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect{0, 0, kFilterSearchButtonSize, kFilterSearchButtonSize});
    filterSearchButton_->setImage(grey->imageOfView());
    filterSearchButton_->addTarget([weak](ui::Control&) {
        if (auto s = weak.lock()) s->onFilterSearchButtonClicked();
    }, ui::TouchUpInside);
    searchBar_->textField().setRightView(filterSearchButton_);
    // Always keeps the button in sight, also while the field is empty or not being edited, so a
    // search can be started without typing a place.
    searchBar_->textField().setRightViewMode(ui::TextFieldViewMode::Always);
    navigationItem().setTitleView(searchBar_);
}

// Dereferences the mode button and the three filter buttons unchecked, so it may run only after
// the bar and filter views are made.
void KVURoutesSearchViewController::styleUI() {
    auto sheet = KVStyleSheet::globalStyleSheet();
    if (sheet) {
        sheet->styleElementWithStyles(*this, "KVURoutesSearchViewController");
        sheet->styleElementWithStyles(*mapOrListToolbarButton_, "KVURoutesSearchViewController.mapOrListToolbarButton");
        sheet->styleElementWithStyles(*sportTypeFilterButton_, "KVURoutesSearchViewController.sportTypeFilterButton");
        sheet->styleElementWithStyles(*distanceFilterButton_, "KVURoutesSearchViewController.distanceFilterButton");
        sheet->styleElementWithStyles(*elevationFilterButton_, "KVURoutesSearchViewController.elevationFilterButton");
    }
    if (auto nav = navigationController()) {
        routes_style::styleRoutesNavigationBar(nav->navigationBar(), ui::Color::white(1, 0.8f));
        // The search bar's frame is ours: it grows and shrinks across the bar.
        nav->navigationBar().setCentersTitleView(false);
    }
    // Comes after the style sheet, because it tints whatever image the button holds at this
    // moment; an image set later would show untinted.
    updateButtonImageWithAppColorForState(*sportTypeFilterButton_, ui::StateNormal);
}

// Replaces the button's image for one state with a copy filled in the app's own colour. Without
// such a colour, or without an image for that state, the button stays as it is.
void KVURoutesSearchViewController::updateButtonImageWithAppColorForState(ui::Button& button, ui::ControlState state) {
    if (!appSpecificSportTypesColor_) return;
    const ui::Image image = button.imageForState(state);
    if (image.isNull()) return;
    auto filled = std::make_shared<KVFilledImageView>(ui::Rect(ui::Point{0, 0}, image.size()));
    filled->setBackgroundColor(ui::Color(0, 0, 0, 0));
    filled->setFillColor(appSpecificSportTypesColor_);
    filled->setImage(image);
    button.setImage(filled->imageOfView(), state);
}

void KVURoutesSearchViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) {
        nav->setNavigationBarHidden(false, false);
        // Styled again on every appearance, since the navigation bar is shared with the screens
        // pushed on top of this one, such as the route's detail screen.
        routes_style::styleRoutesNavigationBar(nav->navigationBar(), ui::Color::white(1, 0.8f));
        nav->navigationBar().setCentersTitleView(false);
    }
    // Results already listed are kept, so coming back from a route's detail screen neither
    // searches again nor loses the list. An empty list is searched anew.
    if (listOfRoutes_.empty()) startSearchWithCurrentFilter();
}

// Keeps both children at the container's size, including the one not attached now, so that it has
// the right size when the next flip brings it in.
void KVURoutesSearchViewController::viewDidLayoutSubviews() {
    const ui::Rect bounds{0, 0, containerView_->frame().size.width, containerView_->frame().size.height};
    if (listViewController_) listViewController_->view()->setFrame(bounds);
    if (mapViewController_) mapViewController_->setFrame(bounds);
}

// Attaches the first child without animation; later changes go through switchBetweenMapAndList,
// which does its own attaching. The child is added before its view goes in and told last, the
// usual order for view controller containment.
void KVURoutesSearchViewController::attachChild(const ui::ViewController::Ptr& child) {
    currentChildViewController_ = child;
    addChildViewController(child);
    const ui::Rect bounds{0, 0, containerView_->frame().size.width, containerView_->frame().size.height};
    child->view()->setFrame(bounds);
    if (child == mapViewController_) mapViewController_->setFrame(bounds);
    // Index 0 puts the child's view beneath anything else the container holds.
    containerView_->insertSubview(child->view(), 0);
    child->didMoveToParentViewController(this);
}

void KVURoutesSearchViewController::updateModeButton() {
    // The button shows the mode it switches to.
    const char* image = isShowingListSearch_ ? "kvu_routeSearch_icn_mapview" : "kvu_routeSearch_icn_listview";
    if (mapOrListToolbarButton_) mapOrListToolbarButton_->setImage(ui::Image::named(image));
}

// The notice has two forms, the placeholder in the list and the banner on the map, and either
// counts. A banner sliding away still counts, because it is hidden only when its slide ends.
bool KVURoutesSearchViewController::noRoutesShown() const {
    const bool placeholder = noRouteView_ && noRouteView_->isViewLoaded() && noRouteView_->view()->superview();
    return placeholder || (noRouteViewMap_ && !noRouteViewMap_->isHidden());
}

void KVURoutesSearchViewController::showNoRoutes(bool show, bool animated) {
    if (show) showNoRoutesFoundAnimated(animated);
    else hideNoRoutesFoundAnimated(animated);
}

// Uses the form that fits the current mode: in list mode a placeholder inside the list's own view,
// in map mode the banner. isShowingListSearch_ must therefore already hold the mode the notice is
// meant for.
void KVURoutesSearchViewController::showNoRoutesFoundAnimated(bool animated) {
    if (isShowingListSearch_) {
        if (!noRouteView_ || !listViewController_) return;
        auto v = noRouteView_->view();
        // The placeholder is placed and added only when it has no superview, so repeated empty
        // searches don't add it twice.
        if (!v->superview()) {
            v->setFrame(ui::Rect{(listViewController_->view()->bounds().width() - KVUNoRouteViewController::kWidth) / 2, 0,
                                 KVUNoRouteViewController::kWidth, KVUNoRouteViewController::kHeight});
            listViewController_->view()->addSubview(v);
        }
        v->setHidden(false);
        noRouteView_->noRouteText()->setHidden(true);
        noRouteView_->noRouteButton()->setHidden(true);
        noRouteView_->noRouteTypeImage()->setImage(noFoundImage_.isNull() ? ui::Image::named("kvu_routeSearch_nofound") : noFoundImage_);
        noRouteView_->noRouteHeadText()->setText(localized("No routes found", "No routes found in the route search"));
        return;
    }
    // Shown already, unless it is sliding away: a search that failed or found nothing at once
    // (before the slide ended) brings it back.
    if (!noRouteViewMap_ || (!noRouteViewMap_->isHidden() && !noRoutesBannerHiding_)) return;
    noRoutesBannerHiding_ = false;
    // Makes the completion of a hide still running out of date, so that it can't hide the banner
    // shown here.
    ++noRoutesBannerShows_;
    noRouteViewMap_->setHidden(false);
    noRoutesLabelMap_->setText(localized("No routes found", "No routes found in the route search"));
    const float h = noRouteViewMap_->frame().height();
    if (!animated) {
        noRouteViewMap_->setFrame(ui::Rect{0, h - kNoRoutesBannerVisiblePart, 320, h});
        return;
    }
    // Starts at the top of the screen, behind the filter row, so the banner appears to come out
    // from under the row.
    noRouteViewMap_->setFrame(ui::Rect{0, 0, 320, h});
    std::weak_ptr<ui::View> banner = noRouteViewMap_;
    ui::Animation::animate(kNoRoutesBannerDuration, [banner, h] {
        if (auto b = banner.lock()) b->setFrame(ui::Rect{0, h - kNoRoutesBannerVisiblePart, 320, h});
    });
}

// Takes away both forms whatever the mode is. The placeholder goes at once even with animated set;
// only the banner slides.
void KVURoutesSearchViewController::hideNoRoutesFoundAnimated(bool animated) {
    if (noRouteView_ && noRouteView_->isViewLoaded()) noRouteView_->view()->removeFromSuperview();
    if (!noRouteViewMap_ || noRouteViewMap_->isHidden()) return;
    if (!animated) {
        noRoutesBannerHiding_ = false;
        noRouteViewMap_->setHidden(true);
        return;
    }
    const float h = noRouteViewMap_->frame().height();
    // The completion compares this count with the current one. If the slide starts at count 3 and
    // a new show raises it to 4, the completion sees the mismatch and leaves the banner alone.
    const std::uint64_t shows = noRoutesBannerShows_;
    noRoutesBannerHiding_ = true;
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    std::weak_ptr<ui::View> banner = noRouteViewMap_;
    ui::Animation::animate(
        kNoRoutesBannerDuration,
        [banner, h] {
            if (auto b = banner.lock()) b->setFrame(ui::Rect{0, 0, 320, h});
        },
        [weak, shows](bool) {
            auto s = weak.lock();
            if (!s || s->noRoutesBannerShows_ != shows) return;
            s->noRoutesBannerHiding_ = false;
            s->noRouteViewMap_->setHidden(true);
        });
}

// ---- the box

void KVURoutesSearchViewController::setSearchBoundingBoxFromLocation(const platform::LocationRef& location) {
    lastUsedSearchLocation_ = location;
    setSearchBoundingBoxFromLastLocation();
}

void KVURoutesSearchViewController::setSearchBoundingBoxFromLastLocation() {
    // The GPS is asked only when no location is set. Once found, the location is kept, so each
    // wider search stays centred on the same point, and the growth starts again at factor 1.
    if (!lastUsedSearchLocation_) {
        auto gps = GPSModule::sharedGPSModule();
        lastUsedSearchLocation_ = gps ? gps->mostRecentLocation() : nullptr;
        factorForDistanceIncreases_ = 1;
        if (!lastUsedSearchLocation_) return;  // the filter keeps its corners
    }
    // Only the first sport type chosen decides the size; with none chosen, -1 selects the default.
    const int sportType = currentFilter_.sportTypes.empty() ? -1 : currentFilter_.sportTypes.front();
    const double width = boundingBoxDistanceForSportTypeEnlargedByFactor(sportType, factorForDistanceIncreases_);
    const ui::Size area = containerView_ ? containerView_->frame().size : ui::Size{kContainerFrame.size};
    // Gives the box the shape of the result area. With a 320 by 372 container, a width of 20000 m
    // gives a height of 20000 * 372 / 320 = 23250 m. An area without width gives a square box,
    // avoiding a division by zero.
    const double height = area.width > 0 ? width * area.height / area.width : width;
    const ui::CoordinateRegion region = ui::coordinateRegionMakeWithDistance(
        {lastUsedSearchLocation_->latitude, lastUsedSearchLocation_->longitude}, height, width);
    const double north = region.center.latitude + region.span.latitudeDelta / 2;
    const double south = region.center.latitude - region.span.latitudeDelta / 2;
    double west = region.center.longitude - region.span.longitudeDelta / 2;
    double east = region.center.longitude + region.span.longitudeDelta / 2;
    // Brings longitudes that cross the 180th meridian back into range. A centre at 179.9 with a
    // span of 0.4 has its east edge at 180.1, which becomes -179.9; west is then greater than
    // east.
    if (west < -180) west += 360;
    if (east > 180) east -= 360;
    setSearchBoundingBoxToRegion(KVUMapRegion{{north, east}, {south, west}});
}

// Keeps the region for the map's hook and the filter in step. The region has north-east and
// south-west corners and the filter north-west and south-east, so the longitudes swap partners:
// north 48.2, east 11.7, south 48.0, west 11.4 become (48.2, 11.4) and (48.0, 11.7).
void KVURoutesSearchViewController::setSearchBoundingBoxToRegion(const KVUMapRegion& region) {
    lastUsedSearchRegion_ = region;
    currentFilter_.nwLocation = {region.northEast.latitude, region.southWest.longitude};
    currentFilter_.seLocation = {region.southWest.latitude, region.northEast.longitude};
}

// ---- searching

void KVURoutesSearchViewController::startSearchWithCurrentFilter(bool fromRangeFilter) {
    // Must come before shrinkSearchbar below: while routes are still listed, that call reloads the
    // filter from the user defaults, and the rider's new settings would be lost if they were not
    // stored first.
    currentFilter_.saveToUserDefaults();
    hideNoRoutesFoundAnimated(true);
    if (fromRangeFilter) {
        // shrinkSearchbar also lets go of the pressed button, but returns early when the bar isn't
        // enlarged, so it is done here for both cases.
        if (auto b = filterButton(currentlyPressedFilterButton_)) b->setSelected(false);
        currentlyPressedFilterButton_ = FilterButton::None;
        shrinkSearchbar();
    }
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
            [weak](const KVFRouteError& e) {
                if (auto s = weak.lock()) s->searchFailed(reasonOf(e));
            });
    }
    searchDidStart();
}

// Takes the answer to a new search. `added` holds the routes to append, while totalListed decides
// whether anything was found at all; a missing list counts as 0.
void KVURoutesSearchViewController::searchAnswered(const std::vector<RouteRef>& added, std::size_t totalListed) {
    listOfRoutes_.insert(listOfRoutes_.end(), added.begin(), added.end());
    searchDidUpdateData();
    if (totalListed == 0 && factorForDistanceIncreases_ < kMaxEnlargementFactor && shouldResizeBoundingBox_) {
        // Each empty answer doubles the box: for a 20000 m sport the width goes to 40000, then
        // 80000, for as long as the factor was still below the limit. No notice is shown in
        // between, since the wider search may still find something.
        factorForDistanceIncreases_ *= 2;
        setSearchBoundingBoxFromLastLocation();
        // Queued: the new search starts after this answer has been handled.
        std::weak_ptr<KVURoutesSearchViewController> weak = self();
        platform::MainLoop::main().post([weak] {
            if (auto s = weak.lock()) s->startSearchWithCurrentFilter();
        });
        return;
    }
    // The widening is over, with or without a result, so the next box built from a location starts
    // at its smallest size again.
    factorForDistanceIncreases_ = 1;
    if (totalListed > 0) {
        showNoRoutes(false, true);
    } else {
        showNoRoutes(true, true);
        searchClearData();
    }
}

// Loads the next page when the list reaches its end. With nothing listed there is no search to
// continue.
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
            // The new page is appended before the children are told, because they read the list
            // back through their hooks.
            s->listOfRoutes_.insert(s->listOfRoutes_.end(), added.begin(), added.end());
            s->searchDidUpdateData();
        },
        [weak](const KVFRouteError& e) {
            auto s = weak.lock();
            if (!s) return;
            // Unlike searchFailed, a failed page neither shows the no-routes notice nor clears
            // anything: the routes already listed stay.
            s->tellSearchFailure(reasonOf(e));
            s->searchDidFail();
        });
    searchDidStart();
}

void KVURoutesSearchViewController::mapRegionChanged(const KVUMapRegion& region) {
    // The rider chose this region, so an empty result must not widen it. Widening stays off until
    // the next switch to the list.
    shouldResizeBoundingBox_ = false;
    setSearchBoundingBoxToRegion(region);
    startSearchWithCurrentFilter();
}

// Opens the route picked in either child. Without a route, a factory or a navigation controller
// the tap has no effect, and a factory may also return null to open nothing.
void KVURoutesSearchViewController::routeSelected(const RouteRef& route) {
    auto& factory = detailScreenFactory();
    auto nav = navigationController();
    if (!route || !factory || !nav) return;
    if (auto detail = factory(route, routesSettings_)) nav->pushViewController(detail, true);
}

// Returns a copy of the first maxCount routes, where 0 means no limit. With 20 routes listed, a
// count of 8 gives the first 8; with 5 listed it gives all 5.
std::vector<KVURoutesSearchViewController::RouteRef> KVURoutesSearchViewController::currentRoutesList(std::size_t maxCount) const {
    if (maxCount == 0 || maxCount >= listOfRoutes_.size()) return listOfRoutes_;
    return {listOfRoutes_.begin(), listOfRoutes_.begin() + static_cast<std::ptrdiff_t>(maxCount)};
}

// Routes beyond the last available letter get an empty string, so callers need no range check.
std::string KVURoutesSearchViewController::indicatorForRouteAtIndex(std::size_t index) const {
    return index < characterIndicatorsForRoutes_.size() ? characterIndicatorsForRoutes_[index] : "";
}

// ---- the two children

void KVURoutesSearchViewController::searchFailed(const std::string& reason) {
    if (listOfRoutes_.empty()) {
        showNoRoutes(true, true);
        searchClearData();
    }
    // Comes before searchDidFail, which clears searchUnderWay_; the other way round the error
    // would never be shown.
    tellSearchFailure(reason);
    searchDidFail();
}

void KVURoutesSearchViewController::tellSearchFailure(const std::string& reason) {
    // Only a search the rider waits for; an unrelated failure while idle says nothing here.
    if (!searchUnderWay_ || !isViewLoaded()) return;
    ui::ActivityOverlayView::showError(*view(), reason.empty() ? KVServerOperation::noConnectionText() : reason);
}

// The flag set here is cleared when data arrive or the search fails; searchClearData leaves it
// alone. Both children are told, whichever is attached.
void KVURoutesSearchViewController::searchDidStart() {
    searchUnderWay_ = true;
    if (listViewController_) listViewController_->searchDidStart();
    if (mapViewController_) mapViewController_->searchDidStart();
}

// Callers must have updated listOfRoutes_ first, since the children fetch the routes through their
// hooks instead of receiving them here.
void KVURoutesSearchViewController::searchDidUpdateData() {
    searchUnderWay_ = false;
    if (listViewController_) listViewController_->searchDidUpdateData();
    if (mapViewController_) mapViewController_->searchDidUpdateData();
}

// Shows no error itself, because scrolledDown also uses it as a plain end of waiting when there
// are no more pages.
void KVURoutesSearchViewController::searchDidFail() {
    searchUnderWay_ = false;
    if (listViewController_) listViewController_->searchDidFail();
    if (mapViewController_) mapViewController_->searchDidFail();
}

void KVURoutesSearchViewController::searchClearData() {
    // Emptied before the children are told, so one that reads the list back while clearing finds
    // no old routes.
    listOfRoutes_.clear();
    if (listViewController_) listViewController_->searchClearData();
    if (mapViewController_) mapViewController_->searchClearData();
}

// Flips between the two children. The mode, the button and the stored preference change at once;
// the controller containment changes only when the flip has ended. isTransitioning_ turns away
// further taps until then.
void KVURoutesSearchViewController::switchBetweenMapAndList() {
    if (isTransitioning_ || !currentChildViewController_) return;
    isTransitioning_ = true;
    const bool toList = !isShowingListSearch_;
    ui::ViewController::Ptr from = currentChildViewController_;
    ui::ViewController::Ptr to = toList ? ui::ViewController::Ptr(listViewController_) : ui::ViewController::Ptr(mapViewController_);
    shouldResizeBoundingBox_ = toList;
    isShowingListSearch_ = toList;
    // Stored so that the next search screen opens in the mode last used.
    platform::UserDefaults::standard().setBool(kListVisibleKey, isShowingListSearch_);
    updateModeButton();
    const bool noRoutesWasShown = noRouteViewMap_ && !noRouteViewMap_->isHidden();
    if (noRoutesWasShown) hideNoRoutesFoundAnimated(true);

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
                                  // The old child stays whole while it turns away: a selected
                                  // pin lets go only now.
                                  from->willMoveToParentViewController(nullptr);
                                  from->view()->removeFromSuperview();
                                  from->removeFromParentViewController();
                                  // Until here currentChildViewController_ still names the old
                                  // child although isShowingListSearch_ already holds the new
                                  // mode, so during the flip the two don't match.
                                  s->currentChildViewController_ = to;
                                  s->addChildViewController(to);
                                  to->didMoveToParentViewController(s.get());
                                  s->isTransitioning_ = false;
                                  // startSearchWithCurrentFilter empties the list but leaves the
                                  // map's traces, so with nothing listed the new view gets its
                                  // notice here and leftover traces are removed.
                                  if (s->listOfRoutes_.empty()) {
                                      s->showNoRoutes(true, true);
                                      s->searchClearData();
                                  }
                              });
    // The mode has already changed, so a notice that was a banner on the map comes up as the
    // placeholder in the list, in place while the list turns into view.
    if (noRoutesWasShown) showNoRoutesFoundAnimated(false);
}

// Cancels the running requests and releases the map before the screen is dismissed.
void KVURoutesSearchViewController::doneButtonPressed() {
    if (auto module = KVFRouteModule::sharedKVFRouteModule()) module->cancelSearchRequests();
    if (mapViewController_) mapViewController_->cleanup();
    dismissViewController(true);
}

// ---- the search bar's two sizes

void KVURoutesSearchViewController::rightBarButtonPressed() {
    if (isSearchBarEnlarged()) onCancelButtonClicked();
    else doneButtonPressed();
}

bool KVURoutesSearchViewController::isSearchBarEnlarged() const { return darkView_ && darkView_->alpha() != 0; }

namespace {

// The search bar's width and the map/list button's, which gives it room.
void setSearchModeFrames(const std::weak_ptr<ui::SearchBar>& bar, const std::weak_ptr<ui::Button>& button,
                         const std::weak_ptr<ui::View>& dark, float x, float width, float buttonWidth, float buttonAlpha,
                         float darkAlpha) {
    // Each part is changed only if it still exists. The bar and the button keep their height and
    // vertical position; the button also keeps its left edge and narrows towards it.
    if (auto b = bar.lock()) {
        auto f = b->frame();
        b->setFrame(ui::Rect{x, f.y(), width, f.height()});
    }
    if (auto m = button.lock()) {
        auto f = m->frame();
        m->setFrame(ui::Rect{f.x(), f.y(), buttonWidth, f.height()});
        m->setAlpha(buttonAlpha);
    }
    if (auto d = dark.lock()) d->setAlpha(darkAlpha);
}

}  // namespace

// Runs an animation between beginMove and its matching end. The end is called in the completion
// whether or not the animation finished, so an interrupted slide doesn't leave the move open.
void KVURoutesSearchViewController::slide(double duration, std::function<void()> animations,
                                         std::function<void(bool)> completion, bool fromCurrentState) {
    auto move = ui::Application::shared().beginMove();
    ui::AnimationOptions options;
    options.beginFromCurrentState = fromCurrentState;
    ui::Animation::animate(duration, 0, options, std::move(animations), [move, completion = std::move(completion)](bool finished) {
        move->end();
        if (completion) completion(finished);
    });
}

// Gives the search bar the room of the mode button, which shrinks to no width and fades out, and
// darkens the results. A second call while enlarged changes nothing.
void KVURoutesSearchViewController::enlargeSearchBar() {
    if (isSearchBarEnlarged()) return;
    if (auto item = navigationItem().rightBarButtonItem()) {
        item->setTitle(localized("Cancel", "Cancel button of the route search"));
        navigationItem().setRightBarButtonItem(item);  // the bar shows the new title
    }
    std::weak_ptr<ui::SearchBar> bar = searchBar_;
    std::weak_ptr<ui::Button> button = mapOrListToolbarButton_;
    std::weak_ptr<ui::View> dark = darkView_;
    slide(kSearchModeDuration, [bar, button, dark] {
        setSearchModeFrames(bar, button, dark, kSearchBarEnlargedX, kSearchBarEnlargedWidth, 0, 0, kDarkViewAlpha);
    });
}

void KVURoutesSearchViewController::shrinkSearchbar() {
    if (!isSearchBarEnlarged()) return;
    if (auto b = filterButton(currentlyPressedFilterButton_)) b->setSelected(false);
    currentlyPressedFilterButton_ = FilterButton::None;
    hideDistanceOrElevationFilter();
    hideSportTypeFilter();
    // With results listed, unsearched filter changes are dropped; without, they are kept.
    if (!listOfRoutes_.empty()) {
        // The listed routes belong to the filter stored when their search began, so going back to
        // it keeps the buttons' labels in line with the results on screen.
        currentFilter_ = KVFRoutesSearchParameter::loadFromUserDefaults();
        updateFilterButtonLabels();
    } else {
        currentFilter_.saveToUserDefaults();
    }
    if (auto item = navigationItem().rightBarButtonItem()) {
        item->setTitle(localized("Done", "Done button of the route search"));
        navigationItem().setRightBarButtonItem(item);  // the bar shows the new title
    }
    std::weak_ptr<ui::SearchBar> bar = searchBar_;
    std::weak_ptr<ui::Button> button = mapOrListToolbarButton_;
    std::weak_ptr<ui::View> dark = darkView_;
    // Cancel is Done again at once: a second Cancel meanwhile would close the whole search.
    slide(kSearchModeDuration, [bar, button, dark] {
        setSearchModeFrames(bar, button, dark, kSearchBarShrunkX, kSearchBarShrunkWidth, kModeButtonWidth, 1, 0);
    });
    if (searchBar_) searchBar_->resignFirstResponder();
}
