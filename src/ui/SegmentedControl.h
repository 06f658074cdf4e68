#pragma once
// A row of segments with titles or images, one selected (or none, -1). A tap selects a segment
// and sends ValueChanged; a momentary control does not keep the selection.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/Image.h"

namespace ui {

class SegmentedControl : public Control {
public:
    enum class Style { Plain, Bordered, Bar, Bezeled };
    static constexpr int kNoSegment = -1;

    SegmentedControl();
    explicit SegmentedControl(std::vector<std::string> titles);
    std::string className() const override { return "SegmentedControl"; }

    int numberOfSegments() const { return int(segments_.size()); }
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int i);  // in code: no event
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool on) { momentary_ = on; }
    Style segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(Style s) { style_ = s; setNeedsDisplay(); }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = c; setNeedsDisplay(); }

    // Background images per state and divider images per (left, right) state pair; unset
    // ones come from the class-wide defaults.
    void setBackgroundImage(const Image& image, unsigned state) { backgrounds_[state] = image; setNeedsDisplay(); }
    Image backgroundImage(unsigned state) const;
    void setDividerImage(const Image& image, unsigned leftState, unsigned rightState) {
        dividers_[{leftState, rightState}] = image;
        setNeedsDisplay();
    }
    Image dividerImage(unsigned leftState, unsigned rightState) const;
    struct Appearance {
        std::map<unsigned, Image> backgrounds;
        std::map<std::pair<unsigned, unsigned>, Image> dividers;
    };
    static Appearance& appearance();

    void insertSegmentWithTitle(const std::string& title, int index, bool animated = false);
    void insertSegmentWithImage(const Image& image, int index, bool animated = false);
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegmentAtIndex(int i) const;
    void setTitleForSegmentAtIndex(const std::string& title, int i);
    Image imageForSegmentAtIndex(int i) const;
    void setImageForSegmentAtIndex(const Image& image, int i);
    bool isEnabledForSegmentAtIndex(int i) const;
    void setEnabledForSegmentAtIndex(bool on, int i);
    float widthForSegmentAtIndex(int i) const;  // 0: shares the width equally
    void setWidthForSegmentAtIndex(float w, int i);
    Rect rectForSegmentAtIndex(int i) const;

    void draw(GraphicsContext& ctx, const Rect& rect) override;

protected:
    void endTrackingWithTouch(const Touch& touch) override;
    std::string describeExtra() const override { return "selected=" + std::to_string(selected_); }

private:
    struct Segment {
        std::string title;
        Image image;
        bool enabled = true;
        float width = 0;
    };
    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    bool momentary_ = false;
    Style style_ = Style::Plain;
    std::optional<Color> tint_;
    std::map<unsigned, Image> backgrounds_;
    std::map<std::pair<unsigned, unsigned>, Image> dividers_;
};

}  // namespace ui
