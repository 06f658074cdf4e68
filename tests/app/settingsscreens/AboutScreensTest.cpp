/*
 * Checks the about, help and shop screens and the button style they come with. Each screen test
 * puts its controller at the root of a navigation controller, shows it, and then reads its
 * controls or sends a touch to a button. The results show up in two places: a page opened inside
 * the program becomes the top controller of nav, while one handed outside is found in the
 * application's list of opened URLs. The stylesheet test needs no screen and asks the sheet
 * directly.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "app/settingsscreens/AboutScreens.h"
#include "app/settingsscreens/FennowlarkToolkitStylesheet.h"
#include "app/tools/Tools.h"
#include "framework/common/KVHelper.h"
#include "platform/Bundle.h"
#include "platform/Config.h"
#include "platform/Locale.h"
#include "support/settings/SettingsScreenTest.h"
#include "ui/Application.h"
#include "ui/WebViewController.h"

namespace {

class AboutScreensTest : public testsupport::SettingsScreenTest {
protected:
    // The screen becomes the root itself, so anything the test opens afterwards is found above it
    // through nav. The concrete type is returned so the test can reach the screen's own controls.
    template <class T> std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        nav = std::make_shared<ui::NavigationController>(screen);
        show(nav);
        return screen;
    }
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(AboutScreensTest, TheVersionLineNamesMakerProductAndVersionAndTheShopOpensInside) {
    auto screen = push(std::make_shared<AboutBikeViewController>());
    std::string name = Tools::bundleDisplayName();
    if (name.empty()) name = platform::Config::shared().value("productAppName");
    // toupper is undefined for negative values, which a plain char can hold for bytes outside
    // ASCII, hence the cast to unsigned char first.
    for (auto& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string version = platform::Bundle::main().infoValue("CFBundleVersion").toString();
    if (version.empty()) version = KVHelper::appShortVersion();
    ASSERT_FALSE(name.empty());
    // Maker, product and "VERSION" in capitals; the version as it stands.
    EXPECT_EQ(screen->bottomHeadline()->text(), "AMBREVOLD " + name + " VERSION " + version);
    EXPECT_EQ(screen->topHeadline()->text(), "VISIT US ONLINE");
    EXPECT_EQ(screen->title(), "About");

    const std::string shop = AboutBikeViewController::shopURL();
    const std::string locale = "&locale=" + platform::Locale::current().languageCode();
    // Compares the tail of the address, so the locale has to be the last parameter and not merely
    // present somewhere.
    EXPECT_EQ(shop.substr(shop.size() - locale.size()), locale);
    EXPECT_NE(shop.find("/shop?utm_source="), std::string::npos);
    EXPECT_NE(shop.find("&utm_content=settings"), std::string::npos);
    screen->shopButton()->sendActionsForControlEvents(ui::TouchUpInside);
    settle();
    // The cast gives null when some other controller is on top, so the assertion also proves that
    // the tap opened a web view.
    auto* web = dynamic_cast<ui::WebViewController*>(nav->topViewController());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->url(), shop);
}

TEST_F(AboutScreensTest, TheAboutPageIsTheProgramsOwnAndHelpComesFromTheWebSite) {
    auto about = push(std::make_shared<AboutViewController>());
    settle();
    EXPECT_NE(about->aboutWebView()->pageText().find("Records your bicycle rides"), std::string::npos);
    EXPECT_EQ(about->title(), "About");
    const std::string help = HelpViewController::helpURL();
    EXPECT_NE(help.find("in-app/iphone/"), std::string::npos);
    EXPECT_EQ(help.substr(help.size() - 5), "/help");
    EXPECT_EQ(help.find('{'), std::string::npos);
}

TEST_F(AboutScreensTest, TheSensorShopKeepsItsNameAndOpensTheShopOutside) {
    auto shop = push(std::make_shared<SensorShopViewController>());
    EXPECT_EQ(shop->title(), "Ambrevold Shop");
    shop->ambrevoldShopButton()->sendActionsForControlEvents(ui::TouchUpInside);
    const auto opened = ui::Application::shared().openedURLs();
    // back() on an empty vector is undefined, so the test has to stop here if nothing was opened.
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.back().find("utm_content=settings&locale="), std::string::npos);
}

TEST(FennowlarkToolkitStylesheetTest, TheSimpleButtonHasANormalAndAHighlightedStyleOnly) {
    FennowlarkToolkitStylesheet sheet;
    // Returns the colour of the first solid fill in the style's chain. A style without one yields
    // clear, which differs from both colours expected below.
    auto fillOf = [](const ToolkitStyle& style) {
        for (const auto& link : style)
            if (auto* f = std::get_if<ToolkitSolidFill>(&link)) return f->color;
        return ui::Color::clear();
    };
    auto normal = sheet.ambrevoldSimpleButton(0);
    auto pressed = sheet.ambrevoldSimpleButton(1);
    ASSERT_TRUE(normal && pressed);
    EXPECT_EQ(normal->size(), 6u);
    EXPECT_TRUE(std::holds_alternative<ToolkitShape>(normal->front()));
    EXPECT_EQ(fillOf(*normal), ui::Color::white());
    EXPECT_EQ(fillOf(*pressed), ui::Color(1.0f, 0.812f, 0.314f, 1));
    // 5 is 4 combined with 1, so a state that merely contains the pressed value 1 gets no style
    // either.
    for (unsigned state : {2u, 4u, 5u}) EXPECT_FALSE(sheet.ambrevoldSimpleButton(state)) << state;
}

}  // namespace
