/*
 * Wraps a new music screen in a navigation stack and lays a gradient over its black background.
 */
#include "app/music/MusicNavigationController.h"

#include "app/elements/KVGradientView.h"
#include "app/music/IPodViewController.h"

MusicNavigationController::MusicNavigationController() : ui::NavigationController(std::make_shared<IPodViewController>()) {
    navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
}

void MusicNavigationController::loadView() {
    ui::NavigationController::loadView();
    view()->setBackgroundColor(ui::Color::black());
    auto gradient = std::make_shared<KVGradientView>(view()->bounds());
    gradient->setUpForHistoryView();
    gradient->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Index 0 puts the gradient behind the views the base class has already added.
    view()->insertSubview(gradient, 0);
}
