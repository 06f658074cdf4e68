/*
 * Holds titles, colours and images per control state, in maps keyed by the bits that
 * Control::state() builds. The getters for the current title and images pass that state to the
 * per-state lookups, so their answers follow the enabled, highlighted and selected flags and are
 * not stored. Touches arrive through the inherited Control handlers, which change those flags and
 * so lead to stateChanged(). Changing an inset requests a new layout.
 */
#pragma once
// A button: title, title colours, images and background images per control state, laid out
// with content and edge insets.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/Control.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

class Button : public Control {
public:
    enum class Type { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

    explicit Button(Type type = Type::Custom);
    Button(Type type, const Rect& frame);
    // Control holds itself through weak_from_this() while its actions run, which works only for an
    // object owned by a shared_ptr; a button made here has that owner.
    static std::shared_ptr<Button> make(Type type, const Rect& frame = {}) { return std::make_shared<Button>(type, frame); }
    std::string className() const override { return "Button"; }
    Type buttonType() const { return type_; }

    // Per state (a ControlState combination); a state without its own value shows Normal's.
    void setTitle(const std::string& title, unsigned state = StateNormal);
    void setTitleColor(const Color& color, unsigned state = StateNormal);
    void setTitleShadowColor(const Color& color, unsigned state = StateNormal);
    void setImage(const Image& image, unsigned state = StateNormal);
    void setBackgroundImage(const Image& image, unsigned state = StateNormal);
    std::string titleForState(unsigned state) const;
    std::optional<Color> titleColorForState(unsigned state) const;
    std::optional<Color> titleShadowColorForState(unsigned state) const;
    Image imageForState(unsigned state) const;
    Image backgroundImageForState(unsigned state) const;
    // The whole bit combination is looked up: a button both highlighted and selected asks for
    // StateHighlighted | StateSelected, not for either one alone.
    std::string currentTitle() const { return titleForState(state()); }
    Image currentImage() const { return imageForState(state()); }
    Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    Label& titleLabel();
    ImageView& imageView();

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    // Stores the flag and requests neither layout nor redraw, unlike the inset setters.
    void setAdjustsImageWhenHighlighted(bool on) { adjustsImage_ = on; }
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }
    bool reversesTitleShadowWhenHighlighted() const { return reversesShadow_; }
    void setReversesTitleShadowWhenHighlighted(bool on) { reversesShadow_ = on; }

    // Tapping in code: touch down and up inside, as a finger would.
    void simulateTap();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    AccessibilityRole accessibilityRole() const override { return AccessibilityRole::Button; }

protected:
    // Control's setters call this after the flags have changed, and not when the value stays the
    // same, so state() already gives the new state here.
    void stateChanged() override;
    std::string describeExtra() const override;
    std::string defaultAccessibilityLabel() const override { return currentTitle(); }

private:
    // The optional result tells a missing entry from a stored one, even if the stored value is a
    // default such as an empty string.
    template <class T> static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void refresh();
    Type type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_, shadowColors_;
    std::map<unsigned, Image> images_, backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsImage_ = true, showsTouch_ = false, reversesShadow_ = false;
};

}  // namespace ui
