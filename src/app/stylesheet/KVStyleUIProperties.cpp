// What a style can set on the `ui` elements: key paths and setter names as style-sheet files
// write them, each mapped to the element's own setter.
#include "app/stylesheet/KVStylePropertyRegistry.h"
#include "ui/View.h"

namespace {

using Obj = KVStyleObject;

bool asColor(const Obj& v, std::optional<ui::Color>* out) {
    if (v.isColor()) {
        *out = v.color;
        return true;
    }
    if (v.isNil()) {
        *out = std::nullopt;
        return true;
    }
    return false;
}

void registerView(KVStylePropertyRegistry& r) {
    using ui::View;
    r.property<View>("frame", [](View& v, const Obj& o) {
        if (!o.isRect()) return false;
        v.setFrame(o.rect);
        return true;
    });
    r.property<View>("backgroundColor", [](View& v, const Obj& o) {
        std::optional<ui::Color> c;
        if (!asColor(o, &c)) return false;
        v.setBackgroundColor(c);
        return true;
    });
    r.method<View>("setBackgroundColor:", 1, [](View& v, const std::vector<Obj>& a) {
        if (a[0].isColor()) v.setBackgroundColor(a[0].color);
        else if (a[0].isNil()) v.setBackgroundColor(std::nullopt);
    });
    auto number = [&r](const std::string& key, std::function<void(View&, const Obj&)> set) {
        r.property<View>(key, [set](View& v, const Obj& o) {
            if (!o.isNumber()) return false;
            set(v, o);
            return true;
        });
    };
    number("alpha", [](View& v, const Obj& o) { v.setAlpha(o.floatValue()); });
    number("hidden", [](View& v, const Obj& o) { v.setHidden(o.boolValue()); });
    number("opaque", [](View& v, const Obj& o) { v.setOpaque(o.boolValue()); });
    number("clipsToBounds", [](View& v, const Obj& o) { v.setClipsToBounds(o.boolValue()); });
    number("tag", [](View& v, const Obj& o) { v.setTag(o.intValue()); });
    number("userInteractionEnabled", [](View& v, const Obj& o) { v.setUserInteractionEnabled(o.boolValue()); });
    number("autoresizingMask", [](View& v, const Obj& o) { v.setAutoresizingMask(static_cast<unsigned>(o.intValue())); });
    number("contentMode", [](View& v, const Obj& o) { v.setContentMode(static_cast<ui::ContentMode>(o.intValue())); });
    number("layer.cornerRadius", [](View& v, const Obj& o) { v.setCornerRadius(o.floatValue()); });
    number("layer.borderWidth", [](View& v, const Obj& o) { v.setBorderWidth(o.floatValue()); });
    number("layer.shadowRadius", [](View& v, const Obj& o) { v.setShadowRadius(o.floatValue()); });
    number("layer.shadowOpacity", [](View& v, const Obj& o) { v.setShadowOpacity(o.floatValue()); });
    number("layer.masksToBounds", [](View& v, const Obj& o) { v.setClipsToBounds(o.boolValue()); });
    auto color = [&r](const std::string& key, std::function<void(View&, const ui::Color&)> set) {
        r.property<View>(key, [set](View& v, const Obj& o) {
            if (!o.isColor()) return false;
            set(v, o.color);
            return true;
        });
    };
    color("layer.borderColor", [](View& v, const ui::Color& c) { v.setBorderColor(c); });
    color("layer.shadowColor", [](View& v, const ui::Color& c) { v.setShadowColor(c); });
}

}  // namespace

void KVRegisterUIStyleProperties(KVStylePropertyRegistry& registry) { registerView(registry); }
