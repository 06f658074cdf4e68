/*
 * Drives the mail composer helper and the web overlay through a real window and view controller,
 * with time moved by hand on the shared main loop. The mail tests present a sheet from the root
 * controller, read back what it holds, and finish it so that the result travels through the
 * delegate. The overlay tests show a page over the root view, step through its growth and tap at
 * it. Opened URLs, alerts and the permission to send mail are process-wide state, so the fixture
 * resets what the tests touch, and visible effects are checked only after the clock has moved far
 * enough.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/mail/KVMailComposer.h"
#include "app/mail/OverlayWebView.h"
#include "platform/MainLoop.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "ui/Animation.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationItem.h"
#include "ui/Window.h"

namespace {
// Keeps the results in order of arrival, so a test can check the number of calls as well as the
// value.
struct Results : ui::MailComposeDelegate {
    std::vector<ui::MailComposeResult> seen;
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult r,
                                                  const std::string&) override {
        seen.push_back(r);
        // The delegate takes the sheet down itself, animated, so a test must advance the clock by
        // one transition before it expects the root to present nothing.
        mc.dismissViewController(true);
    }
};

// Gives each test a key window with an empty root controller. The window is held as a member so
// that the view tree lives through the whole test.
class MailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop, the animations and the application are shared by all tests in the process, so
        // they are cleared before the window is built and becomes key.
        platform::MainLoop::main().reset();
        ui::Animation::resetAll();
        ui::Application::shared().resetForTests();
        window = std::make_shared<ui::Window>();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        results = std::make_shared<Results>();
    }
    void TearDown() override {
        // This flag is static and would outlive the test; setting it back to false keeps one
        // test's mail account from reaching the next.
        ui::MailComposeViewController::setCanSendMail(false);
        ui::Application::shared().resetForTests();
        ui::Animation::resetAll();
        platform::MainLoop::main().reset();
    }
    static void advance(double s) { platform::MainLoop::main().advance(s); }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<Results> results;
};
}  // namespace

TEST_F(MailTest, WithoutAMailAccountNothingIsShownAndNobodyIsTold) {
    ui::MailComposeViewController::setCanSendMail(false);
    auto sheet = KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegate(
        "support@example.org", "Help", "<p>Hi</p>", root.get(), results);
    EXPECT_EQ(sheet, nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(results->seen.empty());
}

TEST_F(MailTest, TheSheetCarriesWhatWasGivenAndReportsTheResult) {
    ui::MailComposeViewController::setCanSendMail(true);
    std::vector<std::shared_ptr<MailAttachment>> files{
        std::make_shared<MailAttachment>(std::vector<std::uint8_t>{'l', 'o', 'g'}, "log.txt", "text/txt"),
        std::make_shared<MailAttachment>(std::vector<std::uint8_t>{1, 2}, "db.sqlite3", "application/octet-stream")};
    auto sheet = KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
        "support@example.org", "Support files", "<b>See attached</b>", root.get(), results, files);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(root->presentedViewController(), sheet.get());
    EXPECT_EQ(sheet->toRecipients(), std::vector<std::string>{"support@example.org"});
    EXPECT_EQ(sheet->subject(), "Support files");
    EXPECT_TRUE(sheet->isBodyHTML());
    ASSERT_EQ(sheet->attachments().size(), 2u);
    EXPECT_EQ(sheet->attachments()[0].fileName, "log.txt");
    EXPECT_EQ(sheet->attachments()[0].mimeType, "text/txt");
    EXPECT_EQ(sheet->attachments()[1].data, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(sheet->navigationBar().barStyle(), ui::NavigationBar::Style::Black);
    EXPECT_EQ(sheet->topViewController()->navigationItem().title(), "");
    // The sheet is presented with a transition. It runs to its end here, before the sheet
    // finishes; the second advance does the same for the dismissal.
    advance(ui::ViewController::kTransitionDuration);
    sheet->finish(ui::MailComposeResult::Sent);
    advance(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(results->seen, std::vector<ui::MailComposeResult>{ui::MailComposeResult::Sent});
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(MailTest, AbsentValuesStayUnsetAndNoListOrAnEmptyListAddsNothing) {
    ui::MailComposeViewController::setCanSendMail(true);
    // The first list is an optional without a value, the second one holds an empty vector. Both
    // must lead to a sheet without attachments.
    for (auto list : {std::optional<std::vector<std::shared_ptr<MailAttachment>>>{},
                      std::optional<std::vector<std::shared_ptr<MailAttachment>>>{std::vector<std::shared_ptr<MailAttachment>>{}}}) {
        auto sheet = KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
            std::nullopt, std::nullopt, std::nullopt, root.get(), results, list);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->toRecipients().empty());
        EXPECT_TRUE(sheet->subject().empty());
        EXPECT_TRUE(sheet->attachments().empty());
        // Dismissed without animation, so the root is free to present the next round's sheet
        // without moving the clock.
        root->dismissViewController(false);
    }
}

TEST_F(MailTest, OverlayGrowsIntoItsCardAndTheCloseButtonComesAfter) {
    auto overlay = std::make_shared<OverlayWebView>();
    overlay->setUrlToShow("http://example.org/terms");  // a page the view does not fetch: opened outside
    overlay->show();
    EXPECT_EQ(overlay->frame().size, (ui::Size{320, 480}));
    EXPECT_EQ(overlay->superview(), root->view().get());
    EXPECT_EQ(overlay->webview()->frame(), (ui::Rect{20, 40, 280, 420}));  // the end state at once
    EXPECT_EQ(overlay->webview()->presentationBounds().width(), 0);        // shown growing from nothing
    EXPECT_EQ(overlay->closeButton()->superview(), nullptr);
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{"http://example.org/terms"});
    // The growth takes half a second: at 0.49 the button is still out of the tree, and the last
    // 0.01 brings it in.
    advance(0.49);
    EXPECT_EQ(overlay->closeButton()->superview(), nullptr);
    advance(0.01);
    EXPECT_EQ(overlay->closeButton()->superview(), overlay.get());
    // The button is centred on the card's top right corner: 285 + 15 = 300 = 20 + 280 across, and
    // 25 + 15 = 40 down.
    EXPECT_EQ(overlay->closeButton()->frame(), (ui::Rect{285, 25, 30, 30}));
    window->layoutIfNeeded();
    // The middle of the 30 by 30 button, converted with a null target to the window coordinates
    // that tap takes.
    ui::Point close = overlay->closeButton()->convertPointTo({15, 15}, nullptr);
    window->tap(close);
    EXPECT_EQ(overlay->superview(), nullptr);
}

TEST_F(MailTest, TappedLinksOpenOutsideOnlyWhenAskedTo) {
    const testsupport::TempFolder folder;
    const auto page = folder / "link.html";
    const std::string here = "file://" + page.string(), shop = "https://example.org/shop";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the overlay loads it. The first link leads back to the page itself and needs no
    // second file.
    std::ofstream(page) << "<p><a href=\"" << here << "\">Next page</a></p><p><a href=\"" << shop << "\">Shop</a></p>";
    auto overlay = std::make_shared<OverlayWebView>();
    overlay->setUrlToShow(here);
    overlay->show();
    advance(OverlayWebView::kShowDuration);  // grown into its card
    platform::MainLoop::main().runUntilIdle();
    touches::tapLink(*overlay->webview(), here);
    platform::MainLoop::main().runUntilIdle();
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());  // loaded inside
    overlay->setShouldOpenURLsInSafari(true);
    touches::tapLink(*overlay->webview(), shop);
    // One entry only: the tap made before the switch was set has left nothing in the list.
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{shop});
    EXPECT_EQ(overlay->webview()->currentURL(), here);

    // Without a browser on the desktop the rider is told, and the page stays.
    ui::Application::shared().setOpenURLHandler([](const std::string&) { return false; });
    touches::tapLink(*overlay->webview(), shop);
    const auto alerts = ui::AlertView::visibleAlerts();
    // Asserted rather than expected, because the lines below index the first alert.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "No web browser found to open " + shop);
    alerts[0]->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(overlay->webview()->currentURL(), here);
    std::filesystem::remove(page);
}
