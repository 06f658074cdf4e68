/*
 * Builds a two-column cell with one extra label, styled but without text, kept beneath the base
 * cell's overlay button.
 */
#include "app/grid/KVDataRouteInfoView.h"

KVDataRouteInfoView::KVDataRouteInfoView(const platform::Value& properties) {
    (void)properties;
    setColumnWidth(2);
    routeTitle_ = std::make_shared<ui::Label>();
    routeTitle_->setFont(ui::Font::system(kTitleFontSize));
    routeTitle_->setTextColor(valueColor());
    routeTitle_->setBackgroundColor(ui::Color::clear());
    addSubview(routeTitle_);
    bringSubviewToFront(&overlayButton());
}
