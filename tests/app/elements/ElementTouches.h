#pragma once
// Touches for element tests: a point in the view's own coordinates, sent through the view's
// touch handlers as the window would.
#include "ui/Responder.h"
#include "ui/View.h"

inline ui::Touches touchAt(ui::View& view, ui::Point p, ui::TouchPhase phase) {
    ui::Touch t;
    t.phase = phase;
    t.locationInWindow = view.convertPointTo(p, nullptr);
    t.previousLocationInWindow = t.locationInWindow;
    t.view = &view;
    return {t};
}

inline void touchDown(ui::View& v, ui::Point p) { v.touchesBegan(touchAt(v, p, ui::TouchPhase::Began)); }
inline void touchMove(ui::View& v, ui::Point p) { v.touchesMoved(touchAt(v, p, ui::TouchPhase::Moved)); }
inline void touchUp(ui::View& v, ui::Point p) { v.touchesEnded(touchAt(v, p, ui::TouchPhase::Ended)); }
inline void tap(ui::View& v, ui::Point p) {
    touchDown(v, p);
    touchUp(v, p);
}
