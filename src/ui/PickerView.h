#pragma once
// Spinning wheels of rows side by side, one selected row per wheel (component). The data
// source gives the counts, the delegate the titles, widths and row height and hears the
// finger's choices. Fixed labels may stand over a component (a unit such as "h").
// A touched picker takes the keys: up and down turn the wheel last touched, left and right
// choose another; the mouse wheel turns the wheel under the pointer.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/View.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& pv) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView& pv, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // Negative: not given (the components share the width; rows are 44 high).
    virtual float pickerViewWidthForComponent(PickerView& pv, int component) { (void)pv, (void)component; return -1; }
    virtual float pickerViewRowHeightForComponent(PickerView& pv, int component) { (void)pv, (void)component; return -1; }
    virtual std::string pickerViewTitleForRowForComponent(PickerView& pv, int row, int component) {
        (void)pv, (void)row, (void)component;
        return {};
    }
    virtual void pickerViewDidSelectRowInComponent(PickerView& pv, int row, int component) {
        (void)pv, (void)row, (void)component;
    }
};

class PickerView : public View {
public:
    static constexpr float kHeight = 216;
    static constexpr float kDefaultRowHeight = 44;

    PickerView();
    explicit PickerView(const Rect& frame);  // the height is always 216
    std::string className() const override { return "PickerView"; }

    void setDataSource(std::weak_ptr<PickerViewDataSource> ds) { dataSource_ = std::move(ds); reloadAllComponents(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> d) { delegate_ = std::move(d); reloadAllComponents(); }
    bool showsSelectionIndicator() const { return indicator_; }
    void setShowsSelectionIndicator(bool on) { indicator_ = on; setNeedsDisplay(); }

    int numberOfComponents() const { return int(components_.size()); }
    int numberOfRowsInComponent(int component) const;
    Size rowSizeForComponent(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);
    // In code: no delegate call. Rows are clamped to the component's rows.
    void selectRowInComponent(int row, int component, bool animated = false);
    int selectedRowInComponent(int component) const;  // -1 when it has no rows
    std::string titleForRow(int row, int component) const;
    // Where component c lies in the picker.
    Rect rectForComponent(int component) const;

    // A fixed label over a component, placed right of a title as wide as `widestTitle`.
    void setFixedLabel(const std::string& text, int component, const std::string& widestTitle);
    std::string fixedLabel(int component) const;

    // The wheel that the up and down keys turn.
    int focusedComponent() const { return focused_; }

    bool canBecomeFirstResponder() const override { return !components_.empty(); }
    bool keyPressed(Key key) override;
    bool wheelTurned(Point locationInWindow, float notches) override;

    void setFrame(const Rect& f) override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;

private:
    // What the finger does: spins a component to a row and lets it settle there.
    void userSelectRow(int row, int component);

    struct Component {
        int rows = 0;
        int selected = 0;
        float width = 0, rowHeight = kDefaultRowHeight;
    };
    int componentAt(Point p) const;
    void didBecomeFirstResponder() override { setNeedsDisplay(); }
    void didResignFirstResponder() override { setNeedsDisplay(); }
    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<Component> components_;
    std::map<int, std::pair<std::string, std::string>> fixedLabels_;
    bool indicator_ = false;
    int dragComponent_ = -1, dragStartRow_ = 0;
    Point dragStart_;
    bool dragged_ = false;
    int focused_ = 0;
    float wheelRest_ = 0;  // a part of a notch not turned yet (smooth wheels)
};

}  // namespace ui
