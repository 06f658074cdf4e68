/*
 * Keeps a control's state flags and its list of actions, and gives subclasses tracking hooks to
 * override in place of the raw touch handlers. Touches enter through the four touches methods, a
 * subclass follows them in the hooks, and sendActionsForControlEvents picks the actions whose
 * stored mask shares a bit with the events sent. Setting an alignment stores it and asks for a
 * layout, so the content moves at that layout and not in the setter.
 */
#pragma once
// Base of the controls: enabled/selected/highlighted state, touch tracking that turns touches
// into control events, and target-actions per event.
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/View.h"

namespace ui {

// Each single event has its own bit, so masks combine with |: TouchDown | TouchUpInside is 0x41.
// AllTouchEvents covers bits 0 to 11, which leaves out ValueChanged at bit 12; AllEditingEvents
// covers bits 16 to 19.
enum ControlEvent : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0xFFFu,
    AllEditingEvents = 0xF0000u,
    AllEvents = 0xFFFFFFFFu,
};

// The non-zero values are separate bits and can be combined: highlighted and selected together
// make 5. StateNormal is 0, so test for it by comparison, not with &.
enum ControlState : unsigned { StateNormal = 0, StateHighlighted = 1, StateDisabled = 2, StateSelected = 4 };

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control&)>;
    using ActionId = std::uint64_t;

    using View::View;
    std::string className() const override { return "Control"; }

    ActionId addTarget(Action action, unsigned events);
    void removeTarget(ActionId id);
    void removeAllTargets(unsigned events = AllEvents);
    std::size_t targetCount(unsigned events = AllEvents) const;
    // Runs the actions registered for any of the events, in the order they were added.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;

    // Points this far outside the bounds still count as inside while tracking.
    static constexpr float kTrackingSlop = 70;

protected:
    // Subclasses follow the touch here (touch.locationIn(this)); false stops tracking.
    virtual bool beginTrackingWithTouch(const Touch& touch) { (void)touch; return true; }
    virtual bool continueTrackingWithTouch(const Touch& touch) { (void)touch; return true; }
    virtual void endTrackingWithTouch(const Touch& touch) { (void)touch; }
    virtual void cancelTracking() {}
    // An override that does not call this version has to ask for its own redraw and layout.
    virtual void stateChanged() { setNeedsDisplay(); setNeedsLayout(); }

private:
    struct Target {
        ActionId id;
        unsigned events;
        std::shared_ptr<Action> action;
    };
    std::vector<Target> targets_;
    ActionId nextId_ = 1;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    bool tracking_ = false, touchInside_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
