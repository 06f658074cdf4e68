#pragma once
// The map options screen: the map sources the calling map offers, one checked (the setting
// "mapSourceType"), and where the caller asks for them switches for distance markers and the
// elevation graph. The rows sit on a sheet at the bottom of the screen, under the curled-up page
// of the map that presented it; the map stays in sight above, and a tap there closes the screen.
//
// Choosing a source asks the delegate first (changeMapSourceType; false refuses it), then
// stores and saves the setting, tells the delegate (mapOptionsChanged), counts the change
// ("Map.Type.Changed") and posts "kNotifyMapSourceTypeChanged" with the source, on which
// every map view switches; then the screen closes. A switch stores and saves its setting and
// tells the delegate; the screen stays. A choice the disk does not keep goes back - the setting,
// the check mark or the switch, and the delegate's map to the source it showed - and the rider
// is told the system's reason ("The setting could not be saved"); the screen stays open.
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/routes/KVURoutesSettingsProtocol.h"
#include "ui/Button.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KVUMapOptionsDelegate {
public:
    virtual ~KVUMapOptionsDelegate() = default;
    // Any option changed.
    virtual void mapOptionsChanged() = 0;
    // The owner switches its map; false refuses the source. Owners that do not switch
    // themselves answer nullopt (not asked).
    virtual std::optional<bool> changeMapSourceType(std::int32_t sourceType) {
        (void)sourceType;
        return std::nullopt;
    }
    // The source the owner's map shows now, where it may differ from the setting; nullopt: the
    // setting's.
    virtual std::optional<std::int32_t> shownMapSourceType() const { return std::nullopt; }
};

class KVUMapOptionsViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    static constexpr float kRowHeight = 42;
    static constexpr float kSectionHeaderHeight = 10;
    static constexpr float kSectionFooterHeight = 10;
    // Room above the rows that the page curl leaves.
    static constexpr float kCurlRoom = 44;
    // The sheet under the rows reaches this far above them.
    static constexpr float kSheetMargin = 12;
    static constexpr float kMinimumFontSize = 12;
    static constexpr const char* kCellIdentifier = "mapSourceTypeCell";

    static std::shared_ptr<KVUMapOptionsViewController> initWithSupportedMapSourceTypesDisplayElevationGraphOptionDisplayDistanceMarkerOption(
        std::vector<std::int32_t> mapSourceTypes, bool displayElevationGraphOption, bool displayDistanceMarkerOption);
    KVUMapOptionsViewController(std::vector<std::int32_t> mapSourceTypes, bool displayElevationGraphOption,
                                bool displayDistanceMarkerOption);
    std::string className() const override { return "KVUMapOptionsViewController"; }

    std::shared_ptr<KVUMapOptionsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KVUMapOptionsDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KVURoutesSettingsProtocol> routesSettings() const { return routesSettings_.lock(); }
    void setRoutesSettings(std::weak_ptr<KVURoutesSettingsProtocol> s) { routesSettings_ = std::move(s); }

    const std::vector<std::int32_t>& mapSourceTypes() const { return mapSourceTypes_; }
    bool displayElevationGraphOption() const { return displayElevationGraphOption_; }
    bool displayDistanceMarkerOption() const { return displayDistanceMarkerOption_; }
    std::int32_t currentMapSourceType() const { return currentMapSourceType_; }
    std::shared_ptr<ui::TableView> mapSourceTypesTableView() const { return table_.lock(); }
    // The sheet the rows sit on, and what lies over the map above it (closes the screen).
    const ui::View::Ptr& sheet() const { return sheet_; }
    const std::shared_ptr<ui::Button>& curl() const { return curl_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // ---- the table ----
    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForHeaderInSection(ui::TableView& tv, int section) override;
    float tableViewHeightForFooterInSection(ui::TableView& tv, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    // ---- the switches ----
    void showDistanceMarkersChanged(ui::Switch& control);
    void showElevationGraphChanged(ui::Switch& control);

private:
    void layoutTableView();
    // A switch's setting stored and saved (`set`); one the disk did not keep goes back with the
    // switch, told why. Whether it was kept.
    bool keepSwitch(ui::Switch& control, const char* name, bool before, void (KVURoutesSettingsProtocol::*set)(bool));

    std::weak_ptr<KVUMapOptionsDelegate> delegate_;
    std::weak_ptr<KVURoutesSettingsProtocol> routesSettings_;
    std::weak_ptr<ui::TableView> table_;
    ui::View::Ptr sheet_;
    std::shared_ptr<ui::Button> curl_;
    std::vector<std::int32_t> mapSourceTypes_;
    bool displayElevationGraphOption_;
    bool displayDistanceMarkerOption_;
    std::int32_t currentMapSourceType_ = 0;
};
