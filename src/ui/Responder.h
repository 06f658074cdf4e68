#pragma once
// Base of everything that takes part in event handling (views, view controllers, the
// application): touches travel up the chain of next responders; keys go to the first responder.
#include <string>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point locationInWindow;
    Point previousLocationInWindow;
    int tapCount = 1;
    double timestamp = 0;       // seconds, main loop clock
    View* view = nullptr;       // the view hit when the touch began
    View* window = nullptr;     // the root the touch was sent to
    Point locationIn(const View* v) const;
    Point previousLocationIn(const View* v) const;
};

using Touches = std::vector<Touch>;

enum class Key { Character, Backspace, Return, Tab, Escape, Left, Right, Up, Down, SelectAll };

class Responder {
public:
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    // Default: hand the touches to the next responder.
    virtual void touchesBegan(const Touches& touches);
    virtual void touchesMoved(const Touches& touches);
    virtual void touchesEnded(const Touches& touches);
    virtual void touchesCancelled(const Touches& touches);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // Resigns without asking canResignFirstResponder (ending editing by force).
    void forceResignFirstResponder();
    bool isFirstResponder() const;
    static Responder* firstResponder();

    // Key input while first responder. Answers whether it was used.
    virtual void insertText(const std::string& text) { (void)text; }
    virtual void deleteBackward() {}
    virtual bool keyPressed(Key key) { (void)key; return false; }

protected:
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

}  // namespace ui
