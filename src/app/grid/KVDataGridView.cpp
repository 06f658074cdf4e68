#include "app/grid/KVDataGridView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/elements/StorageAlerts.h"
#include "app/grid/KVDataViewDefaults.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/sensors/KVSensor.h"
#include "platform/analytics/Analytics.h"
#include "ui/Animation.h"

namespace {

// The pictures behind the cells, in the grid's coordinates (points).
const ui::Rect kBackgroundFrame{0, 0, 320, 208};
const ui::Rect kSmallBackgroundFrame{0, 126, 320, 82};
// Row of the crossing the bottom-centre arrows face, for the two-column layout.
constexpr int kArrowsRow = 3;

template <class Module>
bool activeSensorConnected(const std::shared_ptr<Module>& module) {
    return module && module->activeSensor() && module->activeSensor()->sensorStatus() == KVSensor::kStatusConnected;
}

}  // namespace

KVDataGridView::KVDataGridView(const ui::Rect& frame, int columns, int rows) : ui::View(frame) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kNotifySessionDidStop, kNotifySessionDelete, kNotifySettingsMetricChanged})
        center.observe(observers_, name, nullptr, [this](const platform::Notification&) { updateDataViews(); });

    toggleButtonImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("arrows_up.png"));
    toggleButtonImageView_->setHighlightedImage(ui::Image::named("arrows_down.png"));
    handleImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("handle.png"));

    const float w = frame.width(), h = frame.height();
    const ui::Size handle = handleImageView_->frame().size;
    const ui::Size arrows = toggleButtonImageView_->frame().size;
    handleImageRectLarge_ = {std::round(w * 0.5f - handle.width * 0.5f), h - 2, handle.width, handle.height};
    toggleButtonImageRectUp_ = {std::round(w * 0.5f) - std::round(arrows.width * 0.5f) + 0.6f,
                                h - std::round(arrows.height * 0.8f), arrows.width, arrows.height};
    toggleButtonImageRectDown_ = {std::round(w * 0.5f) - std::round(arrows.width * 0.5f),
                                  h - std::round(arrows.height) - 1, arrows.width, arrows.height};
    toggleButtonImageView_->setFrame(toggleButtonImageRectUp_);
    handleImageView_->setFrame(handleImageRectLarge_);
    handleImageView_->setHidden(true);
    addSubview(handleImageView_);

    backgroundView_ = std::make_shared<ui::ImageView>(kBackgroundFrame);
    backgroundView_->setImage(ui::Image::named("datagrid_background.png"));
    addSubview(backgroundView_);
    addSubview(toggleButtonImageView_);
    bringSubviewToFront(toggleButtonImageView_.get());

    rows_ = std::max(rows, 1);
    columns_ = std::max(columns, 1);
    setBackgroundColor(ui::Color::darkGray());

    settingsButton_ = ui::Button::make(ui::Button::Type::Custom, {0, 0, kSettingsButtonSize, kSettingsButtonSize});
    settingsButton_->addTarget([this](ui::Control&) { settingsButtonTaped(); }, ui::TouchUpInside);
    settingsImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("gears-white.png"));
    addSubview(settingsButton_);
    addSubview(settingsImageView_);
    const ui::Image overlay = ui::Image::named("gears_overlay_selected.png");
    settingsButton_->setImage(overlay, ui::StateHighlighted);
    settingsButton_->setImage(overlay, ui::StateSelected);

    dataViews_.assign(std::size_t(columns_), std::vector<std::shared_ptr<KVDataView>>(std::size_t(rows_)));

    setClipsToBounds(false);
    setShadowOffset({0, 3});
    setShadowOpacity(0.75f);

    smallDatagridBackgroundView_ = std::make_shared<ui::ImageView>(kSmallBackgroundFrame);
    smallDatagridBackgroundView_->setImage(ui::Image::named("datagrid_2values_background"));
    smallDatagridBackgroundView_->setAlpha(0);
    insertSubviewBelow(smallDatagridBackgroundView_, toggleButtonImageView_.get());
}

KVDataGridView::~KVDataGridView() {
    for (const auto& cell : allDataViews()) cell->setInactive();
}

std::shared_ptr<KVDataView> KVDataGridView::dataViewAt(KVDataGridPosition p) const {
    if (p.column < 0 || p.row < 0 || p.column >= columns_ || p.row >= rows_) return nullptr;
    return dataViews_[std::size_t(p.column)][std::size_t(p.row)];
}

std::vector<std::shared_ptr<KVDataView>> KVDataGridView::allDataViews() const {
    std::vector<std::shared_ptr<KVDataView>> cells;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            if (auto cell = dataViews_[std::size_t(c)][std::size_t(r)];
                cell && std::find(cells.begin(), cells.end(), cell) == cells.end())
                cells.push_back(cell);
    return cells;
}

std::vector<KVDataGridPosition> KVDataGridView::slotsOf(const KVDataView* dataView) const {
    std::vector<KVDataGridPosition> slots;
    for (int c = 0; c < columns_; ++c)
        for (int r = 0; r < rows_; ++r)
            if (dataViews_[std::size_t(c)][std::size_t(r)].get() == dataView) slots.push_back({c, r});
    return slots;
}

void KVDataGridView::evict(const std::shared_ptr<KVDataView>& dataView) {
    for (auto slot : slotsOf(dataView.get())) dataViews_[std::size_t(slot.column)][std::size_t(slot.row)].reset();
    dataView->setInactive();
    dataView->removeFromSuperview();
    if (selectedDataView_ == dataView) {
        dataView->setSelectedForChange(false);
        dataView->stopWiggling();
        selectedDataView_.reset();
    }
}

void KVDataGridView::addCornerCodes(KVDataView& dataView, int i, int j) const {
    if (i == 0 && j == 0) dataView.roundedCorners().push_back(kDataCornerTopLeft);
    else if (j == 0 && i == columns_ - 1) dataView.roundedCorners().push_back(kDataCornerTopRight);
    else if (i == columns_ - 1 && j == rows_ - 1) dataView.roundedCorners().push_back(kDataCornerBottomRight);
    else if (i == 0 && j == rows_ - 1) dataView.roundedCorners().push_back(kDataCornerBottomLeft);

    const int bc = settingsButtonPosition_.column, br = settingsButtonPosition_.row;
    if (i == bc && j == br) dataView.concaveCorners().push_back(kDataCornerTopLeft);
    else if (i == bc - 1 && j == br) dataView.concaveCorners().push_back(kDataCornerTopRight);
    else if (i == bc - 1 && j == br - 1) dataView.concaveCorners().push_back(kDataCornerBottomRight);
    else if (i == bc && j == br - 1) dataView.concaveCorners().push_back(kDataCornerBottomLeft);

    if (i == 1 && j == kArrowsRow) dataView.concaveCorners().push_back(kDataCornerTopLeft);
    else if (i == 0 && j == kArrowsRow) dataView.concaveCorners().push_back(kDataCornerTopRight);
    else if (i == 0 && j == kArrowsRow - 1) dataView.concaveCorners().push_back(kDataCornerBottomRight);
    else if (i == 1 && j == kArrowsRow - 1) dataView.concaveCorners().push_back(kDataCornerBottomLeft);
}

void KVDataGridView::setDataViewAtPosition(const std::shared_ptr<KVDataView>& cell, KVDataGridPosition position) {
    if (!cell || position.column < 0 || position.row < 0 || position.column >= columns_ || position.row >= rows_)
        return;
    const int c = position.column, r = position.row;
    cell->setDataGridView(std::static_pointer_cast<KVDataGridView>(sharedFromThis()));
    cell->setPosition(position);
    if (auto sensor = std::dynamic_pointer_cast<KVDataSensorValueView>(cell))
        sensor->setDataSource(std::static_pointer_cast<KVDataGridView>(sharedFromThis()));
    if (!cell->contentColor()) cell->setContentColor(dataViewsBackgroundColor_);
    if (!cell->strokeColor()) cell->setStrokeColor(dataViewsStrokeColor_);
    cell->setPadding(dataViewPadding_);

    // A span past the last column or row keeps to the slots that exist.
    const int spanColumns = std::clamp(cell->columnWidth(), 1, columns_ - c);
    const int spanRows = std::clamp(cell->rowHeight(), 1, rows_ - r);
    const ui::Size size = bounds().size;
    const float slotWidth = std::round((size.width - 2 * padding_) / float(columns_));
    const float slotHeight = std::round((size.height - 2 * padding_) / float(rows_));
    const float w = std::round((size.width - 2 * padding_) / float(columns_) * float(spanColumns));
    const float h = std::round((size.height - 2 * padding_) / float(rows_) * float(spanRows));

    cell->roundedCorners().clear();
    cell->concaveCorners().clear();
    for (int i = c; i < c + spanColumns; ++i) {
        for (int j = r; j < r + spanRows; ++j) {
            auto& slot = dataViews_[std::size_t(i)][std::size_t(j)];
            if (slot && slot != cell) evict(std::shared_ptr<KVDataView>(slot));
            slot = cell;
            addCornerCodes(*cell, i, j);
        }
    }

    if (cell->superview() != this) addSubview(cell);
    cell->setFrame({padding_ + float(c) * slotWidth, padding_ + float(r) * slotHeight, w, h});
    if (r < rows_ - 1) cell->setAlpha(upperRowsAlpha_);
    bringSubviewToFront(settingsButton_.get());
}

void KVDataGridView::setUpperRowsAlpha(float alpha) {
    upperRowsAlpha_ = alpha;
    for (const auto& cell : allDataViews())
        if (cell->position().row < rows_ - 1) cell->setAlpha(alpha);
}

void KVDataGridView::replaceSelectedDataViewWith(const std::shared_ptr<KVDataView>& cell) {
    auto old = selectedDataView_;
    if (!old || !cell) return;
    const KVDataGridPosition position = old->position();
    const auto oldSlots = slotsOf(old.get());
    // Placing the new cell on the old one's slot drops (and deselects) the old one.
    setDataViewAtPosition(cell, position);
    // Slots the old cell covered and the new one does not get their default cells.
    for (auto slot : oldSlots)
        if (!dataViewAt(slot))
            if (auto filler = KVDataViewDefaults::newDefaultDataViewForPosition(slot, columns_, rows_)) {
                setDataViewAtPosition(filler, slot);
                filler->update();
            }
    setSelectedDataView(cell);
    cell->setSelectedForChange(true);
    cell->startWiggling();
    cell->update();
}

void KVDataGridView::removeDataView(const std::shared_ptr<KVDataView>& cell) {
    // The slots become empty: removing the entries would shift the rows below them.
    if (cell) evict(cell);
}

void KVDataGridView::setSelectedDataView(const std::shared_ptr<KVDataView>& cell) {
    if (cell == selectedDataView_) return;
    if (selectedDataView_) {
        selectedDataView_->setSelectedForChange(false);
        selectedDataView_->stopWiggling();
    }
    selectedDataView_ = cell;
    if (changingViews_ && cell) {
        cell->startWiggling();
        if (delegate_) delegate_->dataViewWasSelected(cell);
    }
}

void KVDataGridView::setSettingsButtonPosition(KVDataGridPosition position) {
    settingsButtonPosition_ = position;
    const ui::Size size = bounds().size;
    const float columnWidth = std::round((size.width - 2 * padding_) / float(columns_));
    const float rowHeight = std::round((size.height - 2 * padding_) / float(rows_));
    const float cx = padding_ + columnWidth * float(position.column);
    const float cy = padding_ + rowHeight * float(position.row) + 1;
    for (ui::View* v : {static_cast<ui::View*>(settingsImageView_.get()), static_cast<ui::View*>(settingsButton_.get())}) {
        const ui::Size s = v->frame().size;
        v->setFrame({std::floor(cx - s.width * 0.5f), std::floor(cy - s.height * 0.5f), s.width, s.height});
    }
}

void KVDataGridView::settingsButtonTaped() {
    if (!changingViews_) {
        startWiggling();
        changingViews_ = true;
        if (selectedDataView_) selectedDataView_->setNeedsDisplay();
        platform::Analytics::shared().logEvent(kEditModeEvent);
    } else {
        stopWiggling();
        const std::string why = KVDataViewDefaults::saveDataGridViewInDocuments(*this);
        changingViews_ = false;
        if (!why.empty()) {
            // The grid shows what the layout file holds, as the next start would.
            KVDataViewDefaults::retrieveDataGridViewSetupFromDocumentsForDataGridView(*this);
            updateDataViews();
            makeGridLayoutNotSavedAlert(why)->show();
        }
    }
}

void KVDataGridView::startWiggling() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kNotifyShowDataViewPicker, this);
    center.post(kNotifyLockCurrentSessionView, this);
    if (!selectedDataView_) {
        // The top-left cell, or the first there is when that slot is empty.
        auto first = dataViewAt({0, 0});
        if (!first) {
            auto all = allDataViews();
            if (!all.empty()) first = all.front();
        }
        setSelectedDataView(first);
    }
    auto selected = selectedDataView_;
    if (!selected) return;
    if (delegate_) delegate_->dataViewWasSelected(selected);
    selected->setSelectedForChange(true);
    selected->startWiggling();
}

void KVDataGridView::stopWiggling() {
    for (const auto& cell : allDataViews()) cell->stopWiggling();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kNotifyHideDataViewPicker, this);
    center.post(kNotifyUnlockCurrentSessionView, this);
}

void KVDataGridView::updateDataViews() {
    for (const auto& cell : allDataViews()) cell->update();
}

void KVDataGridView::enlargeHandleImageAnimated(bool animated) {
    if (animated) {
        auto arrows = toggleButtonImageView_;
        ui::Animation::animate(kArrowsDuration, [arrows] {
            arrows->setTransform(ui::AffineTransform::rotation(std::numbers::pi_v<float>));
        });
    } else {
        toggleButtonImageView_->setFrame(handleImageRectLarge_);
    }
}

void KVDataGridView::reduceHandleImageAnimated(bool animated) {
    if (!animated) return;
    toggleButtonImageView_->setFrame(toggleButtonImageRectUp_);
    auto arrows = toggleButtonImageView_;
    ui::Animation::animate(kArrowsDuration, [arrows] { arrows->setTransform(ui::AffineTransform()); });
}

bool KVDataGridView::shouldSensorValueViewDisplayZones(const KVDataSensorValueView& view) {
    switch (view.sensorType()) {
    case KVSensor::kTypeHeartRate: return activeSensorConnected(KVHeartrateModule::sharedKVHeartrateModule());
    case KVSensor::kTypeCadence: return activeSensorConnected(KVCadenceModule::sharedKVCadenceModule());
    default: return false;
    }
}

std::optional<std::vector<float>> KVDataGridView::zonesForSensorValueView(const KVDataSensorValueView& view) {
    auto s = KVFramework::sharedKVFramework()->settings();
    if (!s) return std::nullopt;
    switch (view.sensorType()) {
    case KVSensor::kTypeHeartRate:
        return std::vector<float>{float(s->heartRateZoneBegin()), float(s->heartRateZone12()),
                                  float(s->heartRateZone23()),    float(s->heartRateZone34()),
                                  float(s->heartRateZone45()),    float(s->heartRateZoneEnd())};
    case KVSensor::kTypeCadence:
        return std::vector<float>{float(s->cadenceZoneBegin()), float(s->cadenceZone12()), float(s->cadenceZone23()),
                                  float(s->cadenceZone34()), float(s->cadenceZoneEnd())};
    default: return std::nullopt;
    }
}
