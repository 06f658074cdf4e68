#pragma once
// Presents a screen modally as soon as the presenting screen is free: while it already presents
// one, or while the application ignores touches, the attempt repeats every 0.5 s (without limit).
// Main thread only.
#include "ui/ViewController.h"

// Animated presentation.
void presentModalViewControllerAnimatedAsSoonAsPossible(const ui::ViewController::Ptr& presenter,
                                                        const ui::ViewController::Ptr& controller);
// Presentation without animation.
void presentViewControllerAsSoonAsPossible(const ui::ViewController::Ptr& presenter,
                                           const ui::ViewController::Ptr& controller);
