#include "app/grid/KVDataGridContainer.h"

#include "app/grid/KVDataViewDefaults.h"
#include "framework/core/KVNotifications.h"
#include "ui/Animation.h"

namespace {

const ui::Rect kGridFrame{0, 0, 320, 195};
constexpr float kGridPadding = 4, kCellPadding = 2;  // points
constexpr float kPickerIconSpacing = 20;

}  // namespace

KVDataGridContainer::KVDataGridContainer(const ui::Rect& frame) : ui::View(frame) {
    dataGrid_ = std::make_shared<KVDataGridView>(kGridFrame, 2, 3);
    // Only this grid's edit mode moves this picker.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyShowDataViewPicker, dataGrid_.get(),
                   [this](const platform::Notification&) { notifiedShowDataViewPicker(); });
    center.observe(observers_, kNotifyHideDataViewPicker, dataGrid_.get(),
                   [this](const platform::Notification&) { notifiedHideDataViewPicker(); });
    dataGrid_->setDataViewsBackgroundColor(ui::Color(1.0f, 0.05f, 0.05f, 0.79f));
    dataGrid_->setDataViewsStrokeColor(ui::Color(0.56f, 0.05f, 0.05f, 1.0f));
    dataGrid_->setBackgroundColor(ui::Color::clear());
    dataGrid_->setPadding(kGridPadding);
    dataGrid_->setDataViewPadding(kCellPadding);
    dataGrid_->setDelegate(this);
    auto icons = KVDataViewDefaults::getAvaliableDataViewIconsForDataGridContainer(this);
    picker_ = std::make_shared<KVDataViewPickerView>(dataViewPickerFrameHidden(), std::move(icons));
    picker_->setIconSpacing(kPickerIconSpacing);
    picker_->setHidden(false);
    addSubview(picker_);
    addSubview(dataGrid_);
}

KVDataGridContainer::~KVDataGridContainer() {
    dataGrid_->setDelegate(nullptr);
    for (const auto& icon : picker_->dataViewIcons()) icon->setDelegate(nullptr);
}

void KVDataGridContainer::showDataViewPickerAnimated(bool animated) {
    auto picker = picker_;
    auto move = [picker] { picker->setFrame(dataViewPickerFrameVisible()); };
    if (animated) ui::Animation::animate(kPickerDuration, move);
    else move();
}

void KVDataGridContainer::hideDataViewPickerAnimated(bool animated) {
    auto picker = picker_;
    auto move = [picker] { picker->setFrame(dataViewPickerFrameHidden()); };
    if (animated) ui::Animation::animate(kPickerDuration, move);
    else move();
}

// The container grows and shrinks with the picker's slide rather than at once: the grid and its
// gear move with it, so a second tap on the gear meanwhile does not turn the edit mode back.
void KVDataGridContainer::notifiedShowDataViewPicker() {
    ui::Animation::animate(kPickerDuration, [this] {
        showDataViewPickerAnimated(false);
        growBy(kPickerGrowth);
    });
}

void KVDataGridContainer::notifiedHideDataViewPicker() {
    ui::Animation::animate(kPickerDuration, [this] {
        hideDataViewPickerAnimated(false);
        growBy(-kPickerGrowth);
    });
}

void KVDataGridContainer::growBy(float height) {
    ui::Rect f = frame();
    f.size.height += height;
    setFrame(f);
}

void KVDataGridContainer::dataViewWasSelected(const std::shared_ptr<KVDataView>& dataView) {
    if (dataView) picker_->selectIconWithName(dataView->name());
}

void KVDataGridContainer::dataViewIconWasSelected(KVDataViewPickerIcon& icon) {
    const std::string name = icon.dataViewName();
    auto cell = KVDataViewDefaults::newDataViewWithName(name);
    picker_->selectIconWithName(name);
    // A kind the catalogue cannot build is ignored; the selected cell stays.
    if (cell) dataGrid_->replaceSelectedDataViewWith(cell);
}
