#pragma once
// A page of a paging scroll view: its place among the pages, whether it is the page shown, and
// the controller that holds the pages. A base for such pages; it adds no behaviour of its own.
#include <cstdint>
#include <memory>

#include "ui/ViewController.h"

class UIScrollViewPageController : public ui::ViewController {
public:
    std::int32_t pageIndex() const { return pageIndex_; }
    void setPageIndex(std::int32_t index) { pageIndex_ = index; }

    bool isActive() const { return active_; }
    void setActive() { active_ = true; }
    void setInactive() { active_ = false; }

    // Weak: the holder owns its pages, not the other way round.
    std::shared_ptr<ui::ViewController> rootViewController() const { return rootViewController_.lock(); }
    void setRootViewController(const std::shared_ptr<ui::ViewController>& root) { rootViewController_ = root; }

private:
    std::int32_t pageIndex_ = 0;
    bool active_ = false;
    std::weak_ptr<ui::ViewController> rootViewController_;
};
