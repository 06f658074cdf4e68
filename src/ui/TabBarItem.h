/*
 * Holds what one tab shows and tells a single listener when that changes, so a tab bar can redraw
 * without watching each field.
 */
#pragma once
// A tab of a tab bar: title, image, selected image, badge and tag.
#include <functional>
#include <string>

#include "ui/Image.h"

namespace ui {

class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, Image image, int tag) : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; changed(); }
    const Image& image() const { return image_; }
    void setImage(const Image& i) { image_ = i; changed(); }
    // Falls back to the normal image, so the selected one may be left unset.
    const Image& selectedImage() const { return selectedImage_.isNull() ? image_ : selectedImage_; }
    void setSelectedImage(const Image& i) { selectedImage_ = i; changed(); }
    const std::string& badgeValue() const { return badge_; }
    void setBadgeValue(const std::string& b) { badge_ = b; changed(); }
    int tag() const { return tag_; }
    // Does not notify, as the tag changes nothing on screen.
    void setTag(int t) { tag_ = t; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; changed(); }
    // Replaces the earlier handler, so an item reports only to the bar that took it last.
    void setChangeHandler(std::function<void()> fn) { onChange_ = std::move(fn); }

private:
    void changed() { if (onChange_) onChange_(); }
    std::string title_;
    Image image_, selectedImage_;
    std::string badge_;
    int tag_ = 0;
    // When false, TabBar::touchesEnded ignores taps on this item.
    bool enabled_ = true;
    std::function<void()> onChange_;
};

}  // namespace ui
