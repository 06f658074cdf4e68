#include "app/framework/PresentAsSoonAsPossible.h"

#include "platform/MainLoop.h"
#include "ui/Application.h"

namespace {

void presentWhenFree(std::weak_ptr<ui::ViewController> presenter, ui::ViewController::Ptr controller, bool animated) {
    auto p = presenter.lock();
    if (!p || !controller) return;  // the presenting screen is gone: nothing to show it on
    if (p->presentedViewController() || ui::Application::shared().isIgnoringInteractionEvents()) {
        platform::MainLoop::main().callAfter(0.5, [presenter, controller, animated] {
            presentWhenFree(presenter, controller, animated);
        });
        return;
    }
    p->presentViewController(controller, animated);
}

}  // namespace

void presentModalViewControllerAnimatedAsSoonAsPossible(const ui::ViewController::Ptr& presenter,
                                                        const ui::ViewController::Ptr& controller) {
    presentWhenFree(presenter, controller, true);
}

void presentViewControllerAsSoonAsPossible(const ui::ViewController::Ptr& presenter,
                                           const ui::ViewController::Ptr& controller) {
    presentWhenFree(presenter, controller, false);
}
