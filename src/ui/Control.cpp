/*
 * Turns touches into state flags and control events, and runs the actions registered for those
 * events. The touch handlers update tracking and highlight first and send events last, so actions
 * see the new state. The flag setters call stateChanged() only when the value changes, and state()
 * builds its bits from the flags on demand.
 */
#include "ui/Control.h"

#include <algorithm>

namespace ui {

Control::ActionId Control::addTarget(Action action, unsigned events) {
    ActionId id = nextId_++;
    targets_.push_back({id, events, std::make_shared<Action>(std::move(action))});
    return id;
}

void Control::removeTarget(ActionId id) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.id == id; }),
                   targets_.end());
}

void Control::removeAllTargets(unsigned events) {
    // Takes away just the given bits: a target for TouchDown and TouchUpInside stays registered
    // for TouchUpInside when TouchDown is removed. It is erased once no bits are left.
    for (auto& t : targets_) t.events &= ~events;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                   targets_.end());
}

std::size_t Control::targetCount(unsigned events) const {
    return std::size_t(std::count_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.events & events; }));
}

void Control::sendActionsForControlEvents(unsigned events) {
    // A copy: an action may add or remove targets, or release this control's owner.
    std::vector<std::shared_ptr<Action>> run;
    // Sharing the action keeps it alive if its target is removed meanwhile; it still runs in this
    // round.
    for (auto& t : targets_)
        if (t.events & events) run.push_back(t.action);
    if (run.empty()) return;
    Ptr keep = weak_from_this().lock();
    for (auto& a : run)
        if (*a) (*a)(*this);
}

void Control::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Cleared directly rather than through setHighlighted(), so disabling a highlighted control
    // calls stateChanged() once.
    if (!on) highlighted_ = false;
    stateChanged();
}

void Control::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    stateChanged();
}

void Control::setHighlighted(bool on) {
    if (on == highlighted_) return;
    highlighted_ = on;
    stateChanged();
}

unsigned Control::state() const {
    unsigned s = StateNormal;
    if (highlighted_) s |= StateHighlighted;
    if (!enabled_) s |= StateDisabled;
    if (selected_) s |= StateSelected;
    return s;
}

void Control::touchesBegan(const Touches& t) {
    if (!enabled_ || t.empty()) return;
    touchInside_ = true;
    tracking_ = beginTrackingWithTouch(t.front());
    setHighlighted(true);
    unsigned events = TouchDown;
    if (t.front().tapCount > 1) events |= TouchDownRepeat;
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const Touches& t) {
    if (!enabled_ || t.empty()) return;
    Point p = t.front().locationIn(this);
    // A negative inset grows the bounds by the slop on each side, so a finger slightly outside
    // still counts as inside.
    bool inside = bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(p);
    bool was = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    if (tracking_) tracking_ = continueTrackingWithTouch(t.front());
    unsigned events = inside ? TouchDragInside : TouchDragOutside;
    // Enter and exit go out together with the drag event: leaving sends TouchDragOutside |
    // TouchDragExit in one call, so a target registered for both runs once.
    if (inside != was) events |= inside ? TouchDragEnter : TouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const Touches& t) {
    if (!enabled_ || t.empty()) return;
    Point p = t.front().locationIn(this);
    bool inside = bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(p);
    if (tracking_) endTrackingWithTouch(t.front());
    tracking_ = false;
    touchInside_ = inside;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(const Touches&) {
    // No enabled check here, so a control disabled during a touch still ends its tracking.
    if (tracking_) cancelTracking();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

}  // namespace ui
