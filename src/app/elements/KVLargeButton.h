#pragma once
// A wide tappable tile: background picture (another while touched), an icon on the left, a
// title and an optional subtitle. A button over the whole tile takes every touch.
#include <functional>
#include <memory>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVLargeButton : public ui::View {
public:
    using Action = std::function<void()>;

    KVLargeButton(const ui::Rect& frame, const ui::Image& backgroundImage, const ui::Image& backgroundImagePressed,
                  const ui::Image& iconImage, bool usesSubtitle, Action action);
    KVLargeButton(const ui::Rect& frame, const ui::Image& backgroundImage, const ui::Image& backgroundImagePressed,
                  const ui::Image& iconImage, Action action)
        : KVLargeButton(frame, backgroundImage, backgroundImagePressed, iconImage, true, std::move(action)) {}
    std::string className() const override { return "KVLargeButton"; }

    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const ui::Image& backgroundImage() const { return backgroundImage_; }
    // A new picture shows at once in the state it belongs to (a screen's style may give one
    // tile pictures of its own).
    void setBackgroundImage(const ui::Image& image);
    const ui::Image& backgroundImagePressed() const { return backgroundImagePressed_; }
    void setBackgroundImagePressed(const ui::Image& image);
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subTitleLabel() const { return subTitleLabel_; }  // null without

    const ui::Color& textColor() const { return textColor_; }
    void setTextColor(const ui::Color& c);
    const ui::Color& textShadowColor() const { return textShadowColor_; }
    void setTextShadowColor(const ui::Color& c);
    const ui::Font& textFont() const { return textFont_; }
    void setTextFont(const ui::Font& f);
    const ui::Color& subtitleTextColor() const { return subtitleTextColor_; }
    void setSubtitleTextColor(const ui::Color& c);
    const ui::Color& subtitleTextShadowColor() const { return subtitleTextShadowColor_; }
    void setSubtitleTextShadowColor(const ui::Color& c);
    const ui::Font& subtitleTextFont() const { return subtitleTextFont_; }
    void setSubtitleTextFont(const ui::Font& f);
    int textShadowOffset() const { return textShadowOffset_; }
    void setTextShadowOffset(int n);

    void buttonTouched();
    void buttonUnTouched();
    // The style sheet's key paths of a tile: "backgroundImage" and "backgroundImagePressed".
    static void registerStyleProperties();

    // Read as one button named by its title, not as a nameless button beside a text.
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::Button; }

protected:
    std::string defaultAccessibilityLabel() const override { return titleLabel_ ? titleLabel_->text() : std::string(); }

private:
    std::shared_ptr<ui::Button> button_;
    ui::Image backgroundImage_, backgroundImagePressed_;
    std::shared_ptr<ui::ImageView> backgroundImageView_, iconImageView_;
    std::shared_ptr<ui::Label> titleLabel_, subTitleLabel_;
    ui::Color textColor_ = ui::Color::black(), textShadowColor_ = ui::Color::clear();
    ui::Font textFont_ = ui::Font::system(17);
    ui::Color subtitleTextColor_ = ui::Color::black(), subtitleTextShadowColor_ = ui::Color::clear();
    ui::Font subtitleTextFont_ = ui::Font::system(17);
    int textShadowOffset_ = 0;
};
