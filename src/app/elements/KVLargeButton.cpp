/*
 * Builds a tile whose picture, icon and labels lie under one transparent button, then keeps its
 * stored colours, fonts and pictures in step with those views. Touch events from the button swap
 * the background picture, and the caller's action runs on a release inside. The setters for the
 * main text also overwrite the subtitle's values, so subtitle settings have to be made after them.
 * The picture setters can also be reached by name through the style registry.
 */
#include "app/elements/KVLargeButton.h"

#include <mutex>

#include "app/stylesheet/KVStylePropertyRegistry.h"

KVLargeButton::KVLargeButton(const ui::Rect& frame, const ui::Image& backgroundImage,
                             const ui::Image& backgroundImagePressed, const ui::Image& iconImage, bool usesSubtitle,
                             Action action)
    : ui::View(frame), backgroundImage_(backgroundImage), backgroundImagePressed_(backgroundImagePressed) {
    setBackgroundColor(ui::Color::clear());
    const float w = bounds().width(), h = bounds().height(), frameHeight = frame.height();

    // The background keeps this frame whatever the tile's size.
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect(40, 12, 250, 44));
    backgroundImageView_->setImage(backgroundImage_);
    iconImageView_ = std::make_shared<ui::ImageView>(ui::Rect(20, 0, w / 4, h));
    iconImageView_->setImage(iconImage);
    iconImageView_->setContentMode(ui::ContentMode::Center);

    // With a subtitle and h = 100 the title gets t = 40 and y = 20, so it ends at 60 and the
    // subtitle takes 62 to 82. Without one, t = 50 and y = 25, which centres the title.
    const float t = usesSubtitle ? 0.4f * h : 0.5f * h;
    const float y = usesSubtitle ? 0.6f * h - t : 0.5f * h - t / 2;
    const float labelWidth = 0.75f * w - frameHeight / 3;
    // No label exists yet, so this just fills the font fields; the null checks in the setters make
    // such an early call possible. It sets the subtitle font too, which is replaced below when a
    // subtitle is used.
    setTextFont(ui::Font::system(0.83f * t));

    titleLabel_ = std::make_shared<ui::Label>(ui::Rect(w / 4, y, labelWidth, t));
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setOpaque(false);
    titleLabel_->setFont(textFont_);

    if (usesSubtitle) {
        // For t = 40 this gives 18 points, against 33.2 for the title.
        subtitleTextFont_ = ui::Font::system(0.9f * t / 2);
        subTitleLabel_ = std::make_shared<ui::Label>(ui::Rect(w / 4 + 1, y + t + 2, labelWidth, t / 2));
        subTitleLabel_->setAdjustsFontSizeToFitWidth(true);
        subTitleLabel_->setBackgroundColor(ui::Color::clear());
        subTitleLabel_->setOpaque(false);
        subTitleLabel_->setFont(subtitleTextFont_);
        addSubview(subTitleLabel_);  // under everything added below
    }

    button_ = ui::Button::make(ui::Button::Type::Custom, bounds());
    button_->setBackgroundColor(ui::Color::clear());
    // The handlers hold a bare pointer to the tile, so the button must not send events after the
    // tile is gone.
    button_->addTarget([this](ui::Control&) { buttonTouched(); }, ui::TouchDown);
    // Leaving the button or lifting outside it restores the normal picture as well, though neither
    // runs the action.
    button_->addTarget([this](ui::Control&) { buttonUnTouched(); },
                       ui::TouchUpInside | ui::TouchUpOutside | ui::TouchDragExit);
    // Calling an empty std::function throws, so without an action no handler is added.
    if (action) button_->addTarget([action](ui::Control&) { action(); }, ui::TouchUpInside);

    addSubview(backgroundImageView_);
    addSubview(iconImageView_);
    addSubview(titleLabel_);
    // Added last so that it lies above the pictures and labels and receives their touches.
    addSubview(button_);
}

void KVLargeButton::setTextColor(const ui::Color& c) {
    textColor_ = subtitleTextColor_ = c;
    if (titleLabel_) titleLabel_->setTextColor(c);
    if (subTitleLabel_) subTitleLabel_->setTextColor(c);
}

void KVLargeButton::setTextShadowColor(const ui::Color& c) {
    textShadowColor_ = subtitleTextShadowColor_ = c;
    if (titleLabel_) titleLabel_->setTextShadowColor(c);
    if (subTitleLabel_) subTitleLabel_->setTextShadowColor(c);
}

void KVLargeButton::setTextFont(const ui::Font& f) {
    textFont_ = subtitleTextFont_ = f;
    if (titleLabel_) titleLabel_->setFont(f);
    if (subTitleLabel_) subTitleLabel_->setFont(f);
}

void KVLargeButton::setSubtitleTextColor(const ui::Color& c) {
    subtitleTextColor_ = c;
    if (subTitleLabel_) subTitleLabel_->setTextColor(c);
}

void KVLargeButton::setSubtitleTextShadowColor(const ui::Color& c) {
    subtitleTextShadowColor_ = c;
    if (subTitleLabel_) subTitleLabel_->setTextShadowColor(c);
}

// Lasts until the next setTextFont, which writes both fonts.
void KVLargeButton::setSubtitleTextFont(const ui::Font& f) {
    subtitleTextFont_ = f;
    if (subTitleLabel_) subTitleLabel_->setFont(f);
}

// One vertical offset serves both labels; there is no separate one for the subtitle.
void KVLargeButton::setTextShadowOffset(int n) {
    textShadowOffset_ = n;
    const ui::Size offset{0, static_cast<float>(n)};
    if (titleLabel_) titleLabel_->setTextShadowOffset(offset);
    if (subTitleLabel_) subTitleLabel_->setTextShadowOffset(offset);
}

void KVLargeButton::buttonTouched() { backgroundImageView_->setImage(backgroundImagePressed_); }

void KVLargeButton::buttonUnTouched() { backgroundImageView_->setImage(backgroundImage_); }

void KVLargeButton::setBackgroundImage(const ui::Image& image) {
    backgroundImage_ = image;
    // While the tile is held down the new picture is just stored, and buttonUnTouched shows it on
    // release.
    if (!button_->isHighlighted()) backgroundImageView_->setImage(image);
}

void KVLargeButton::setBackgroundImagePressed(const ui::Image& image) {
    backgroundImagePressed_ = image;
    if (button_->isHighlighted()) backgroundImageView_->setImage(image);
}

void KVLargeButton::registerStyleProperties() {
    // Registration is per class, not per tile, so repeated calls add the properties once.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = KVStylePropertyRegistry::shared();
        r.property<KVLargeButton>("backgroundImage", [](KVLargeButton& b, const KVStyleObject& v) {
            // A value of another kind is refused with false and leaves the tile's picture as it
            // was.
            if (!v.isImage()) return false;
            b.setBackgroundImage(v.image);
            return true;
        });
        r.property<KVLargeButton>("backgroundImagePressed", [](KVLargeButton& b, const KVStyleObject& v) {
            if (!v.isImage()) return false;
            b.setBackgroundImagePressed(v.image);
            return true;
        });
    });
}
