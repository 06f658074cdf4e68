/*
 * Declares a screen that answers for its own table, picker and alert, so those views call straight
 * back into it. Picking is a small state machine: chooseRate sets the mode, the range and the
 * starting value, the picker callbacks derive rows from them, and donePickingHeartrate stores the
 * result. The view accessors dereference without a check, so they may be used only once the view
 * is loaded. The object must be owned by a shared_ptr, because it passes itself on as delegate.
 */
#pragma once
// The heart-rate zones overview ("Heart Rate Zones"): the rider's maximum and resting rate, the
// six zone borders, a description of each zone, and the way into the border editor. A changed
// rate can recalculate the borders from the heart-rate reserve. Opened by class name
// ("HeartrateZonesOverviewViewController"). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

class HeartrateZonesOverviewViewController : public ui::ViewController,
                                             public ui::TableViewDataSource,
                                             public ui::TableViewDelegate,
                                             public ui::PickerViewDataSource,
                                             public ui::PickerViewDelegate,
                                             public ui::AlertViewDelegate {
public:
    static constexpr double kPickerSeconds = 0.3;
    // Stands for "no rate": the first row of the resting list yields it, it is stored like any
    // other rate, and the screen shows it as "--".
    static constexpr int kUnknownRate = -1;
    // Sizes the table, the card behind it and the rows alike: two rows make 72.
    static constexpr float kRowHeight = 36;

    static void registerLayout();
    HeartrateZonesOverviewViewController();
    ~HeartrateZonesOverviewViewController() override;
    std::string className() const override { return "HeartrateZonesOverviewViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void changeDescriptionText(int tag);
    // Uses whatever mode and value the last chooseRate left, so it belongs after that call.
    void donePickingHeartrate();
    void editHeartRateZonesClicked();
    // Row 0 the maximum, row 1 the resting rate.
    void chooseRate(int row);

    // The picker's rows and their values.
    int pickerRowCount() const;
    // Does not check the row; callers keep it below pickerRowCount.
    int valueForPickerRow(int row) const;
    std::string titleForPickerRow(int row) const;

    bool isMaxHRPicked() const { return isMaxHRPicked_; }
    int pickedHeartrate() const { return pickedHeartrate_; }
    int pickerMinValue() const { return pickerMinValue_; }
    int pickerMaxValue() const { return pickerMaxValue_; }
    ui::Label& borderLabel(int index) { return *borderLabels_[std::size_t(index)]; }  // 0 begin .. 5 end
    ui::Label& zoneLabel(int zone) { return *zoneLabels_[std::size_t(zone)]; }         // 0 Easy .. 4 Red Line
    // Valid later than the other view accessors: the cells are made in viewDidLoad, not in
    // loadView.
    ui::TableViewCell& tableCell(int row) { return *tableCells_[std::size_t(row)]; }
    ui::TableView& tableView() { return *tableView_; }
    ui::PickerView& pickerView() { return *pickerView_; }
    ui::View& pickerParentView() { return *pickerParentView_; }
    ui::View& descriptionBorderView() { return *descriptionBorderView_; }
    ui::TextView& descriptionTextView() { return *descriptionTextView_; }
    ui::Button& editHeartRateZonesButton() { return *editHeartRateZonesButton_; }
    ui::Button& zoneButton(int tag) { return *zoneButtons_[std::size_t(tag)]; }
    // Null unless a question is open; the answer, either button, clears it.
    const std::shared_ptr<ui::AlertView>& recalculateAlert() const { return recalculateAlert_; }

    // Table, picker and alert answers.
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    // Asked again on each reload, so a changed range shows only after reloadAllComponents.
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return pickerRowCount(); }
    float pickerViewWidthForComponent(ui::PickerView&, int) override { return 175; }
    float pickerViewRowHeightForComponent(ui::PickerView&, int) override { return 40; }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override { return titleForPickerRow(row); }
    void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

private:
    void updateRateValues();
    void updateBorderLabels();
    std::string rateText(int value) const;
    void localizeUI();

    // True while the maximum is being picked, false for the resting rate. It decides the row
    // layout and which setting Done writes.
    bool isMaxHRPicked_ = true;
    // The picker's current value, not yet stored.
    int pickedHeartrate_ = kUnknownRate;
    // Both ends are included. chooseRate replaces them on each opening, so that the two rates stay
    // 15 apart.
    int pickerMinValue_ = 30, pickerMaxValue_ = 250;
    std::vector<std::shared_ptr<ui::TableViewCell>> tableCells_;
    // borderLabels_ has six entries and zoneLabels_ five, both from the lowest zone upward
    // although the screen shows them the other way round.
    std::vector<std::shared_ptr<ui::Label>> borderLabels_, zoneLabels_;
    std::vector<std::shared_ptr<ui::Button>> zoneButtons_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> descriptionBorderView_, pickerParentView_;
    std::shared_ptr<ui::TextView> descriptionTextView_;
    std::shared_ptr<ui::PickerView> pickerView_;
    std::shared_ptr<ui::Button> pickerDoneButton_, editHeartRateZonesButton_;
    std::shared_ptr<ui::AlertView> recalculateAlert_;
    // Holds the settings observer whose callback uses this object, so it must not outlive the
    // screen.
    platform::ObserverBag observers_;
};
