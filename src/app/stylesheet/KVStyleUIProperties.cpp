// What a style can set on the `ui` elements: key paths and setter names as style-sheet files
// write them, each mapped to the element's own setter. A setter answers false for a value of
// the wrong kind, which then changes nothing.
#include "app/stylesheet/KVStylePropertyRegistry.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace {

using Obj = KVStyleObject;
using Args = std::vector<Obj>;

// Registers a key that takes number objects only: another kind answers false before set runs, so
// the element stays as it was. The whole object is passed on, and the setter picks floatValue,
// boolValue or intValue itself. True means the kind was right; a setter may still drop a number
// outside its range.
template <class C>
void numberProperty(KVStylePropertyRegistry& r, const std::string& key, std::function<void(C&, const Obj&)> set) {
    // set is captured by value because the registered setter is used after this call has returned.
    r.property<C>(key, [set](C& c, const Obj& o) {
        if (!o.isNumber()) return false;
        set(c, o);
        return true;
    });
}

// Here nil counts as a wrong kind and answers false, so a key registered this way cannot be
// cleared from a style. Use optionalColorProperty where "no colour" has a meaning.
template <class C>
void colorProperty(KVStylePropertyRegistry& r, const std::string& key, std::function<void(C&, const ui::Color&)> set) {
    r.property<C>(key, [set](C& c, const Obj& o) {
        if (!o.isColor()) return false;
        set(c, o.color);
        return true;
    });
}

// A colour that may be nil (no colour).
template <class C>
void optionalColorProperty(KVStylePropertyRegistry& r, const std::string& key,
                           std::function<void(C&, std::optional<ui::Color>)> set) {
    // Nil is passed on as nullopt, which clears the colour; a number, image or other kind answers
    // false without calling set.
    r.property<C>(key, [set](C& c, const Obj& o) {
        if (o.isColor()) set(c, o.color);
        else if (o.isNil()) set(c, std::nullopt);
        else return false;
        return true;
    });
}

// Nil is turned into a default-constructed ui::Image, so the setter gets a usable reference in
// both accepted cases and needs no nil branch of its own.
template <class C>
void imageProperty(KVStylePropertyRegistry& r, const std::string& key, std::function<void(C&, const ui::Image&)> set) {
    r.property<C>(key, [set](C& c, const Obj& o) {
        if (o.isImage()) set(c, o.image);
        else if (o.isNil()) set(c, ui::Image());
        else return false;
        return true;
    });
}

// The same key as a one-argument setter ("textColor" -> "setTextColor:").
std::string setterName(const std::string& key) {
    // Index 3 is the first character of key, right behind "set", so highlightedTextColor becomes
    // setHighlightedTextColor:. The cast to unsigned char is needed because toupper is undefined
    // for negative char values.
    std::string name = "set" + key + ":";
    name[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
    return name;
}

// The keys beginning with "layer." are plain key texts here: they call setters of the view itself,
// and no separate layer element is registered.
void registerView(KVStylePropertyRegistry& r) {
    using ui::View;
    r.property<View>("frame", [](View& v, const Obj& o) {
        if (!o.isRect()) return false;
        v.setFrame(o.rect);
        return true;
    });
    optionalColorProperty<View>(r, "backgroundColor", [](View& v, std::optional<ui::Color> c) { v.setBackgroundColor(c); });
    // The method form returns nothing, so a wrong kind is passed over silently where the property
    // form answers false. The number 1 is the argument count; it must agree with the colons in the
    // name and the indexes read from a.
    r.method<View>("setBackgroundColor:", 1, [](View& v, const Args& a) {
        if (a[0].isColor()) v.setBackgroundColor(a[0].color);
        else if (a[0].isNil()) v.setBackgroundColor(std::nullopt);
    });
    // The number goes to the view as it is; no range is applied at this level.
    numberProperty<View>(r, "alpha", [](View& v, const Obj& o) { v.setAlpha(o.floatValue()); });
    // Flags are taken from number objects through boolValue, so a text or colour given for a flag
    // is refused by numberProperty.
    numberProperty<View>(r, "hidden", [](View& v, const Obj& o) { v.setHidden(o.boolValue()); });
    numberProperty<View>(r, "opaque", [](View& v, const Obj& o) { v.setOpaque(o.boolValue()); });
    numberProperty<View>(r, "clipsToBounds", [](View& v, const Obj& o) { v.setClipsToBounds(o.boolValue()); });
    numberProperty<View>(r, "tag", [](View& v, const Obj& o) { v.setTag(o.intValue()); });
    numberProperty<View>(r, "userInteractionEnabled", [](View& v, const Obj& o) { v.setUserInteractionEnabled(o.boolValue()); });
    numberProperty<View>(r, "autoresizingMask", [](View& v, const Obj& o) { v.setAutoresizingMask(static_cast<unsigned>(o.intValue())); });
    numberProperty<View>(r, "contentMode", [](View& v, const Obj& o) {
        // The range test comes before the cast, so a negative number or one above BottomRight
        // never becomes a ContentMode. Such a number still answers true, and the view keeps its
        // mode.
        int m = o.intValue();
        if (m >= 0 && m <= static_cast<int>(ui::ContentMode::BottomRight)) v.setContentMode(static_cast<ui::ContentMode>(m));
    });
    numberProperty<View>(r, "layer.cornerRadius", [](View& v, const Obj& o) { v.setCornerRadius(o.floatValue()); });
    numberProperty<View>(r, "layer.borderWidth", [](View& v, const Obj& o) { v.setBorderWidth(o.floatValue()); });
    numberProperty<View>(r, "layer.shadowRadius", [](View& v, const Obj& o) { v.setShadowRadius(o.floatValue()); });
    numberProperty<View>(r, "layer.shadowOpacity", [](View& v, const Obj& o) { v.setShadowOpacity(o.floatValue()); });
    // Drives the same setter as clipsToBounds, so when a style gives both keys, the one applied
    // last decides.
    numberProperty<View>(r, "layer.masksToBounds", [](View& v, const Obj& o) { v.setClipsToBounds(o.boolValue()); });
    // Border and shadow colours need a real colour, while backgroundColor above also accepts nil.
    colorProperty<View>(r, "layer.borderColor", [](View& v, const ui::Color& c) { v.setBorderColor(c); });
    colorProperty<View>(r, "layer.shadowColor", [](View& v, const ui::Color& c) { v.setShadowColor(c); });
}

// Label keys split by whether nil is allowed: textColor must be a colour, while the highlighted
// and shadow colours can be removed with nil.
void registerLabel(KVStylePropertyRegistry& r) {
    using ui::Label;
    colorProperty<Label>(r, "textColor", [](Label& l, const ui::Color& c) { l.setTextColor(c); });
    optionalColorProperty<Label>(r, "highlightedTextColor", [](Label& l, std::optional<ui::Color> c) { l.setHighlightedTextColor(c); });
    // Sets the shadow of the text, which is separate from the view's own layer.shadowColor.
    optionalColorProperty<Label>(r, "shadowColor", [](Label& l, std::optional<ui::Color> c) { l.setTextShadowColor(c); });
    numberProperty<Label>(r, "textAlignment", [](Label& l, const Obj& o) {
        // Accepts 0 to 3. The enum table gives NSTextAlignmentNatural the number 4, so that name
        // leaves the label's alignment unchanged.
        int a = o.intValue();
        if (a >= 0 && a <= 3) l.setTextAlignment(static_cast<ui::TextAlignment>(a));
    });
    numberProperty<Label>(r, "numberOfLines", [](Label& l, const Obj& o) { l.setNumberOfLines(o.intValue()); });
    numberProperty<Label>(r, "adjustsFontSizeToFitWidth", [](Label& l, const Obj& o) { l.setAdjustsFontSizeToFitWidth(o.boolValue()); });
    numberProperty<Label>(r, "minimumFontSize", [](Label& l, const Obj& o) { l.setMinimumFontSize(o.floatValue()); });
    numberProperty<Label>(r, "minimumScaleFactor", [](Label& l, const Obj& o) { l.setMinimumScaleFactor(o.floatValue()); });
    numberProperty<Label>(r, "highlighted", [](Label& l, const Obj& o) { l.setHighlighted(o.boolValue()); });
    numberProperty<Label>(r, "enabled", [](Label& l, const Obj& o) { l.setEnabled(o.boolValue()); });
    // Each listed key must also be registered as a property above, because its setter form only
    // forwards to that property.
    for (const char* key : {"textColor", "highlightedTextColor", "shadowColor"}) {
        // Forwarding keeps one rule for both forms, such as nil being refused for textColor. The
        // lookup happens at call time and in the shared registry, not in r, so the properties must
        // be registered there by then. Each lambda owns its key as a string.
        r.method<Label>(setterName(key), 1, [key = std::string(key)](Label& l, const Args& a) {
            KVStylePropertyRegistry::shared().setValueForKeyPath(l, key, a[0]);
        });
    }
}

void registerControl(KVStylePropertyRegistry& r) {
    using ui::Control;
    // The same key text is registered for Label too; the class given as template argument keeps
    // the two setters apart.
    numberProperty<Control>(r, "enabled", [](Control& c, const Obj& o) { c.setEnabled(o.boolValue()); });
    numberProperty<Control>(r, "selected", [](Control& c, const Obj& o) { c.setSelected(o.boolValue()); });
    numberProperty<Control>(r, "highlighted", [](Control& c, const Obj& o) { c.setHighlighted(o.boolValue()); });
    numberProperty<Control>(r, "contentHorizontalAlignment", [](Control& c, const Obj& o) {
        int a = o.intValue();
        // Only 0 to 3 is cast, matching the four horizontal names in the enum table, from Center 0
        // to Fill 3. Other numbers leave the control unchanged.
        if (a >= 0 && a <= 3) c.setContentHorizontalAlignment(static_cast<ui::ContentHorizontalAlignment>(a));
    });
    numberProperty<Control>(r, "contentVerticalAlignment", [](Control& c, const Obj& o) {
        int a = o.intValue();
        // The vertical names use the same numbers with another meaning: 1 is Top here but Left in
        // the horizontal set.
        if (a >= 0 && a <= 3) c.setContentVerticalAlignment(static_cast<ui::ContentVerticalAlignment>(a));
    });
}

// The per-state setters take two arguments, so they exist as methods only and have no key path
// form.
void registerButton(KVStylePropertyRegistry& r) {
    using ui::Button;
    // A state that is no number counts as 0, the value of UIControlStateNormal, so the setting
    // then applies to the normal state. The lambda captures nothing and is copied into each
    // method, so none of them depends on this local variable.
    auto state = [](const Obj& o) { return static_cast<unsigned>(o.isNumber() ? o.intValue() : 0); };
    r.method<Button>("setTitleColor:forState:", 2, [state](Button& b, const Args& a) {
        // A nil colour is ignored here: a title colour can be replaced for a state but not
        // removed. With a colour and UIControlStateHighlighted, the state passed on is 1.
        if (a[0].isColor()) b.setTitleColor(a[0].color, state(a[1]));
    });
    r.method<Button>("setTitleShadowColor:forState:", 2, [state](Button& b, const Args& a) {
        if (a[0].isColor()) b.setTitleShadowColor(a[0].color, state(a[1]));
    });
    r.method<Button>("setImage:forState:", 2, [state](Button& b, const Args& a) {
        // Nil is let through on purpose of the test, and the object's own image member is then
        // passed on. A colour or number in first place does nothing.
        if (a[0].isImage() || a[0].isNil()) b.setImage(a[0].image, state(a[1]));
    });
    r.method<Button>("setBackgroundImage:forState:", 2, [state](Button& b, const Args& a) {
        if (a[0].isImage() || a[0].isNil()) b.setBackgroundImage(a[0].image, state(a[1]));
    });
    // A child gives access to an element inside the button, so its own keys can be set on it. The
    // pointer is borrowed: it refers to a member the button hands out by reference, and must not
    // be deleted or kept beyond the button.
    r.child<Button>("titleLabel", [](Button& b) -> ui::Responder* { return &b.titleLabel(); });
    r.child<Button>("imageView", [](Button& b) -> ui::Responder* { return &b.imageView(); });
    numberProperty<Button>(r, "adjustsImageWhenHighlighted", [](Button& b, const Obj& o) { b.setAdjustsImageWhenHighlighted(o.boolValue()); });
    numberProperty<Button>(r, "showsTouchWhenHighlighted", [](Button& b, const Obj& o) { b.setShowsTouchWhenHighlighted(o.boolValue()); });
    numberProperty<Button>(r, "reversesTitleShadowWhenHighlighted", [](Button& b, const Obj& o) { b.setReversesTitleShadowWhenHighlighted(o.boolValue()); });
}

void registerImageView(KVStylePropertyRegistry& r) {
    using ui::ImageView;
    // Both image keys accept nil, which gives the view an empty image, and answer false for a
    // colour or number.
    imageProperty<ImageView>(r, "image", [](ImageView& v, const ui::Image& i) { v.setImage(i); });
    imageProperty<ImageView>(r, "highlightedImage", [](ImageView& v, const ui::Image& i) { v.setHighlightedImage(i); });
    numberProperty<ImageView>(r, "highlighted", [](ImageView& v, const Obj& o) { v.setHighlighted(o.boolValue()); });
}

void registerNavigationBar(KVStylePropertyRegistry& r) {
    using ui::NavigationBar;
    // Nil stands for no tint, both here and in the setTintColor: form below.
    optionalColorProperty<NavigationBar>(r, "tintColor", [](NavigationBar& b, std::optional<ui::Color> c) { b.setTintColor(c); });
    imageProperty<NavigationBar>(r, "backgroundImage", [](NavigationBar& b, const ui::Image& i) { b.setBackgroundImage(i); });
    numberProperty<NavigationBar>(r, "barStyle", [](NavigationBar& b, const Obj& o) {
        // Only 0 to 2 is cast to a Style; another number leaves the bar as it is, though the
        // property still answers true.
        int s = o.intValue();
        if (s >= 0 && s <= 2) b.setBarStyle(static_cast<NavigationBar::Style>(s));
    });
    // Landscape bars do not exist here: only the default metrics change the bar.
    r.method<NavigationBar>("setBackgroundImage:forBarMetrics:", 2, [](NavigationBar& b, const Args& a) {
        // Metrics may be nil or 0, the value of UIBarMetricsDefault. With
        // UIBarMetricsLandscapePhone, which is 1, the call does nothing, so a style carrying both
        // variants ends up with the default one.
        if ((a[0].isImage() || a[0].isNil()) && (a[1].isNil() || a[1].intValue() == 0)) b.setBackgroundImage(a[0].image);
    });
    r.method<NavigationBar>("setTintColor:", 1, [](NavigationBar& b, const Args& a) {
        if (a[0].isColor()) b.setTintColor(a[0].color);
        else if (a[0].isNil()) b.setTintColor(std::nullopt);
    });
}

// Cells and tables use some keys twice, once as a child to reach the view and once as a property
// to replace it.
void registerTables(KVStylePropertyRegistry& r) {
    using ui::TableView;
    using ui::TableViewCell;
    r.child<TableViewCell>("textLabel", [](TableViewCell& c) -> ui::Responder* { return &c.textLabel(); });
    // Returned as a pointer, unlike textLabel, whose address is taken from a reference, so users
    // of this child must be ready for null.
    r.child<TableViewCell>("detailTextLabel", [](TableViewCell& c) -> ui::Responder* { return c.detailTextLabel(); });
    r.child<TableViewCell>("imageView", [](TableViewCell& c) -> ui::Responder* { return &c.imageView(); });
    r.child<TableViewCell>("contentView", [](TableViewCell& c) -> ui::Responder* { return &c.contentView(); });
    // get() lends the raw pointer without sharing ownership, so it must not be kept after the view
    // is replaced. It is null once the property below has removed the view.
    r.child<TableViewCell>("backgroundView", [](TableViewCell& c) -> ui::Responder* { return c.backgroundView().get(); });
    r.child<TableViewCell>("selectedBackgroundView",
                           [](TableViewCell& c) -> ui::Responder* { return c.selectedBackgroundView().get(); });
    numberProperty<TableViewCell>(r, "selectionStyle", [](TableViewCell& c, const Obj& o) {
        // The range 0 to 2 is tested before the cast, so the cell never gets a selection style
        // outside it.
        int s = o.intValue();
        if (s >= 0 && s <= 2) c.setSelectionStyle(static_cast<ui::TableViewCellSelectionStyle>(s));
    });
    numberProperty<TableViewCell>(r, "accessoryType", [](TableViewCell& c, const Obj& o) {
        // Here the range is 0 to 3: a 3 is applied, while a 4 or a negative number leaves the
        // accessory as it was.
        int a = o.intValue();
        if (a >= 0 && a <= 3) c.setAccessoryType(static_cast<ui::TableViewCellAccessory>(a));
    });
    // Nil removes the view; a colour or image cannot stand for a view.
    r.property<TableViewCell>("backgroundView", [](TableViewCell& c, const Obj& o) {
        // Anything but nil answers false and leaves the current background view in place.
        if (!o.isNil()) return false;
        c.setBackgroundView(nullptr);
        return true;
    });
    // Nil is refused, so a style can change the separator colour but not clear it.
    colorProperty<TableView>(r, "separatorColor", [](TableView& t, const ui::Color& c) { t.setSeparatorColor(c); });
    numberProperty<TableView>(r, "separatorStyle", [](TableView& t, const Obj& o) {
        // Same guard as the cell's selection style: 0 to 2 is applied, other numbers are dropped
        // with true as the answer.
        int s = o.intValue();
        if (s >= 0 && s <= 2) t.setSeparatorStyle(static_cast<ui::TableViewSeparatorStyle>(s));
    });
    // Heights are passed on unchecked by this mapping, including zero and negative numbers.
    numberProperty<TableView>(r, "rowHeight", [](TableView& t, const Obj& o) { t.setRowHeight(o.floatValue()); });
    numberProperty<TableView>(r, "sectionHeaderHeight", [](TableView& t, const Obj& o) { t.setSectionHeaderHeight(o.floatValue()); });
    numberProperty<TableView>(r, "sectionFooterHeight", [](TableView& t, const Obj& o) { t.setSectionFooterHeight(o.floatValue()); });
    r.property<TableView>("backgroundView", [](TableView& t, const Obj& o) {
        if (!o.isNil()) return false;
        t.setBackgroundView(nullptr);
        return true;
    });
    // Reaches the background view to style it, while the property of the same name can only remove
    // it. After a removal this gives null.
    r.child<TableView>("backgroundView", [](TableView& t) -> ui::Responder* { return t.backgroundView().get(); });
}

void registerViewController(KVStylePropertyRegistry& r) {
    // The controller has no style keys of its own in this mapping; it only leads to its view,
    // through a borrowed pointer.
    r.child<ui::ViewController>("view", [](ui::ViewController& c) -> ui::Responder* { return c.view().get(); });
}

}  // namespace

// Fills the given registry with the mappings of all the element classes above. A new element class
// needs its own register function and a call here, or its keys stay unknown.
void KVRegisterUIStyleProperties(KVStylePropertyRegistry& registry) {
    registerView(registry);
    registerLabel(registry);
    registerControl(registry);
    registerButton(registry);
    registerImageView(registry);
    registerNavigationBar(registry);
    registerTables(registry);
    registerViewController(registry);
}
