#pragma once
// The route search: finds routes of the web service in a box around a centre (the phone's
// position or a chosen place) and shows them as a list or on a map, one child at a time, the
// mode remembered across launches. It owns the filter, computes the box, runs the route
// manager's paged search, enlarges the box by itself when a search in list mode finds nothing,
// and feeds both children from one result list. Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/map/KVUMapRegion.h"
#include "app/routes/KVURoutesSearchDelegate.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/records/KVFRoutesSearchParameter.h"
#include "platform/NotificationCenter.h"
#include "platform/location/Location.h"
#include "ui/Color.h"
#include "ui/Control.h"
#include "ui/Image.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KVFServerGeolocationName;
class KVURangeSlider;
class KVUSportTypesCollectionViewController;
namespace ui {
class Button;
class ImageView;
class Label;
}
class KVUNoRouteViewController;
class KVURoutesListViewController;
class KVURoutesSearchMapViewController;
class KVURoutesSettingsProtocol;

class KVURoutesSearchViewController : public ui::ViewController,
                                      public KVURoutesSearchDelegate,
                                      public ui::SearchBarDelegate,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    using PlaceRef = std::shared_ptr<KVFServerGeolocationName>;
    static constexpr const char* kHistoryFileName = "routeLocationSearchHistory.data";
    static constexpr std::size_t kMaxHistoryEntries = 20;
    static constexpr double kAutoCompletionDelay = 0.3;  // seconds without typing before asking
    static constexpr float kSuggestionRowHeight = 44;
    using RouteRef = std::shared_ptr<KVFRouteProtocol>;
    static constexpr const char* kListVisibleKey = "KVURoutesSearch_ListVisible";
    static constexpr double kFlipDuration = 0.7;   // seconds
    static constexpr int kMaxEnlargementFactor = 4;  // the box doubles twice at most
    static constexpr std::size_t kMapRouteCount = 8;

    KVURoutesSearchViewController();
    ~KVURoutesSearchViewController() override;
    std::string className() const override { return "KVURoutesSearchViewController"; }

    void setRoutesSettings(std::weak_ptr<KVURoutesSettingsProtocol> s) { routesSettings_ = std::move(s); }
    // Makes the route detail screen for a chosen route (the detail screen registers itself).
    using DetailScreenFactory =
        std::function<ui::ViewController::Ptr(const RouteRef&, const std::weak_ptr<KVURoutesSettingsProtocol>&)>;
    static void setDetailScreenFactory(DetailScreenFactory factory);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The width of the search box (metres) for a sport type (-1: all) and enlargement factor.
    static float boundingBoxDistanceForSportTypeEnlargedByFactor(int sportType, int factor);
    void setSearchBoundingBoxFromLocation(const platform::LocationRef& location);
    void setSearchBoundingBoxFromLastLocation();
    void setSearchBoundingBoxToRegion(const KVUMapRegion& region);  // north-east, south-west
    // `fromRangeFilter`: the range filter's search button sent it.
    void startSearchWithCurrentFilter(bool fromRangeFilter = false);
    void switchBetweenMapAndList();
    void doneButtonPressed();

    // ---- to both children: the list first, then the map ----
    void searchDidStart() override;
    void searchDidUpdateData() override;
    void searchDidFail() override;
    void searchClearData() override;

    // ---- the children's hooks ----
    // 0: every route; n: the first n.
    std::vector<RouteRef> currentRoutesList(std::size_t maxCount) const;
    std::string indicatorForRouteAtIndex(std::size_t index) const;
    void scrolledDown();
    void mapRegionChanged(const KVUMapRegion& region);
    void routeSelected(const RouteRef& route);

    KVFRoutesSearchParameter& currentFilter() { return currentFilter_; }
    const std::vector<RouteRef>& listOfRoutes() const { return listOfRoutes_; }
    int factorForDistanceIncreases() const { return factorForDistanceIncreases_; }
    bool shouldResizeBoundingBox() const { return shouldResizeBoundingBox_; }
    const platform::LocationRef& lastUsedSearchLocation() const { return lastUsedSearchLocation_; }
    const KVUMapRegion& lastUsedSearchRegion() const { return lastUsedSearchRegion_; }
    bool isShowingListSearch() const { return isShowingListSearch_; }
    bool isTransitioning() const { return isTransitioning_; }
    bool noRoutesShown() const;
    const std::shared_ptr<KVURoutesListViewController>& listViewController() const { return listViewController_; }
    const std::shared_ptr<KVURoutesSearchMapViewController>& mapViewController() const { return mapViewController_; }
    const ui::ViewController::Ptr& currentChildViewController() const { return currentChildViewController_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }

    // ---- place search (the search bar and its suggestion table) ----
    bool searchBarShouldBeginEditing(ui::SearchBar& sb) override;
    void searchBarTextDidBeginEditing(ui::SearchBar& sb) override;
    void searchBarTextDidChange(ui::SearchBar& sb, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& sb) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kSuggestionRowHeight; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    void sendAutoCompletionRequestWithText(const std::string& text);
    void autocompletionRequestDidFinish(const platform::Value& answer);
    void updateListWithObjects(const std::vector<PlaceRef>& places);
    void filterCurrentlyShownLocationOptionsWithText(const std::string& text);
    void startSearchWithLocationObject(const PlaceRef& place);
    void loadRouteLocationSearchHistoryFromPlist();
    void storeRouteLocationSearchInfoToPlist(const PlaceRef& place);
    void onCancelButtonClicked();
    void hideSearchBarKeyboard();

    const std::vector<PlaceRef>& routeLocationSearchHistory() const { return routeLocationSearchHistory_; }
    const std::vector<PlaceRef>& currentlyShownLocationOptions() const { return currentlyShownLocationOptions_; }
    int countOfHistoryItemsInCurrentAutoCompleteList() const { return countOfHistoryItemsInCurrentAutoCompleteList_; }
    int lastSentURLRequestCheckId() const { return lastSentURLRequestCheckId_; }
    std::string routeLocationSearchPlistPath() const;
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<ui::TableView>& locationOptionsTableView() const { return locationOptionsTableView_; }
    // ---- look: bars, the search mode and the no-routes indications ----
    static constexpr float kFilterRowHeight = 41;
    static constexpr float kModeButtonWidth = 44;
    static constexpr double kSearchModeDuration = 0.5;  // seconds, enlarging and shrinking
    static constexpr float kDarkViewAlpha = 0.6f;
    static constexpr float kNoRoutesBannerHeight = 47;
    static constexpr double kNoRoutesBannerDuration = 0.3;
    static constexpr float kNoRoutesBannerVisiblePart = 6;  // of its height stays under the filter row
    // Search-bar frames (x, width) shrunk and enlarged.
    static constexpr float kSearchBarShrunkX = 90, kSearchBarShrunkWidth = 180;
    static constexpr float kSearchBarEnlargedX = 20, kSearchBarEnlargedWidth = 230;
    // The dark overlay's alpha tells the mode.
    bool isSearchBarEnlarged() const;
    void enlargeSearchBar();
    void shrinkSearchbar();
    void styleUI();
    void showNoRoutesFoundAnimated(bool animated);
    void hideNoRoutesFoundAnimated(bool animated);
    void updateButtonImageWithAppColorForState(ui::Button& button, ui::ControlState state);
    void setAppSpecificSportTypesColor(std::optional<ui::Color> c) { appSpecificSportTypesColor_ = std::move(c); }
    const std::shared_ptr<ui::View>& darkView() const { return darkView_; }
    const std::shared_ptr<ui::Button>& mapOrListToolbarButton() const { return mapOrListToolbarButton_; }
    const std::shared_ptr<ui::ImageView>& subNavImageView() const { return subNavImageView_; }
    const std::shared_ptr<ui::View>& filterButtonsView() const { return filterButtonsView_; }
    const std::shared_ptr<ui::View>& noRouteViewMap() const { return noRouteViewMap_; }
    const std::shared_ptr<ui::Label>& noRoutesLabelMap() const { return noRoutesLabelMap_; }
    const std::shared_ptr<KVUNoRouteViewController>& noRouteView() const { return noRouteView_; }

    // ---- filters (sport type, distance, elevation gain) ----
    enum class FilterButton { None, SportType, Distance, Elevation };
    static constexpr std::int32_t kNoLimit = KVFRoutesSearchParameter::kNoUpperLimit;
    static constexpr float kRangePanelHeight = 100;
    static constexpr float kRangePanelTop = 41;
    void filterButtonTapped(FilterButton button);
    // The search field's search control: saves the filter, then searches as the search key does.
    void onFilterSearchButtonClicked();
    static constexpr float kFilterSearchButtonSize = 28;
    const std::shared_ptr<ui::Button>& filterSearchButton() const { return filterSearchButton_; }
    void changeCurrentlyPressedFilterButtonTo(FilterButton button);
    void showDistanceOrElevationFilter(FilterButton button);
    void hideDistanceOrElevationFilter();
    void showSportTypeFilter();
    void hideSportTypeFilter();
    void rangeSliderChanged();
    void updateFilterButtonLabels();
    // The sport-type picker's choice (-1: all types).
    void sportTypeChosen(int sportType);
    FilterButton currentlyPressedFilterButton() const { return currentlyPressedFilterButton_; }
    const std::vector<std::int32_t>& filterStepsDistance() const { return filterStepsDistance_; }
    const std::vector<std::int32_t>& filterStepsElevation() const { return filterStepsElevation_; }
    const std::shared_ptr<ui::Button>& filterButton(FilterButton button) const;
    const std::shared_ptr<KVURangeSlider>& rangeSlider() const { return rangeSlider_; }
    const std::shared_ptr<ui::View>& rangeFilterView() const { return rangeFilterView_; }
    const std::shared_ptr<ui::Label>& rangeFilterTypeLabel() const { return rangeFilterTypeLabel_; }
    const std::shared_ptr<ui::Button>& rangeFilterSearchButton() const { return rangeFilterSearchButton_; }
    const std::shared_ptr<KVUSportTypesCollectionViewController>& sportTypesViewController() const {
        return sportTypesViewController_;
    }
    static constexpr float kSportTypesShownCenterY = 202, kSportTypesHiddenCenterY = -118, kSportTypesCenterX = 160;

private:
    // A failed search or page: the no-routes indication when nothing is listed, the reason
    // when the rider waited for it, and the end of the children's waiting.
    void searchFailed(const std::string& reason);
    void tellSearchFailure(const std::string& reason);
    std::shared_ptr<KVURoutesSearchViewController> self();
    void buildFilterSteps();
    void checkStoredFilter();
    void makeFilterViews();
    void openPanelOf(FilterButton button);
    void closePanelOf(FilterButton button, double duration, std::function<void()> then);
    // A slide of the search mode or of a filter panel. The window takes no touch until it ends:
    // a gloved hand's second tap would land on what the slide brings or takes away (the Done
    // that replaced Cancel, or the button that closes the panel just opened).
    // A panel's slide starts from where the panel is drawn.
    static void slide(double duration, std::function<void()> animations, std::function<void(bool)> completion = {},
                      bool fromCurrentState = false);
    void detachSportTypesPicker();
    void makeBarViews();
    bool isMetric() const;
    void showLocationOptions(bool show);
    // "Done" closes the screen; while the search bar is enlarged the same button is "Cancel".
    void rightBarButtonPressed();
    void searchAnswered(const std::vector<RouteRef>& added, std::size_t totalListed);
    void showNoRoutes(bool show, bool animated);
    void attachChild(const ui::ViewController::Ptr& child);
    void updateModeButton();

    KVFRoutesSearchParameter currentFilter_;
    std::vector<RouteRef> listOfRoutes_;
    std::array<const char*, 10> characterIndicatorsForRoutes_{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    int factorForDistanceIncreases_ = 1;
    bool shouldResizeBoundingBox_ = false;
    platform::LocationRef lastUsedSearchLocation_;
    KVUMapRegion lastUsedSearchRegion_;
    bool isShowingListSearch_ = false;
    bool isTransitioning_ = false;
    bool searchUnderWay_ = false;  // between searchDidStart and its data or failure
    std::shared_ptr<KVURoutesListViewController> listViewController_;
    std::shared_ptr<KVURoutesSearchMapViewController> mapViewController_;
    ui::ViewController::Ptr currentChildViewController_;
    std::shared_ptr<KVUNoRouteViewController> noRouteView_;
    std::weak_ptr<KVURoutesSettingsProtocol> routesSettings_;
    std::shared_ptr<ui::View> containerView_;
    platform::ObserverBag observers_;

    std::vector<PlaceRef> routeLocationSearchHistory_;
    std::vector<PlaceRef> routeLocationSearchPredictions_;
    std::vector<PlaceRef> currentlyShownLocationOptions_;
    int countOfHistoryItemsInCurrentAutoCompleteList_ = 0;
    int lastSentURLRequestCheckId_ = 0;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> locationOptionsTableView_;
    std::shared_ptr<ui::Button> mapOrListToolbarButton_;
    std::shared_ptr<ui::ImageView> subNavImageView_;
    std::shared_ptr<ui::View> filterButtonsView_;
    std::shared_ptr<ui::View> darkView_;
    std::shared_ptr<ui::View> noRouteViewMap_;
    std::shared_ptr<ui::Label> noRoutesLabelMap_;
    std::uint64_t noRoutesBannerShows_ = 0;  // a slide-out ending after a new show leaves it shown
    bool noRoutesBannerHiding_ = false;      // sliding out, still in sight
    ui::Image noFoundImage_;
    std::optional<ui::Color> appSpecificSportTypesColor_;

    std::vector<std::int32_t> filterStepsDistance_;
    std::vector<std::int32_t> filterStepsElevation_;
    FilterButton currentlyPressedFilterButton_ = FilterButton::None;
    std::shared_ptr<ui::Button> sportTypeFilterButton_, distanceFilterButton_, elevationFilterButton_;
    std::shared_ptr<ui::View> rangeFilterView_;
    std::shared_ptr<ui::Label> rangeFilterTypeLabel_;
    std::shared_ptr<ui::Button> rangeFilterSearchButton_;
    std::shared_ptr<ui::Button> filterSearchButton_;
    std::shared_ptr<KVURangeSlider> rangeSlider_;
    std::shared_ptr<KVUSportTypesCollectionViewController> sportTypesViewController_;
};
