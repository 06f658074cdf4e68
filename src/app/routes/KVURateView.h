#pragma once
// Five stars over a rating: full stars up to the rating (a half-way star shows half), empty
// ones after. Editable stars take a tap: the star under the finger becomes the new rating and
// the delegate hears of it. Main thread only.
#include <functional>
#include <string>

#include "ui/Control.h"
#include "ui/Image.h"

class KVURateView;

class KVURateViewDelegate {
public:
    virtual ~KVURateViewDelegate() = default;
    virtual void rateViewChangedToNewRate(KVURateView& view, float rate) = 0;
};

class KVURateView : public ui::Control {
public:
    static constexpr int kStarCount = 5;
    enum Alignment { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

    explicit KVURateView(const ui::Rect& frame = {});
    std::string className() const override { return "KVURateView"; }

    float rate() const { return rate_; }
    void setRate(float rate);
    int alignment() const { return alignment_; }
    void setAlignment(int a);
    float padding() const { return padding_; }
    void setPadding(float p);
    bool editable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    const ui::Image& fullStarImage() const { return fullStar_; }
    void setFullStarImage(const ui::Image& i);
    const ui::Image& emptyStarImage() const { return emptyStar_; }
    void setEmptyStarImage(const ui::Image& i);
    void setDelegate(KVURateViewDelegate* d) { delegate_ = d; }

    // Where star i (0-based) is drawn.
    ui::Rect starRect(int i) const;
    // The rating a tap at x (in the view) gives: 1 to 5.
    int rateForX(float x) const;

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;
    bool beginTrackingWithTouch(const ui::Touch& touch) override;
    void endTrackingWithTouch(const ui::Touch& touch) override;

protected:
    std::string describeExtra() const override;

private:
    float rate_ = 0;
    int alignment_ = AlignLeft;
    float padding_ = 0;
    bool editable_ = false;
    ui::Image fullStar_, emptyStar_;
    KVURateViewDelegate* delegate_ = nullptr;
};
