/*
 * Declares the parts from which settings rows are built: stock controls extended with a key
 * string, and table cells that hold labels, images and such controls as shared members. Because
 * the key travels with the control, code handed just the control can tell which setting it belongs
 * to. Keys start empty, so whoever fills a cell must set the key along with the visible contents.
 */
#pragma once
// The rows of the settings screens and the controls that carry their setting's key. Each cell
// lays its parts out in its content view; the screen fills them on every use.
#include <memory>
#include <string>

#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/Slider.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"

class VESKSpecifier;

class VESKSwitch : public ui::Switch {
public:
    // The frame is fixed at 79 by 27 and cannot be passed in, unlike the slider, text field and
    // segmented control below, which inherit their base constructors.
    VESKSwitch() : ui::Switch(ui::Rect{0, 0, 79, 27}) {}
    std::string className() const override { return "VESKSwitch"; }
    std::string key;
};

class VESKSlider : public ui::Slider {
public:
    using ui::Slider::Slider;
    std::string className() const override { return "VESKSlider"; }
    std::string key;
};

class VESKTextField : public ui::TextField {
public:
    using ui::TextField::TextField;
    std::string className() const override { return "VESKTextField"; }
    std::string key;
};

class KVVESKSegmentedControl : public ui::SegmentedControl {
public:
    using ui::SegmentedControl::SegmentedControl;
    std::string className() const override { return "KVVESKSegmentedControl"; }
    std::string key;
};

// The test-play button of a switch row: its image centred, at the screen's scale.
class KVVESKControl : public ui::Control {
public:
    static constexpr float kSize = 44;  // points, square
    KVVESKControl() : ui::Control(ui::Rect{0, 0, kSize, kSize}) {}
    std::string className() const override { return "KVVESKControl"; }
    // The image is stored before the redraw is requested; without that request the control could
    // go on showing the previous picture.
    void setImage(const ui::Image& image) { image_ = image; setNeedsDisplay(); }
    const ui::Image& image() const { return image_; }
    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;
    std::string key;
    // Shared, so the entry stays alive as long as the button refers to it; null until it is set.
    std::shared_ptr<VESKSpecifier> specifier;

private:
    ui::Image image_;
};

class VESKPSToggleSwitchSpecifierViewCell : public ui::TableViewCell {
public:
    explicit VESKPSToggleSwitchSpecifierViewCell(std::string reuseIdentifier);
    std::string className() const override { return "VESKPSToggleSwitchSpecifierViewCell"; }
    void layoutSubviews() override;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<VESKSwitch> toggle;
};

class VESKPSTextFieldSpecifierViewCell : public ui::TableViewCell {
public:
    explicit VESKPSTextFieldSpecifierViewCell(std::string reuseIdentifier);
    std::string className() const override { return "VESKPSTextFieldSpecifierViewCell"; }
    void layoutSubviews() override;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<VESKTextField> textField;
};

class VESKPSSliderSpecifierViewCell : public ui::TableViewCell {
public:
    explicit VESKPSSliderSpecifierViewCell(std::string reuseIdentifier);
    std::string className() const override { return "VESKPSSliderSpecifierViewCell"; }
    void layoutSubviews() override;
    std::shared_ptr<VESKSlider> slider;
    std::shared_ptr<ui::ImageView> minImage, maxImage;
    std::shared_ptr<ui::Label> label;
};

// Picks the Value1 style and overrides no layout, so the positions of title and value come from
// the base cell.
class VESKPSTitleValueSpecifierViewCell : public ui::TableViewCell {
public:
    explicit VESKPSTitleValueSpecifierViewCell(std::string reuseIdentifier)
        : ui::TableViewCell(ui::TableViewCellStyle::Value1, std::move(reuseIdentifier)) {}
    std::string className() const override { return "VESKPSTitleValueSpecifierViewCell"; }
};

// Icon, title and a read-only value at the right; without an icon the title takes its place.
class KVVESKPSTextWithIconViewCell : public ui::TableViewCell {
public:
    explicit KVVESKPSTextWithIconViewCell(std::string reuseIdentifier);
    std::string className() const override { return "KVVESKPSTextWithIconViewCell"; }
    void layoutSubviews() override;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ui::ImageView> icon;
    // A plain text field, not a VESKTextField: it carries no setting key, which fits a value that
    // is shown and not edited.
    std::shared_ptr<ui::TextField> textField;
};

// Icon and title as in the cell above, with a segmented control in place of the text; that control
// has a key, so a choice can be tied to its setting.
class KVVESKPSTextWithIconAndSegmentedControlCell : public ui::TableViewCell {
public:
    explicit KVVESKPSTextWithIconAndSegmentedControlCell(std::string reuseIdentifier);
    std::string className() const override { return "KVVESKPSTextWithIconAndSegmentedControlCell"; }
    void layoutSubviews() override;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ui::ImageView> icon;
    std::shared_ptr<KVVESKSegmentedControl> segmentedControl;
};
