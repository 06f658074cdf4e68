#pragma once
// One icon of the cell picker: a tile (highlighted while its kind is the selected cell's),
// the kind's picture and its title; a tap tells the delegate.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

class KVDataViewPickerIcon;

class KVDataViewPickerIconDelegate {
public:
    virtual ~KVDataViewPickerIconDelegate() = default;
    virtual void dataViewIconWasSelected(KVDataViewPickerIcon& icon) = 0;
};

class KVDataViewPickerIcon : public ui::View {
public:
    static constexpr float kTitleTop = 51, kTitleHeight = 15, kTitleFontSize = 10;  // points

    KVDataViewPickerIcon(const ui::Rect& frame, const std::string& title, const ui::Image& iconImage);
    std::string className() const override { return "KVDataViewPickerIcon"; }

    // The button's action: tells the delegate.
    void selectedIcon();
    bool highlighted() const { return backgroundImageView_->isHighlighted(); }
    void setHighlighted(bool on) { backgroundImageView_->setHighlighted(on); }

    const std::string& dataViewName() const { return dataViewName_; }
    void setDataViewName(std::string name) { dataViewName_ = std::move(name); }
    int index() const { return index_; }
    void setIndex(int i) { index_ = i; }
    KVDataViewPickerIconDelegate* delegate() const { return delegate_; }
    // Not owned; the delegate clears itself when it goes.
    void setDelegate(KVDataViewPickerIconDelegate* d) { delegate_ = d; }
    ui::ImageView& backgroundImageView() { return *backgroundImageView_; }
    ui::ImageView& iconImageView() { return *iconImageView_; }
    ui::Label& iconLabel() { return *iconLabel_; }
    ui::Button& button() { return *button_; }

private:
    std::shared_ptr<ui::ImageView> backgroundImageView_, iconImageView_;
    std::shared_ptr<ui::Label> iconLabel_;
    std::shared_ptr<ui::Button> button_;
    std::string dataViewName_;
    int index_ = 0;
    KVDataViewPickerIconDelegate* delegate_ = nullptr;
};
