#pragma once
// An item of a navigation bar or toolbar: a title, an image, a system item or a custom view,
// with an action run when it is tapped.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/Image.h"

namespace ui {

class View;

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    enum class SystemItem { None, Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply,
                            Action, Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause,
                            Rewind, FastForward, Undo, Redo };
    enum class Style { Plain, Bordered, Done };
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem() = default;
    BarButtonItem(std::string title, Style style, Action action);
    BarButtonItem(Image image, Style style, Action action);
    BarButtonItem(SystemItem item, Action action);
    explicit BarButtonItem(std::shared_ptr<View> customView);
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(float width);

    // The title, or for system items their standard title ("Done", "Cancel", "Edit", ...).
    std::string title() const;
    void setTitle(const std::string& t) { title_ = t; }
    const Image& image() const { return image_; }
    void setImage(const Image& i) { image_ = i; }
    Style style() const { return style_; }
    void setStyle(Style s) { style_ = s; }
    SystemItem systemItem() const { return system_; }
    float width() const { return width_; }
    void setWidth(float w) { width_ = w; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    void setAction(Action a) { action_ = std::move(a); }
    // Background images by control state; unset states fall back to the class-wide defaults.
    void setBackgroundImage(const Image& image, unsigned state);
    Image backgroundImage(unsigned state) const;
    // The back button shown for this item while it is below the top.
    void setBackButtonBackgroundImage(const Image& image, unsigned state);
    Image backButtonBackgroundImage(unsigned state) const;
    struct Appearance {
        std::map<unsigned, Image> backgrounds, backButtonBackgrounds;
        Image backgroundImage(unsigned state) const;
        Image backButtonBackgroundImage(unsigned state) const;
    };
    static Appearance& appearance();
    bool isSpace() const { return system_ == SystemItem::FlexibleSpace || system_ == SystemItem::FixedSpace; }
    // What a tap does: runs the action when enabled.
    void trigger();
    // The view a bar shows for this item: the custom view, or a button that triggers it.
    std::shared_ptr<View> makeView(float barHeight);
    // Brings a view made by makeView up to the item's title and state, keeping the view (and
    // a touch that is on it).
    void updateView(View& view, float barHeight) const;

private:
    std::string title_;
    Image image_;
    Style style_ = Style::Plain;
    SystemItem system_ = SystemItem::None;
    float width_ = 0;
    std::shared_ptr<View> customView_;
    bool enabled_ = true;
    int tag_ = 0;
    Action action_;
    std::map<unsigned, Image> backgrounds_, backButtonBackgrounds_;
};

}  // namespace ui
