/*
 * Shows the map sources and up to two switches in a table pushed to the bottom of the screen, and
 * carries each choice through to the settings and the delegate. Loading builds the views, each
 * appearance reads the setting again and lays them out, and taps then change the state. A choice
 * is stored and saved first, and is announced only when the save was kept; otherwise the old value
 * is put back and an alert gives the reason. Delegate, settings and table are held weakly, so each
 * use checks that they still exist.
 */
#include "app/routes/KVUMapOptionsViewController.h"

#include <algorithm>
#include <cmath>

#include "app/detail/SessionDetailBaseCell.h"
#include "app/elements/StorageAlerts.h"
#include "app/map/KVUMapTileSources.h"
#include "app/map/KVUMapView.h"
#include "app/routes/KVUMapHelper.h"
#include "app/settingskit/SettingChange.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/analytics/Analytics.h"
#include "ui/AlertView.h"

namespace {

constexpr int kSourcesSection = 0;
constexpr int kSwitchesSection = 1;
// The sheet's edge casts a soft shadow onto the map above it.
constexpr float kSheetShadowOffset = 2;
constexpr float kSheetShadowRadius = 4;
constexpr float kSheetShadowOpacity = 0.5f;

// A map whose tile server wants a key that is not configured shows nothing: it is offered
// with that said, and cannot be chosen.
bool lacksApiKey(std::int32_t sourceType) {
    return sourceType == KVUMapView::kMapSourceCycleMap && KVUMapTileSources::lacksApiKey("CycleMap");
}

}  // namespace

std::shared_ptr<KVUMapOptionsViewController>
KVUMapOptionsViewController::initWithSupportedMapSourceTypesDisplayElevationGraphOptionDisplayDistanceMarkerOption(
    std::vector<std::int32_t> mapSourceTypes, bool displayElevationGraphOption, bool displayDistanceMarkerOption) {
    // The controller has to be owned by a shared_ptr, because loadView and the cells call
    // shared_from_this.
    return std::make_shared<KVUMapOptionsViewController>(std::move(mapSourceTypes), displayElevationGraphOption,
                                                         displayDistanceMarkerOption);
}

KVUMapOptionsViewController::KVUMapOptionsViewController(std::vector<std::int32_t> mapSourceTypes, bool displayElevationGraphOption,
                                                         bool displayDistanceMarkerOption)
    : ui::ViewController("KVUMapOptionsViewController"),
      mapSourceTypes_(std::move(mapSourceTypes)),
      displayElevationGraphOption_(displayElevationGraphOption),
      displayDistanceMarkerOption_(displayDistanceMarkerOption) {
    setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
    setModalTransitionStyle(ui::ModalTransitionStyle::PartialCurl);
}

void KVUMapOptionsViewController::loadView() {
    ui::ViewController::loadView();
    sheet_ = std::make_shared<ui::View>(view()->bounds());
    // Only the width follows the view; top and height depend on the number of rows and come from
    // layoutTableView.
    sheet_->setAutoresizingMask(ui::FlexibleWidth);
    sheet_->setShadowOffset({0, -kSheetShadowOffset});
    sheet_->setShadowRadius(kSheetShadowRadius);
    sheet_->setShadowOpacity(kSheetShadowOpacity);
    // The order of adding matters: the sheet goes under the table, and the button that closes the
    // screen goes in last, above the table, which covers the whole view and would otherwise lie
    // over it.
    view()->addSubview(sheet_);
    auto table = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    table->setSectionHeaderHeight(kSectionHeaderHeight);
    table->setSectionFooterHeight(kSectionFooterHeight);
    table->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    view()->addSubview(table);
    table_ = table;
    auto self = std::static_pointer_cast<KVUMapOptionsViewController>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // Has to come before the view's colour is read and cleared below, since the style is what the
    // sheet's colour is taken from.
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "General.tableViewController");
    // The screen's colour is the sheet's; the map shows around it.
    sheet_->setBackgroundColor(view()->backgroundColor());
    view()->setBackgroundColor(ui::Color::clear());

    // Has no height until layoutTableView gives it the room above the sheet.
    curl_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect(0, 0, view()->bounds().width(), 0));
    curl_->setAutoresizingMask(ui::FlexibleWidth);
    // The controller owns the button, so a strong pointer in the button's action would keep both
    // alive for good.
    std::weak_ptr<KVUMapOptionsViewController> weak = self;
    curl_->addTarget(
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->dismissViewController(true);
        },
        ui::TouchUpInside);
    view()->addSubview(curl_);
}

void KVUMapOptionsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto table = table_.lock();
    if (!table) return;
    // The table must be clear for the sheet behind it to show through.
    table->setBackgroundColor(ui::Color::clear());
    table->setBackgroundView(nullptr);
    // Read at each appearance, as the source may have been changed elsewhere. Without settings the
    // last known one stays checked.
    if (auto settings = routesSettings()) currentMapSourceType_ = settings->mapSourceType();
    table->reloadData();
    layoutTableView();
}

// Pushes the rows down with a top inset and fits the sheet and the button to it. With 5 sources,
// both switches and a view 480 high: 7 * 42 + 2 * 10 + 2 * 10 + 44 = 378, so the inset is 102. The
// rows and their section margins fill 102 to 436, which leaves 44 below them; the sheet starts at
// 102 - 12 = 90, and the button covers the 90 points above it.
void KVUMapOptionsViewController::layoutTableView() {
    auto table = table_.lock();
    if (!table) return;
    // Each bool adds 0 or 1 row.
    const int rows = static_cast<int>(mapSourceTypes_.size()) + displayDistanceMarkerOption_ + displayElevationGraphOption_;
    const float height = std::trunc(rows * kRowHeight + 2 * table->sectionHeaderHeight() + 2 * table->sectionFooterHeight() + kCurlRoom);
    ui::EdgeInsets inset = table->contentInset();
    inset.top = view()->bounds().height() - height;
    table->setContentInset(inset);
    // Scrolls to the start of the inset, so that the table opens with its first section right
    // below the free room.
    table->setContentOffset({0, -inset.top});
    const ui::Rect b = view()->bounds();
    // With more rows than fit, the inset turns negative; the sheet then starts at 0 and the button
    // has no height.
    const float sheetTop = std::max(0.0f, inset.top - kSheetMargin);
    sheet_->setFrame(ui::Rect(0, sheetTop, b.width(), b.height() - sheetTop));
    curl_->setFrame(ui::Rect(0, 0, b.width(), sheetTop));
}

// ---- the table ----

int KVUMapOptionsViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

// The switches' section may have no rows, yet it still exists and its header and footer count in
// the layout.
int KVUMapOptionsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section == kSourcesSection) return static_cast<int>(mapSourceTypes_.size());
    return static_cast<int>(displayDistanceMarkerOption_) + static_cast<int>(displayElevationGraphOption_);
}

std::shared_ptr<ui::TableViewCell> KVUMapOptionsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<SessionDetailBaseCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<SessionDetailBaseCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setHeight(kRowHeight);
    }
    // Both kinds of row share one reuse identifier, so a reused cell may still carry a switch or a
    // check mark.
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(ui::TableViewCellAccessory::None);
    if (ip.section == kSourcesSection) {
        const std::int32_t source = mapSourceTypes_[static_cast<std::size_t>(ip.row)];
        std::string title = KVUMapHelper::localizedStringForMapSourceType(source);
        if (lacksApiKey(source))
            title = KVFillFormat(KVLocalizedString("%@ (needs an API key)", "A map that cannot be shown until its server's key is configured"),
                                 {title});
        cell->textLabel().setText(title);
        // A row that cannot be chosen does not light up either; tableViewDidSelectRowAtIndexPath
        // turns it down by the same test.
        cell->setSelectionStyle(lacksApiKey(source) ? ui::TableViewCellSelectionStyle::None : ui::TableViewCellSelectionStyle::Gray);
        if (source == currentMapSourceType_) cell->setAccessoryType(ui::TableViewCellAccessory::Checkmark);
    } else {
        // Distance markers come first when offered. If only the elevation graph is offered, row 0
        // is not the distance row and becomes the graph's.
        const bool distanceRow = displayDistanceMarkerOption_ && ip.row == 0;
        cell->textLabel().setText(distanceRow ? KVLocalizedString("Distance Markers", "Label for switching distance markers on or off")
                                              : KVLocalizedString("Elevation Graph", "Elevation Graph"));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto control = std::make_shared<ui::Switch>();
        const auto settings = routesSettings();
        // Without settings the switch shows off.
        control->setOn(settings && (distanceRow ? settings->showDistanceMarkers() : settings->showElevationGraph()));
        // Held weakly, since the controller may be gone when the switch fires. The kind of row is
        // captured with it, so the action needs no index path.
        std::weak_ptr<KVUMapOptionsViewController> weak = std::static_pointer_cast<KVUMapOptionsViewController>(shared_from_this());
        control->addTarget(
            [weak, distanceRow](ui::Control& c) {
                auto self = weak.lock();
                if (!self) return;
                if (distanceRow)
                    self->showDistanceMarkersChanged(static_cast<ui::Switch&>(c));
                else
                    self->showElevationGraphChanged(static_cast<ui::Switch&>(c));
            },
            ui::ValueChanged);
        cell->setAccessoryView(control);
    }
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(
        *cell, ip.row % 2 == 0 ? "General.tableView.cell" : "General.tableView.cell General.tableView.cell2");
    // The first row of each section has nothing above it to be separated from.
    cell->separator()->setHidden(ip.row == 0);
    cell->textLabel().setAdjustsFontSizeToFitWidth(true);
    cell->textLabel().setMinimumFontSize(kMinimumFontSize);
    return cell;
}

float KVUMapOptionsViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

// Header and footer heights come from the table's own values, the same ones layoutTableView adds
// up; if they differed, the rows would miss the sheet.
float KVUMapOptionsViewController::tableViewHeightForHeaderInSection(ui::TableView& tv, int) { return tv.sectionHeaderHeight(); }

float KVUMapOptionsViewController::tableViewHeightForFooterInSection(ui::TableView& tv, int) { return tv.sectionFooterHeight(); }

void KVUMapOptionsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    if (ip.section != kSourcesSection || ip.row < 0 || static_cast<std::size_t>(ip.row) >= mapSourceTypes_.size()) return;
    const std::int32_t type = mapSourceTypes_[static_cast<std::size_t>(ip.row)];
    if (lacksApiKey(type)) return;
    auto d = delegate();
    // Has to be read before the delegate is asked to switch, because afterwards its map may
    // already show the new source.
    const std::optional<std::int32_t> shown = d ? d->shownMapSourceType() : std::nullopt;
    // Only an explicit false refuses. Both true and nullopt go on to the saving.
    if (d && d->changeMapSourceType(type) == std::optional<bool>(false)) return;
    if (auto settings = routesSettings()) {
        // Kept for the way back, so it must be read before the setter runs.
        const std::int32_t before = settings->mapSourceType();
        settings->setMapSourceType(type);
        settings->saveToUserDefaults();
        // An empty string means the save was kept; anything else is the reason shown to the rider.
        if (const std::string why = keepSavedSettings(this, {{"mapSourceType", before}}); !why.empty()) {
            // Not kept: the owner's map goes back to what it showed, the check mark stays, and no
            // other map is told to switch.
            const std::int32_t back = shown.value_or(before);
            // Example: the setting was 0, the owner's map showed 2 and the rider chose 3. On a
            // failed save the map is sent back to 2, not to 0; had the owner given no source, it
            // would go to 0.
            if (d && back != type) d->changeMapSourceType(back);
            makeSettingNotSavedAlert(why)->show();
            return;
        }
    }
    // Set only now that nothing can refuse the choice any more; the reload moves the check mark.
    currentMapSourceType_ = type;
    tv.reloadData();
    if (d) d->mapOptionsChanged();
    platform::Analytics::shared().logEvent("Map.Type.Changed", {{"MapType", KVUMapHelper::usageNameForMapSourceType(type)}});
    postNotificationNameObjectUserObject(kNotifyMapSourceTypeChanged, this, platform::Value(static_cast<std::int64_t>(type)));
    dismissViewController(true);
}

// ---- the switches ----

bool KVUMapOptionsViewController::keepSwitch(ui::Switch& control, const char* name, bool before,
                                             void (KVURoutesSettingsProtocol::*set)(bool)) {
    // The caller passes the value from before the change, which by now only the setting still
    // holds, as the control has already flipped. Without settings there is nothing to save, and
    // the change counts as kept.
    auto settings = routesSettings();
    if (!settings) return true;
    ((*settings).*set)(control.isOn());
    settings->saveToUserDefaults();
    const std::string why = keepSavedSettings(this, {{name, before}});
    if (why.empty()) return true;
    // Puts the control back to the old value, so that it does not show a choice that was lost.
    control.setOn(before, true);
    makeSettingNotSavedAlert(why)->show();
    return false;
}

// The old value is read as an argument, before keepSwitch stores the new one. The delegate hears
// of the change only if it was kept, or if there are no settings to keep it in.
void KVUMapOptionsViewController::showDistanceMarkersChanged(ui::Switch& control) {
    auto settings = routesSettings();
    if (settings && !keepSwitch(control, "showDistanceMarkers", settings->showDistanceMarkers(),
                                &KVURoutesSettingsProtocol::setShowDistanceMarkers))
        return;
    if (auto d = delegate()) d->mapOptionsChanged();
}

// Follows the same path as the distance markers, with its own setting name and setter; the name
// and the setter passed must belong to the same setting, or a failed save would put back the wrong
// one.
void KVUMapOptionsViewController::showElevationGraphChanged(ui::Switch& control) {
    auto settings = routesSettings();
    if (settings && !keepSwitch(control, "showElevationGraph", settings->showElevationGraph(),
                                &KVURoutesSettingsProtocol::setShowElevationGraph))
        return;
    if (auto d = delegate()) d->mapOptionsChanged();
}
