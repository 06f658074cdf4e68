// The route search's filter row: sport type, distance and elevation gain, with the range panel
// over fixed steps in the rider's units.
#include <cmath>
#include <cstdio>

#include "app/elements/KVFilledImageView.h"
#include "app/elements/KVURangeSlider.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "app/routes/search/KVUSportTypesCollectionViewController.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/common/KVSportTypesHelper.h"
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Label.h"

namespace {

// Marks an open upper end in the filter. It is no real length, so each conversion between units
// below lets it through unchanged.
constexpr std::int32_t kMax = KVFRoutesSearchParameter::kNoUpperLimit;

// Falls back to the given English text when there is no localization object, so a label is not
// left blank for that reason.
std::string filterText(const char* text, const char* comment) {
    auto loc = KVLocalization::sharedLocalization();
    return loc ? loc->localizedStringWithKeyComment(text, comment) : std::string(text);
}

std::string upper(std::string s) {
    // std::toupper takes a value in the unsigned char range. Without the inner cast a byte above
    // 127 could arrive negative, which is undefined behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Whole miles, nearest.
int milesOf(std::int32_t metres) {
    // Rounding undoes the cut made when a mile step is stored: 3 miles are kept as 4828 m, which
    // is 2.99998 miles and comes back as 3, so the step is found again.
    return static_cast<int>(std::lround(KVUnitConverter::meterToMiles(static_cast<float>(metres))));
}

// Feet to the nearest 10.
int feetOf(std::int32_t metres) {
    // Steps in feet are stored as whole metres, which can be off by half a metre or about 1.6
    // feet. Rounding to tens absorbs that: 250 ft is stored as 76 m, which is 249.3 ft and reads
    // as 250 again.
    return static_cast<int>(std::lround(KVUnitConverter::meterToFeet(static_cast<float>(metres)) / 10.0f)) * 10;
}

// Looks for an exact match only. The caller picks the answer for a miss: -1 when testing a stored
// range, an end of the scale when placing a slider thumb.
int indexOf(const std::vector<std::int32_t>& steps, std::int32_t value, int otherwise) {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i] == value) return static_cast<int>(i);
    return otherwise;
}

// The sport picture, and in white while the button is pressed (its ground is dark then), as
// its neighbours' titles.
void setSportButtonImage(ui::Button& button, const ui::Image& image) {
    // Sets the image for the normal state, so a recoloured version has to be applied after this
    // function and not before.
    button.setImage(image);
    if (image.isNull()) return;
    // This view never joins the view tree. It exists only to draw the picture once in white on a
    // clear ground, at the picture's own size.
    auto filled = std::make_shared<KVFilledImageView>(ui::Rect(ui::Point{0, 0}, image.size()));
    filled->setBackgroundColor(ui::Color(0, 0, 0, 0));
    filled->setFillColor(ui::Color::white(1, 1));
    filled->setImage(image);
    button.setImage(filled->imageOfView(), ui::StateSelected);
}

}  // namespace

// Without a framework or settings object the answer is metric, so the step tables and labels still
// agree with each other.
bool KVURoutesSearchViewController::isMetric() const {
    auto framework = KVFramework::sharedKVFramework();
    auto settings = framework ? framework->settings() : nullptr;
    return settings ? settings->isMetric() : true;
}

// Fills the tables behind the slider. Values are in display units: metres in the metric case,
// otherwise miles for distance and feet for elevation. currentFilter_ stays in metres throughout.
// Must run before checkStoredFilter(), which would find no step in an empty table and reset the
// filter.
void KVURoutesSearchViewController::buildFilterSteps() {
    if (isMetric()) {
        // Slider positions are indexes into these tables, so the uneven spacing gives short routes
        // finer control. Each table must ascend and end with kMax: the last position means no
        // upper limit, and the entry before it supplies the number in labels such as "400+".
        filterStepsDistance_ = {0,     1000,  2000,  3000,  4000,   5000,   6000,   7000,   8000,   9000,   10000, 15000,
                                20000, 30000, 40000, 50000, 75000, 100000, 150000, 200000, 300000, 400000, kMax};
        filterStepsElevation_ = {0, 50, 100, 150, 200, 250, 300, 400, 500, 600, 700, 800, 900, 1000, 1500, 2000, 2500, kMax};
    } else {
        filterStepsDistance_ = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 30, 40, 50, 75, 100, 150, 200, 300, kMax};
        filterStepsElevation_ = {0, 100, 250, 500, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 7500, 10000, 12500, 15000, kMax};
    }
}

// Tests whether both distance bounds still fall on steps of the current table. Only distance is
// looked at, but a mismatch replaces the whole filter, sport type and elevation included, and
// saves the defaults.
void KVURoutesSearchViewController::checkStoredFilter() {
    const bool metric = isMetric();
    // Brings stored metres into the table's unit. In miles, 5000 m rounds to 3, which is a step,
    // so that bound stays. 30000 m rounds to 19, which is not, so the filter is reset.
    auto inSteps = [&](std::int32_t metres) {
        if (metric || metres == kMax) return metres;
        return static_cast<std::int32_t>(milesOf(metres));
    };
    const int lo = indexOf(filterStepsDistance_, inSteps(currentFilter_.minDistance), -1);
    const int hi = indexOf(filterStepsDistance_, inSteps(currentFilter_.maxDistance), -1);
    // A range chosen in other units, or an empty one, gives way to the defaults.
    if (lo < 0 || hi < 0 || lo == hi) {
        currentFilter_ = KVFRoutesSearchParameter();
        currentFilter_.saveToUserDefaults();
    }
}

// Returns a reference, so the None case needs a pointer that outlives the call; the static null
// one serves for that. Callers test the result before use, which also covers the time before
// makeFilterViews() has run.
const std::shared_ptr<ui::Button>& KVURoutesSearchViewController::filterButton(FilterButton button) const {
    static const std::shared_ptr<ui::Button> none;
    switch (button) {
    case FilterButton::SportType: return sportTypeFilterButton_;
    case FilterButton::Distance: return distanceFilterButton_;
    case FilterButton::Elevation: return elevationFilterButton_;
    case FilterButton::None: break;
    }
    return none;
}

// Builds the three buttons and the range panel, but leaves the panel out of the view tree until a
// range button is tapped. filterButtonsView_ must exist and currentFilter_ and the step tables
// must be ready, since the button image and titles are taken from them.
void KVURoutesSearchViewController::makeFilterViews() {
    // The controller owns the buttons and they own their handlers. A strong pointer in a handler
    // would close that circle and keep the controller alive.
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    const FilterButton kinds[] = {FilterButton::SportType, FilterButton::Distance, FilterButton::Elevation};
    const float widths[] = {60, 130, 130};
    float x = 0;
    for (int i = 0; i < 3; ++i) {
        // The slots start at 0, 60 and 190 and fill the 320 points of the row. Each button is 2
        // points narrower than its slot, which leaves the gap between neighbours.
        auto b = std::make_shared<ui::Button>(ui::Button::Type::Custom, ui::Rect{x, 2, widths[i] - 2, 38});
        b->setBackgroundImage(ui::Image::named("kvu_routeSearch_btn_filter").stretchable(10, 7));
        b->setBackgroundImage(ui::Image::named("kvu_routeSearch_btn_filter_pressed").stretchable(10, 7), ui::StateSelected);
        b->setTitleColor(ui::Color::white(0.25f, 1));
        b->setTitleColor(ui::Color::white(1, 1), ui::StateSelected);
        b->titleLabel().setFont(ui::Font::bold(13));
        // A copy made for this pass of the loop, so each handler reports its own button.
        const FilterButton kind = kinds[i];
        b->addTarget([weak, kind](ui::Control&) {
            if (auto s = weak.lock()) s->filterButtonTapped(kind);
        }, ui::ControlEvent::TouchUpInside);
        filterButtonsView_->addSubview(b);
        (kind == FilterButton::SportType ? sportTypeFilterButton_ : kind == FilterButton::Distance ? distanceFilterButton_
                                                                                                  : elevationFilterButton_) = b;
        x += widths[i];
    }
    // -1 stands for no chosen sport, as it does in sportTypeChosen(), where it leaves the list
    // empty.
    const int sport = currentFilter_.sportTypes.empty() ? -1 : currentFilter_.sportTypes.front();
    setSportButtonImage(*sportTypeFilterButton_, ui::Image::named(KVSportTypesHelper::imageForSportType(sport)));

    // Starts one panel height above its resting place, so the first opening slides it down into
    // view.
    rangeFilterView_ = std::make_shared<ui::View>(ui::Rect{0, kRangePanelTop - kRangePanelHeight, 320, kRangePanelHeight});
    rangeFilterView_->setBackgroundColor(ui::Color::white(0.15f, 1));
    // The slider takes the panel's top; title and search button share the row beneath it.
    rangeFilterTypeLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 71, 200, 20});
    rangeFilterTypeLabel_->setTextColor(ui::Color::white(1, 1));
    rangeFilterTypeLabel_->setBackgroundColor(ui::Color(0, 0, 0, 0));
    rangeFilterTypeLabel_->setFont(ui::Font::bold(14));
    rangeFilterView_->addSubview(rangeFilterTypeLabel_);
    rangeFilterSearchButton_ = std::make_shared<ui::Button>(ui::Button::Type::Custom, ui::Rect{220, 66, 90, 30});
    rangeFilterSearchButton_->setTitle(filterText("Search", "Search button of the route search's range filter"));
    rangeFilterSearchButton_->addTarget([weak](ui::Control&) {
        if (auto s = weak.lock()) s->startSearchWithCurrentFilter(true);
    }, ui::ControlEvent::TouchUpInside);
    rangeFilterView_->addSubview(rangeFilterSearchButton_);
    // Comes last because it does nothing until both range buttons exist.
    updateFilterButtonLabels();
}

// Saves the filter and then takes the same path as the search bar's own button, so a typed place
// name is looked up, and an empty bar searches with the filter alone.
void KVURoutesSearchViewController::onFilterSearchButtonClicked() {
    currentFilter_.saveToUserDefaults();
    if (searchBar_) searchBarSearchButtonClicked(*searchBar_);
}

// ---- the pressed button

void KVURoutesSearchViewController::filterButtonTapped(FilterButton button) {
    // A tap on the button that is already pressed closes its panel; a tap on another one switches
    // to it.
    FilterButton target = button;
    if (button == currentlyPressedFilterButton_) {
        // Slider moves change currentFilter_ in memory only, so closing the panel by its own
        // button is a point where the range gets written.
        currentFilter_.saveToUserDefaults();
        target = FilterButton::None;
    }
    changeCurrentlyPressedFilterButtonTo(target);
}

// Handles three moves. From None, the new panel opens at once. To None, the search bar shrinks and
// both panels close. From one button to another, the old panel slides out first and the new one
// opens when that is done.
void KVURoutesSearchViewController::changeCurrentlyPressedFilterButtonTo(FilterButton button) {
    const FilterButton old = currentlyPressedFilterButton_;
    // Must use the old value: filterButton() finds the button through it, and the field changes
    // further down.
    if (auto b = filterButton(old)) b->setSelected(false);
    if (old == FilterButton::None) {
        if (button == FilterButton::None) return;
        currentlyPressedFilterButton_ = button;
        if (auto b = filterButton(button)) b->setSelected(true);
        openPanelOf(button);
        return;
    }
    if (button == FilterButton::None) {
        shrinkSearchbar();
        currentlyPressedFilterButton_ = FilterButton::None;
        // Both are called without asking which panel is open; closePanelOf() returns at once for
        // one that is not on screen.
        hideDistanceOrElevationFilter();
        hideSportTypeFilter();
        return;
    }
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    // The button travels as an argument because the callback may run immediately, before the field
    // below is set, when there is nothing to slide out. Between distance and elevation the same
    // panel leaves and comes back with other steps, so the change of scale happens out of sight.
    closePanelOf(old, 0.4, [weak, button] {
        if (auto s = weak.lock()) s->openPanelOf(button);
    });
    // Set without waiting for the animation, so code that runs during the slide, such as
    // detachSportTypesPicker(), already sees the new choice.
    currentlyPressedFilterButton_ = button;
    if (auto b = filterButton(button)) b->setSelected(true);
}

void KVURoutesSearchViewController::openPanelOf(FilterButton button) {
    if (button == FilterButton::SportType) showSportTypeFilter();
    else if (button != FilterButton::None) showDistanceOrElevationFilter(button);
}

// Slides out the panel that belongs to the button. `then` may be empty. It is called at once if
// the panel is not on screen, otherwise from the slide's completion, whether or not the slide
// finished. Distance and Elevation share one panel, so either value closes it.
void KVURoutesSearchViewController::closePanelOf(FilterButton button, double duration, std::function<void()> then) {
    if (button == FilterButton::SportType) {
        auto picker = sportTypesViewController_;
        // The order of the tests matters: the view is only asked for once it is known to be
        // loaded.
        if (!picker || !picker->isViewLoaded() || !picker->view()->superview()) {
            if (then) then();
            return;
        }
        std::weak_ptr<KVURoutesSearchViewController> weak = self();
        std::weak_ptr<ui::View> grid = picker->view();
        slide(duration, [grid] {
            if (auto g = grid.lock()) g->setCenter({kSportTypesCenterX, kSportTypesHiddenCenterY});
        }, [weak, then](bool) {
            // The picker is detached before `then` runs, so a panel opened by `then` starts after
            // the old one has been dealt with.
            if (auto s = weak.lock()) s->detachSportTypesPicker();
            if (then) then();
        }, true);
        return;
    }
    std::shared_ptr<ui::View> panel = rangeFilterView_;
    if (!panel || !panel->superview()) {
        if (then) then();
        return;
    }
    const float height = panel->frame().size.height;
    // Weak: an animation dropped with the screen must not be the last owner of its view.
    std::weak_ptr<ui::View> weakPanel = panel;
    slide(duration, [weakPanel, height] {
        if (auto p = weakPanel.lock()) {
            auto f = p->frame();
            f.origin.y = kRangePanelTop - height;
            p->setFrame(f);
        }
    }, [weakPanel, then](bool finished) {
        // Only a slide reported as finished takes the panel out. One that was cut short leaves it
        // attached, so a panel reopened in the meantime is not pulled away.
        if (auto p = weakPanel.lock(); p && finished) p->removeFromSuperview();
        if (then) then();
    }, true);
}

void KVURoutesSearchViewController::detachSportTypesPicker() {
    auto picker = sportTypesViewController_;
    // Closing can be asked for more than once; a picker without a parent has been detached
    // already.
    if (!picker || !picker->parentViewController()) return;
    // A panel opened again meanwhile stays.
    if (currentlyPressedFilterButton_ == FilterButton::SportType &&
        picker->view()->center().y == kSportTypesShownCenterY)
        return;
    // The usual order for child controllers: announce the move, take the view out, then cut the
    // parent link. The missing link is what the test at the top relies on next time.
    picker->willMoveToParentViewController(nullptr);
    picker->view()->removeFromSuperview();
    picker->removeFromParentViewController();
}

// ---- the range panel

void KVURoutesSearchViewController::showDistanceOrElevationFilter(FilterButton button) {
    // Clears the space first: keyboard, suggestion table and sport picker all go before the range
    // panel comes down.
    hideSearchBarKeyboard();
    hideSportTypeFilter();
    enlargeSearchBar();
    // The slider is made on first use and then shared by distance and elevation, so scale, thumbs
    // and title have to be set again at each opening.
    if (!rangeSlider_) {
        rangeSlider_ = std::make_shared<KVURangeSlider>(ui::Rect{0, 0, 320, 60});
        std::weak_ptr<KVURoutesSearchViewController> weak = self();
        rangeSlider_->addTarget([weak](ui::Control&) {
            if (auto s = weak.lock()) s->rangeSliderChanged();
        }, ui::ControlEvent::ValueChanged);
        rangeFilterView_->addSubview(rangeSlider_);
    }
    const bool distance = button == FilterButton::Distance;
    const auto& steps = distance ? filterStepsDistance_ : filterStepsElevation_;
    rangeSlider_->setMinimumValue(0);
    // Positions run from 0 to the last index. The metric distance table has 23 entries, so its
    // slider ends at 22.
    rangeSlider_->setMaximumValue(static_cast<float>(steps.size() - 1));
    // rangeSliderChanged() drops the fraction of a position. With the thumbs more than one
    // position apart they cannot land on the same step: 3.0 and 4.1 give 3 and 4. Equal distance
    // bounds would be rejected by checkStoredFilter().
    rangeSlider_->setMinimumRange(distance ? 1.4f : 1.1f);
    std::int32_t lo = distance ? currentFilter_.minDistance : currentFilter_.minElevationGain;
    std::int32_t hi = distance ? currentFilter_.maxDistance : currentFilter_.maxElevationGain;
    // The filter holds metres while the tables hold miles or feet here, so both bounds are
    // converted before the lookup. A stored 4828 m becomes 3 miles and is found at index 3.
    if (!isMetric()) {
        auto toSteps = [distance](std::int32_t metres) {
            if (metres == kMax) return metres;
            return static_cast<std::int32_t>(distance ? milesOf(metres) : feetOf(metres));
        };
        lo = toSteps(lo);
        hi = toSteps(hi);
    }
    // A bound that matches no step moves its thumb to the outer end, which shows the range as open
    // on that side.
    rangeSlider_->setSelectedMinimumValue(static_cast<float>(indexOf(steps, lo, 0)));
    rangeSlider_->setSelectedMaximumValue(static_cast<float>(indexOf(steps, hi, static_cast<int>(steps.size()) - 1)));
    rangeFilterTypeLabel_->setText(upper(distance ? filterText("Distance", "Route search filter: distance")
                                                  : filterText("Elevation Gain", "Route search filter: elevation gain")));
    rangeSlider_->setNeedsLayout();
    if (!rangeFilterView_->superview()) view()->insertSubviewAbove(rangeFilterView_, darkView_.get());
    // Put back above its resting place even if it is still attached, so the slide starts from the
    // same point each time.
    rangeFilterView_->setFrame(ui::Rect{0, kRangePanelTop - kRangePanelHeight, 320, kRangePanelHeight});
    std::weak_ptr<ui::View> panel = rangeFilterView_;
    slide(0.5, [panel] {
        if (auto p = panel.lock()) {
            auto f = p->frame();
            f.origin.y = kRangePanelTop;
            p->setFrame(f);
        }
    }, {}, true);
}

// Distance stands for both kinds here, since they use the same panel.
void KVURoutesSearchViewController::hideDistanceOrElevationFilter() {
    closePanelOf(FilterButton::Distance, 0.5, {});
}

// Turns thumb positions into steps, steps into metres, and stores those in the filter. The pressed
// button decides which range is meant, because the slider itself does not know. With no range
// button pressed only the titles are refreshed.
void KVURoutesSearchViewController::rangeSliderChanged() {
    const bool distance = currentlyPressedFilterButton_ == FilterButton::Distance;
    if ((distance || currentlyPressedFilterButton_ == FilterButton::Elevation) && rangeSlider_) {
        const auto& steps = distance ? filterStepsDistance_ : filterStepsElevation_;
        auto stepAt = [&](float value) {
            // The fraction is cut, so 3.9 still means step 3. Values below zero or past the end
            // are held to the first or last step, which keeps the index inside the table.
            const auto i = static_cast<std::size_t>(std::max(0.0f, value));
            return steps[std::min(i, steps.size() - 1)];
        };
        auto toMetres = [&](std::int32_t step) {
            // kMax has to leave here untouched, or the open upper end would turn into an ordinary
            // number and no longer be recognised.
            if (isMetric() || step == kMax) return step;
            // Cut to whole metres: 3 miles are 4828.03 m and are stored as 4828. milesOf() rounds
            // that back to 3.
            if (distance) return static_cast<std::int32_t>(KVUnitConverter::milesToMeter(static_cast<float>(step)));
            // Goes through centimetres and rounds: 250 ft are 7620 cm, or 76.2 m, stored as 76.
            return static_cast<std::int32_t>(std::lround(KVUnitConverter::feetToCm(static_cast<float>(step)) / 100.0f));
        };
        const std::int32_t lo = toMetres(stepAt(rangeSlider_->selectedMinimumValue()));
        const std::int32_t hi = toMetres(stepAt(rangeSlider_->selectedMaximumValue()));
        if (distance) {
            currentFilter_.maxDistance = hi;
            currentFilter_.minDistance = lo;
        } else {
            currentFilter_.maxElevationGain = hi;
            currentFilter_.minElevationGain = lo;
        }
    }
    updateFilterButtonLabels();
}

void KVURoutesSearchViewController::updateFilterButtonLabels() {
    // The buttons may not exist yet, and size() - 2 would wrap round on a shorter table. Testing
    // the distance table is enough for both, as buildFilterSteps() fills them together.
    if (!distanceFilterButton_ || !elevationFilterButton_ || filterStepsDistance_.size() < 2) return;
    const bool metric = isMetric();
    char upperText[32];
    char title[96];
    // The last entry is kMax, so the one before it is the largest real step. An open upper end is
    // shown as that number with a plus sign.
    const std::int32_t secondLastDistance = filterStepsDistance_[filterStepsDistance_.size() - 2];
    const std::int32_t secondLastElevation = filterStepsElevation_[filterStepsElevation_.size() - 2];
    // Distance.
    int lower = metric ? currentFilter_.minDistance / 1000 : milesOf(currentFilter_.minDistance);
    if (currentFilter_.maxDistance == kMax)
        std::snprintf(upperText, sizeof upperText, "%i%s", metric ? secondLastDistance / 1000 : secondLastDistance, "+");
    else
        std::snprintf(upperText, sizeof upperText, "%i", metric ? currentFilter_.maxDistance / 1000 : milesOf(currentFilter_.maxDistance));
    const std::string distanceUnit = metric ? filterText("km", "unit km (kilometer)") : filterText("mi", "unit mi (miles)");
    // snprintf cuts a long translated unit at the buffer's end instead of writing past it.
    std::snprintf(title, sizeof title, "%i - %s %s", lower, upperText, distanceUnit.c_str());
    distanceFilterButton_->setTitle(title);
    // Elevation gain.
    lower = metric ? currentFilter_.minElevationGain : feetOf(currentFilter_.minElevationGain);
    if (currentFilter_.maxElevationGain == kMax)
        std::snprintf(upperText, sizeof upperText, "%i%s", secondLastElevation, "+");
    else
        std::snprintf(upperText, sizeof upperText, "%i", metric ? currentFilter_.maxElevationGain : feetOf(currentFilter_.maxElevationGain));
    const std::string elevationUnit = metric ? filterText("m", "unit m (meter)") : filterText("ft", "unit ft (feet)");
    std::snprintf(title, sizeof title, "%i - %s %s", lower, upperText, elevationUnit.c_str());
    elevationFilterButton_->setTitle(title);
}

// ---- sport types

void KVURoutesSearchViewController::showSportTypeFilter() {
    hideSearchBarKeyboard();
    enlargeSearchBar();
    hideDistanceOrElevationFilter();
    // The picker is kept between openings. It is handed the stored sport only when it is made,
    // with -1 if there is none.
    if (!sportTypesViewController_) {
        sportTypesViewController_ = std::make_shared<KVUSportTypesCollectionViewController>();
        sportTypesViewController_->setCurrentlyActiveSportsType(currentFilter_.sportTypes.empty() ? -1
                                                                                                  : currentFilter_.sportTypes.front());
    }
    auto picker = sportTypesViewController_;
    // A child controller is added before its view goes in and told about the move afterwards. The
    // picker may still be attached from a slide that has not ended, hence the tests here and at
    // the insertion.
    if (!picker->parentViewController()) addChildViewController(picker);
    // Set before the slide so that the picker comes in from its hidden position.
    picker->view()->setCenter({kSportTypesCenterX, kSportTypesHiddenCenterY});
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    // The controller owns the picker, so the block holds it weakly to avoid a circle of owners.
    picker->setSportTypeSelectedBlock([weak](int sportType) {
        if (auto s = weak.lock()) s->sportTypeChosen(sportType);
    });
    if (picker->view()->superview() != view().get()) view()->insertSubviewAbove(picker->view(), darkView_.get());
    picker->didMoveToParentViewController(this);
    std::weak_ptr<ui::View> grid = picker->view();
    slide(0.5, [grid] {
        if (auto g = grid.lock()) g->setCenter({kSportTypesCenterX, kSportTypesShownCenterY});
    }, {}, true);
}

void KVURoutesSearchViewController::hideSportTypeFilter() {
    closePanelOf(FilterButton::SportType, 0.5, {});
}

// Ends the choice made in the picker: new button image, filter saved, search bar shrunk, search
// started. Unlike a slider move, a sport takes effect at once.
void KVURoutesSearchViewController::sportTypeChosen(int sportType) {
    if (sportTypeFilterButton_) {
        setSportButtonImage(*sportTypeFilterButton_, ui::Image::named(KVSportTypesHelper::imageForSportType(sportType)));
        // Has to follow setSportButtonImage(), which has just put the plain picture in the normal
        // state and would overwrite the coloured one.
        updateButtonImageWithAppColorForState(*sportTypeFilterButton_, ui::StateNormal);
    }
    // Cleared first, so the list holds at most one sport after this. An empty list is how "no
    // sport chosen" is stored.
    currentFilter_.sportTypes.clear();
    if (sportType != -1) currentFilter_.sportTypes.push_back(sportType);
    currentFilter_.saveToUserDefaults();
    shrinkSearchbar();
    currentlyPressedFilterButton_ = FilterButton::None;
    startSearchWithCurrentFilter();
}
