#pragma once
// The live-value grid of the ride tab: columns x rows slots (2 x 3 there), each showing a cell
// (KVDataView), over a background picture, with a gear button on a grid-line crossing that
// switches edit mode and collapse/expand arrows at the bottom centre. In edit mode one cell is
// selected (it pulses and shows its outline) and a picked cell kind replaces it; leaving edit
// mode saves the layout. The grid refreshes every cell when a ride stops or is deleted and
// when the unit system changes; the cells refresh themselves from their own notifications.
// Main thread only.
//
// Slots the loader could not fill hold no cell (null) and are skipped everywhere. A cell
// spanning more slots than remain to the right or below is kept to the slots that exist.
#include <memory>
#include <optional>
#include <vector>

#include "app/grid/KVDataGridPosition.h"
#include "app/grid/KVDataSensorValueView.h"
#include "app/grid/KVDataView.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/View.h"

class KVDataGridViewDelegate {
public:
    virtual ~KVDataGridViewDelegate() = default;
    virtual void dataViewWasSelected(const std::shared_ptr<KVDataView>& dataView) = 0;
};

class KVDataGridView : public ui::View, public KVDataSensorValueViewDataSource {
public:
    using Slots = std::vector<std::vector<std::shared_ptr<KVDataView>>>;  // [column][row]

    static constexpr float kSettingsButtonSize = 44;  // points
    static constexpr double kArrowsDuration = 0.2;    // seconds
    static inline const char kEditModeEvent[] = "Main.SessionParameterSettings.Opened";

    // Made through std::make_shared (cells keep a weak reference back).
    explicit KVDataGridView(const ui::Rect& frame, int columns = 2, int rows = 3);
    ~KVDataGridView() override;
    std::string className() const override { return "KVDataGridView"; }

    // Places a cell in a slot: frame, padding, colours, corner shapes; a cell already in a
    // slot it covers is dropped.
    void setDataViewAtPosition(const std::shared_ptr<KVDataView>& dataView, KVDataGridPosition position);
    // Edit mode: the selected cell gives way to `dataView` in its slot, which becomes selected.
    void replaceSelectedDataViewWith(const std::shared_ptr<KVDataView>& dataView);
    // Takes the cell out of the grid (its slots become empty).
    void removeDataView(const std::shared_ptr<KVDataView>& dataView);
    void setSelectedDataView(const std::shared_ptr<KVDataView>& dataView);
    const std::shared_ptr<KVDataView>& selectedDataView() const { return selectedDataView_; }
    void setSettingsButtonPosition(KVDataGridPosition position);
    KVDataGridPosition settingsButtonPosition() const { return settingsButtonPosition_; }
    // The gear button's action: enters or leaves edit mode.
    void settingsButtonTaped();
    void startWiggling();
    void stopWiggling();
    // update() on every cell.
    void updateDataViews();
    void enlargeHandleImageAnimated(bool animated);
    // Collapsed, only the last row lies whole under the header bar; the rows above are faded
    // out so that no strip of them shows at the screen's top edge. Kept for cells placed later.
    void setUpperRowsAlpha(float alpha);
    float upperRowsAlpha() const { return upperRowsAlpha_; }
    void reduceHandleImageAnimated(bool animated);

    bool shouldSensorValueViewDisplayZones(const KVDataSensorValueView& view) override;
    std::optional<std::vector<float>> zonesForSensorValueView(const KVDataSensorValueView& view) override;

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    float padding() const { return padding_; }
    void setPadding(float p) { padding_ = p; }
    float dataViewPadding() const { return dataViewPadding_; }
    void setDataViewPadding(float p) { dataViewPadding_ = p; }
    const Slots& dataViews() const { return dataViews_; }
    // The cell in a slot; null for an empty slot or one outside the grid.
    std::shared_ptr<KVDataView> dataViewAt(KVDataGridPosition position) const;
    // The distinct cells, top-left first.
    std::vector<std::shared_ptr<KVDataView>> allDataViews() const;
    const std::optional<ui::Color>& dataViewsBackgroundColor() const { return dataViewsBackgroundColor_; }
    void setDataViewsBackgroundColor(std::optional<ui::Color> c) { dataViewsBackgroundColor_ = std::move(c); }
    const std::optional<ui::Color>& dataViewsStrokeColor() const { return dataViewsStrokeColor_; }
    void setDataViewsStrokeColor(std::optional<ui::Color> c) { dataViewsStrokeColor_ = std::move(c); }
    bool changingViews() const { return changingViews_; }
    ui::Button& settingsButton() { return *settingsButton_; }
    ui::ImageView& settingsImageView() { return *settingsImageView_; }
    ui::ImageView& toggleButtonImageView() { return *toggleButtonImageView_; }
    ui::ImageView& handleImageView() { return *handleImageView_; }
    ui::ImageView& backgroundView() { return *backgroundView_; }
    ui::ImageView& smallDatagridBackgroundView() { return *smallDatagridBackgroundView_; }
    const ui::Rect& handleImageRectLarge() const { return handleImageRectLarge_; }
    const ui::Rect& toggleButtonImageRectUp() const { return toggleButtonImageRectUp_; }
    const ui::Rect& toggleButtonImageRectDown() const { return toggleButtonImageRectDown_; }
    const ui::Rect& smallDatagridRect() const { return smallDatagridRect_; }
    void setSmallDatagridRect(const ui::Rect& r) { smallDatagridRect_ = r; }
    KVDataGridViewDelegate* delegate() const { return delegate_; }
    // Not owned; the delegate clears itself when it goes.
    void setDelegate(KVDataGridViewDelegate* delegate) { delegate_ = delegate; }

private:
    void evict(const std::shared_ptr<KVDataView>& dataView);
    std::vector<KVDataGridPosition> slotsOf(const KVDataView* dataView) const;
    void addCornerCodes(KVDataView& dataView, int column, int row) const;

    int columns_ = 2, rows_ = 3;
    float upperRowsAlpha_ = 1;
    float padding_ = 5, dataViewPadding_ = 5;
    Slots dataViews_;
    std::optional<ui::Color> dataViewsBackgroundColor_, dataViewsStrokeColor_;
    KVDataGridPosition settingsButtonPosition_;
    std::shared_ptr<ui::Button> settingsButton_;
    std::shared_ptr<ui::ImageView> settingsImageView_;
    bool changingViews_ = false;
    std::shared_ptr<KVDataView> selectedDataView_;
    std::shared_ptr<ui::ImageView> toggleButtonImageView_, handleImageView_;
    ui::Rect handleImageRectLarge_, toggleButtonImageRectUp_, toggleButtonImageRectDown_;
    KVDataGridViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::ImageView> backgroundView_, smallDatagridBackgroundView_;
    ui::Rect smallDatagridRect_;
    platform::ObserverBag observers_;
};
