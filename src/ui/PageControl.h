#pragma once
// A row of dots, one per page; a tap left or right of the current dot moves one page that way
// and sends ValueChanged.
#include <optional>

#include "ui/Control.h"

namespace ui {

class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const Rect& frame);
    std::string className() const override { return "PageControl"; }
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    void setCurrentPage(int p);  // clamped to the pages
    bool hidesForSinglePage() const { return hidesForSingle_; }
    void setHidesForSinglePage(bool on) { hidesForSingle_ = on; setNeedsDisplay(); }
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool on) { defers_ = on; }
    void updateCurrentPageDisplay() { shown_ = current_; setNeedsDisplay(); }
    std::optional<Color> pageIndicatorTintColor() const { return tint_; }
    void setPageIndicatorTintColor(std::optional<Color> c) { tint_ = c; setNeedsDisplay(); }
    std::optional<Color> currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> c) { currentTint_ = c; setNeedsDisplay(); }
    Size sizeForNumberOfPages(int n) const { return {n > 0 ? float(n) * 16 : 0, 36}; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

protected:
    void endTrackingWithTouch(const Touch& touch) override;

private:
    int pages_ = 0, current_ = 0, shown_ = 0;
    bool hidesForSingle_ = false, defers_ = false;
    std::optional<Color> tint_, currentTint_;
};

}  // namespace ui
