#include "ui/Button.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

namespace ui {

Button::Button(Type type) : Button(type, Rect{}) {}

Button::Button(Type type, const Rect& frame) : Control(frame), type_(type) {
    setOpaque(false);
    if (type == Type::RoundedRect) {
        titleColors_[StateNormal] = Color::rgb255(50, 79, 133);
        titleColors_[StateHighlighted] = Color::white();
    } else {
        titleColors_[StateNormal] = Color::white();
    }
    if (type == Type::DetailDisclosure || type == Type::InfoLight || type == Type::InfoDark ||
        type == Type::ContactAdd) {
        if (frame.isEmpty()) setFrame({frame.x(), frame.y(), 22, 22});
        setShowsTouchWhenHighlighted(true);
    }
}

template <class T> std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    if (state & StateSelected) {
        it = m.find(StateSelected);
        if (it != m.end()) return it->second;
    }
    it = m.find(StateNormal);
    if (it != m.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    refresh();
}
void Button::setTitleColor(const Color& c, unsigned state) {
    titleColors_[state] = c;
    refresh();
}
void Button::setTitleShadowColor(const Color& c, unsigned state) {
    shadowColors_[state] = c;
    refresh();
}
void Button::setImage(const Image& image, unsigned state) {
    images_[state] = image;
    refresh();
}
void Button::setBackgroundImage(const Image& image, unsigned state) {
    backgrounds_[state] = image;
    refresh();
}

std::string Button::titleForState(unsigned s) const { return lookup(titles_, s).value_or(std::string()); }
std::optional<Color> Button::titleColorForState(unsigned s) const { return lookup(titleColors_, s); }
std::optional<Color> Button::titleShadowColorForState(unsigned s) const { return lookup(shadowColors_, s); }
Image Button::imageForState(unsigned s) const { return lookup(images_, s).value_or(Image()); }
Image Button::backgroundImageForState(unsigned s) const { return lookup(backgrounds_, s).value_or(Image()); }

Label& Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setBackgroundColor(std::nullopt);
        titleLabel_->setFont(Font::bold(Font::buttonFontSize()));
        titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        addSubview(titleLabel_);
        refresh();
    }
    return *titleLabel_;
}

ImageView& Button::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setContentMode(ContentMode::Center);
        insertSubview(imageView_, 0);
        refresh();
    }
    return *imageView_;
}

void Button::stateChanged() {
    refresh();
    Control::stateChanged();
}

void Button::refresh() {
    unsigned s = state();
    std::string title = titleForState(s);
    if (!title.empty() && !titleLabel_) {
        titleLabel();
        return;  // titleLabel() refreshes again
    }
    Image img = imageForState(s);
    if (!img.isNull() && !imageView_) {
        imageView();
        return;
    }
    if (titleLabel_) {
        titleLabel_->setText(title);
        titleLabel_->setTextColor(titleColorForState(s).value_or(Color::white()));
        titleLabel_->setTextShadowColor(titleShadowColorForState(s));
        titleLabel_->setHidden(title.empty());
    }
    if (imageView_) {
        imageView_->setImage(img);
        imageView_->setHidden(img.isNull());
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::layoutSubviews() {
    Rect content = bounds().inset(contentInsets_);
    const TextMeasurer& m = TextMeasurer::current();
    Size imageSize = imageView_ && !imageView_->isHidden() ? imageView_->image().size() : Size{};
    Size titleSize{};
    if (titleLabel_ && !titleLabel_->isHidden()) {
        titleSize = {std::ceil(m.width(titleLabel_->text(), titleLabel_->font())),
                     std::ceil(m.lineHeight(titleLabel_->font()))};
        float room = content.width() - imageSize.width - titleInsets_.left - titleInsets_.right;
        titleSize.width = std::max(0.0f, std::min(titleSize.width, room));
    }
    float total = imageSize.width + titleSize.width;
    float x;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: x = content.x(); break;
    case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    default: x = content.x() + std::floor((content.width() - total) / 2); break;
    }
    auto yFor = [&](float h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top: return content.y();
        case ContentVerticalAlignment::Bottom: return content.maxY() - h;
        default: return content.y() + std::floor((content.height() - h) / 2);
        }
    };
    if (imageView_) {
        Rect r{x, yFor(imageSize.height), imageSize.width, imageSize.height};
        imageView_->setFrame(r.inset(imageInsets_).offsetBy(0, 0));
    }
    if (titleLabel_) {
        Rect r{x + imageSize.width, yFor(titleSize.height), titleSize.width, titleSize.height};
        if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill)
            r = {content.x() + imageSize.width, r.y(), content.width() - imageSize.width, r.height()};
        titleLabel_->setFrame(r.inset(titleInsets_));
    }
}

Size Button::sizeThatFits(Size) const {
    const TextMeasurer& m = TextMeasurer::current();
    unsigned s = state();
    Image img = imageForState(s), bg = backgroundImageForState(s);
    std::string title = titleForState(s);
    Font f = titleLabel_ ? titleLabel_->font() : Font::bold(Font::buttonFontSize());
    float w = img.size().width + (title.empty() ? 0 : std::ceil(m.width(title, f)));
    float h = std::max(img.size().height, title.empty() ? 0.0f : std::ceil(m.lineHeight(f)));
    w += contentInsets_.left + contentInsets_.right;
    h += contentInsets_.top + contentInsets_.bottom;
    return {std::max(w, bg.size().width), std::max(h, bg.size().height)};
}

void Button::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (type_ == Type::RoundedRect) {
        Path p = Path::roundedRect(b.insetBy(0.5f, 0.5f), 9);
        ctx.setFillColor(isHighlighted() ? Color::rgb255(22, 108, 245) : Color::white());
        ctx.fill(p, FillRule::Winding);
        ctx.setStrokeColor(Color::gray());
        ctx.stroke(p);
    }
    Image bg = currentBackgroundImage();
    if (!bg.isNull()) ctx.drawImage(bg, b);
    if (isHighlighted() && showsTouch_) {
        ctx.setFillColor(Color::white(1, 0.5f));
        ctx.fillEllipse(Rect{b.midX() - 20, b.midY() - 20, 40, 40});
    }
}

void Button::simulateTap() {
    if (!isEnabled()) return;
    setHighlighted(true);
    sendActionsForControlEvents(TouchDown);
    setHighlighted(false);
    sendActionsForControlEvents(TouchUpInside);
}

std::string Button::describeExtra() const { return "\"" + titleForState(state()) + "\""; }

}  // namespace ui
