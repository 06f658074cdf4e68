#pragma once
// Gesture recognizers watch the touches of their view (and its subviews) and call their
// actions when they recognise. A recognised tap cancels the touches in the view by default.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/Responder.h"

namespace ui {

class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) { addTarget(std::move(action)); }
    virtual ~GestureRecognizer() = default;

    void addTarget(Action action) { actions_.push_back(std::move(action)); }
    View* view() const { return view_; }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }
    // Where the gesture is (the first touch), in v's coordinates.
    Point locationInView(const View* v) const;

    // Fed by the window with the touches of a sequence that hit its view or a subview.
    virtual void touchesBegan(const Touches& t) = 0;
    virtual void touchesMoved(const Touches& t) = 0;
    virtual void touchesEnded(const Touches& t) = 0;
    virtual void touchesCancelled(const Touches& t);
    // Back to Possible after a sequence ends.
    virtual void reset();

    void attach(View* v) { view_ = v; }

protected:
    void setState(GestureState s);  // Began, Changed and Ended call the actions
    Point location_;                // window coordinates

private:
    std::vector<Action> actions_;
    View* view_ = nullptr;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }
    int numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(int n) { touches_ = n; }

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;

private:
    int taps_ = 1, touches_ = 1;
    Point start_;
};

// Recognises after the touch has stayed down (within 10 points) for the minimum duration.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double s) { duration_ = s; }

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void reset() override;

private:
    void cancelTimer();
    double duration_ = 0.5;
    std::uint64_t timer_ = 0;
    Point start_;
};

// A drag: Began once the touch moved 10 points, then Changed with each move, Ended on lift.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    Point translationInView(const View* v) const;
    void setTranslation(Point t, const View* v);

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;

private:
    Point start_;
};

}  // namespace ui
