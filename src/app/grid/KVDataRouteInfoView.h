#pragma once
// The route cell: two columns wide, with a route-title label that nothing fills yet; it shows
// the plain cell.
#include <memory>

#include "app/grid/KVDataView.h"

class KVDataRouteInfoView : public KVDataView {
public:
    static constexpr float kTitleFontSize = 12;

    explicit KVDataRouteInfoView(const platform::Value& properties);
    std::string className() const override { return "KVDataRouteInfoView"; }

    ui::Label& routeTitle() { return *routeTitle_; }

private:
    std::shared_ptr<ui::Label> routeTitle_;
};
