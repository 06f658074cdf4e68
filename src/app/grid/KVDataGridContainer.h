#pragma once
// What the ride tab places: the live-value grid (320 x 195, two columns, three rows) and, in
// edit mode, the picker strip that slides out below it. The container follows the grid's
// edit mode (it grows by the picker's height while the picker shows), highlights the kind of
// the selected cell in the picker, and replaces the selected cell by a new one of the kind
// the rider taps. The ride tab loads the layout into dataGrid() and places the gear button.
#include <memory>

#include "app/grid/KVDataGridView.h"
#include "app/grid/KVDataViewPickerIcon.h"
#include "app/grid/KVDataViewPickerView.h"
#include "platform/NotificationCenter.h"
#include "ui/View.h"

class KVDataGridContainer : public ui::View, public KVDataGridViewDelegate, public KVDataViewPickerIconDelegate {
public:
    static constexpr double kPickerDuration = 0.2;  // seconds
    static constexpr float kPickerGrowth = 35;      // points the container grows while it shows

    explicit KVDataGridContainer(const ui::Rect& frame);
    ~KVDataGridContainer() override;
    std::string className() const override { return "KVDataGridContainer"; }

    void showDataViewPickerAnimated(bool animated);
    void hideDataViewPickerAnimated(bool animated);
    void dataViewWasSelected(const std::shared_ptr<KVDataView>& dataView) override;
    void dataViewIconWasSelected(KVDataViewPickerIcon& icon) override;

    KVDataGridView& dataGrid() { return *dataGrid_; }
    const std::shared_ptr<KVDataGridView>& dataGridPtr() const { return dataGrid_; }
    KVDataViewPickerView& dataViewPicker() { return *picker_; }
    static ui::Rect dataViewPickerFrameVisible() { return {0, 195, 320, 80}; }
    static ui::Rect dataViewPickerFrameHidden() { return {0, 115, 320, 80}; }

private:
    void notifiedShowDataViewPicker();
    void notifiedHideDataViewPicker();
    void growBy(float height);

    std::shared_ptr<KVDataGridView> dataGrid_;
    std::shared_ptr<KVDataViewPickerView> picker_;
    platform::ObserverBag observers_;
};
