/*
 * Gives a navigation bar the look shared by the Routes screens: the sheet's bar style goes on
 * first and the single title attributes after it, so these have the last word.
 */
#include "app/routes/KVURoutesNavigationBarStyle.h"

#include "app/stylesheet/KVStyleObject.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"

namespace routes_style {

void styleRoutesNavigationBar(ui::NavigationBar& bar, std::optional<ui::Color> shadowColor) {
    bar.setShadowImage(ui::Image());
    auto sheet = KVStyleSheet::globalStyleSheet();
    // Without a global sheet the bar just loses its line; a passed shadowColor is then not applied
    // either.
    if (!sheet) return;
    sheet->styleElementWithStyles(bar, "KVURoutesSearch.navigationBar");
    if (auto color = sheet->objectForVariableName("$headerTitleColor"); color && color->isColor()) bar.setTitleColor(color->color);
    if (!shadowColor)
        if (auto shadow = sheet->objectForVariableName("$headerTitleShadowColor"); shadow && shadow->isColor())
            shadowColor = shadow->color;
    if (shadowColor) bar.setTitleShadowColor(shadowColor);
    bar.setTitleShadowOffset({0, 1});
}

}  // namespace routes_style
