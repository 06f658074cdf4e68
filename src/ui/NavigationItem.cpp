#include "ui/NavigationItem.h"

namespace ui {

void NavigationItem::setLeftBarButtonItem(Item item, bool) {
    left_.clear();
    if (item) left_.push_back(std::move(item));
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<Item> items, bool) {
    left_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(Item item, bool) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<Item> items, bool) {
    right_ = std::move(items);
    changed();
}

}  // namespace ui
