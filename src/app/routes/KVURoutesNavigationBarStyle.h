#pragma once
// The Routes screens' navigation bar: the bar style of the style sheet, the title in the sheet's
// header colours with its shadow a point below, and no line under the bar (the sub-navigation
// bar joins it).
#include <optional>

#include "ui/Color.h"

namespace ui {
class NavigationBar;
}

namespace routes_style {

// `shadowColor`: the title shadow colour; none takes the sheet's "$headerTitleShadowColor".
void styleRoutesNavigationBar(ui::NavigationBar& bar, std::optional<ui::Color> shadowColor = std::nullopt);

}  // namespace routes_style
