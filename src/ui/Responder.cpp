/*
 * Hands touches up the nextResponder chain by default and keeps one first responder for the whole
 * program in a shared pointer. A newcomer takes over only after the old holder has resigned, and
 * the did hooks run after the pointer has changed, so isFirstResponder already gives the new
 * answer inside them.
 */
#include "ui/Responder.h"

#include "ui/View.h"

namespace ui {

namespace {
Responder* gFirstResponder = nullptr;
}

Point Touch::locationIn(const View* v) const {
    return v ? v->convertPointFrom(locationInWindow, nullptr) : locationInWindow;
}

Point Touch::previousLocationIn(const View* v) const {
    return v ? v->convertPointFrom(previousLocationInWindow, nullptr) : previousLocationInWindow;
}

Responder::~Responder() {
    // The pointer does not own its target, so it must not outlive it; no resign hook is called
    // here.
    if (gFirstResponder == this) gFirstResponder = nullptr;
}

void Responder::touchesBegan(const Touches& t) {
    if (auto* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touches& t) {
    if (auto* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touches& t) {
    if (auto* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touches& t) {
    if (auto* n = nextResponder()) n->touchesCancelled(t);
}

bool Responder::becomeFirstResponder() {
    if (gFirstResponder == this) return true;
    if (!canBecomeFirstResponder()) return false;
    // A holder that refuses to resign stays, and the newcomer gets false.
    if (gFirstResponder && !gFirstResponder->resignFirstResponder()) return false;
    gFirstResponder = this;
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder() {
    if (gFirstResponder != this) return true;
    if (!canResignFirstResponder()) return false;
    gFirstResponder = nullptr;
    didResignFirstResponder();
    return true;
}

void Responder::forceResignFirstResponder() {
    if (gFirstResponder != this) return;
    gFirstResponder = nullptr;
    didResignFirstResponder();
}

bool Responder::isFirstResponder() const { return gFirstResponder == this; }

Responder* Responder::firstResponder() { return gFirstResponder; }

}  // namespace ui
