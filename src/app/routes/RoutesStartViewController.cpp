/*
 * Shows four large buttons over a gradient and sends each tap to a method of the controller.
 * loadView() lays out empty containers, viewDidLoad() puts a button into each and localizeUI()
 * sets title and subtitle. The first button opens a mail with two database files attached, with
 * the controller as the mail's delegate so that it can close the composer, and the last one pushes
 * the offline maps screen.
 */
#include "app/routes/RoutesStartViewController.h"

#include "app/elements/KVGradientView.h"
#include "app/mail/KVMailComposer.h"
#include "app/routes/DownloadOfflineMapsViewController.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "ui/NavigationController.h"

RoutesStartViewController::RoutesStartViewController() : ui::ViewController("RoutesStartViewController") {}

// The configured value under the key wins; the address written here is the fallback.
std::string RoutesStartViewController::developerRecipient() {
    return platform::Config::shared().value(kDeveloperRecipientKey, "developers@fennowlark.com");
}

void RoutesStartViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 367));
    // The loop stores each container in its field through these pointers. Their tops are 20, 104,
    // 188 and 272, so the last ends at 340, inside the 367 points of the root.
    ui::View::Ptr* containers[] = {&myRoutesButtonView_, &aroundMeButtonView_, &searchButtonView_, &downloadButtonView_};
    for (int i = 0; i < 4; ++i) {
        *containers[i] = std::make_shared<ui::View>(ui::Rect(10, 20 + float(i) * 84, 300, 68));
        (*containers[i])->setBackgroundColor(ui::Color::clear());
        root->addSubview(*containers[i]);
    }
    setView(root);
}

void RoutesStartViewController::viewDidLoad() {
    bigButtonBackgroundImageNormal_ = ui::Image::named("button_routes.png");
    bigButtonBackgroundImagePressed_ = ui::Image::named("button_routes_pressed.png");
    auto gradient = std::make_shared<KVGradientView>(view()->bounds());
    gradient->setUpForDataGridView();
    // The gradient covers the whole view, so it goes in at the bottom; above the containers it
    // would hide the buttons.
    view()->insertSubview(gradient, 0);
    for (const auto& c : {myRoutesButtonView_, aroundMeButtonView_, searchButtonView_, downloadButtonView_})
        view()->bringSubviewToFront(c.get());

    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    // Builds a button that fills its container and runs the given method on a tap. The lambda
    // itself captures by reference and is used only inside viewDidLoad(), while the tap handler
    // outlives this call and therefore copies the weak pointer and the method pointer.
    auto make = [&](const ui::View::Ptr& container, const char* icon, void (RoutesStartViewController::*action)()) {
        auto button = std::make_shared<KVLargeButton>(container->bounds(), bigButtonBackgroundImageNormal_, bigButtonBackgroundImagePressed_,
                                                      ui::Image::named(icon), true, [weak, action] {
                                                          // A tap that arrives after the controller is gone
                                                          // does nothing. Holding it weakly also avoids a
                                                          // cycle from controller to button to handler and
                                                          // back.
                                                          if (auto s = std::static_pointer_cast<RoutesStartViewController>(weak.lock()))
                                                              ((*s).*action)();
                                                      });
        button->setTextColor(ui::Color::darkGray());
        button->setTextShadowColor(ui::Color::white());
        button->setTextShadowOffset(1);
        button->setSubtitleTextColor(ui::Color::darkGray());
        container->addSubview(button);
        return button;
    };
    myRoutesButton_ = make(myRoutesButtonView_, "routes_favourites.png", &RoutesStartViewController::myRoutesButtonClicked);
    aroundMeButton_ = make(aroundMeButtonView_, "routes_nearby.png", &RoutesStartViewController::aroundMeButtonClicked);
    searchButton_ = make(searchButtonView_, "routes_search.png", &RoutesStartViewController::searchButtonClicked);
    downloadButton_ = make(downloadButtonView_, "routes_download.png", &RoutesStartViewController::downloadButtonClicked);
    localizeUI();
}

void RoutesStartViewController::localizeUI() {
    // Each row ties a button to its two texts and to the comments given to the lookup. The button
    // pointers are borrowed and used only during this call.
    struct Texts { KVLargeButton* button; const char* title; const char* titleComment; const char* sub; const char* subComment; };
    const Texts texts[] = {
        {myRoutesButton_.get(), "My Routes", "My Routes - button title", "Browse your favorites", "Browse your favorites - button subtitle"},
        {aroundMeButton_.get(), "Around Me", "Around Me - button title", "Routes near your current position",
         "Routes near your current position - button subtitle"},
        {searchButton_.get(), "Search", "Search - button title", "Search by ...", "Search by ...- button subtitle"},
        {downloadButton_.get(), "Download", "Download", "Access maps & directions offline",
         "Access maps & directions offline - button subtitle"},
    };
    for (const auto& t : texts) {
        // After viewDidUnload() the buttons are null; skipping them lets the texts be set at any
        // time.
        if (!t.button) continue;
        t.button->titleLabel()->setText(KVLocalizedString(t.title, t.titleComment));
        if (t.button->subTitleLabel()) t.button->subTitleLabel()->setText(KVLocalizedString(t.sub, t.subComment));
    }
}

// Only the buttons are given up; the container fields keep their views until loadView() replaces
// them.
void RoutesStartViewController::viewDidUnload() {
    myRoutesButton_.reset();
    aroundMeButton_.reset();
    searchButton_.reset();
    downloadButton_.reset();
}

void RoutesStartViewController::myRoutesButtonClicked() {
    std::vector<std::shared_ptr<MailAttachment>> attachments;
    for (const char* name : {"database.sqlite3", "GPS_Simulator_recording.sqlite3"}) {
        // A file that cannot be read gives no bytes and is still attached, with empty content, so
        // the mail carries two attachments in either case.
        const std::optional<std::string> bytes = platform::files::read(platform::files::join(platform::Paths::documents(), name));
        attachments.push_back(std::make_shared<MailAttachment>(
            bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{}, name, "text/txt"));
    }
    // The controller goes in twice: as the one to present from, and as a shared pointer to the
    // delegate interface that receives the result. The second needs the casts, because
    // shared_from_this() yields the base class.
    KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
        developerRecipient(), std::string("db"), std::nullopt, this,
        std::static_pointer_cast<ui::MailComposeDelegate>(std::static_pointer_cast<RoutesStartViewController>(shared_from_this())),
        attachments);
}

void RoutesStartViewController::downloadButtonClicked() {
    if (auto nav = navigationController()) nav->pushViewController(DownloadOfflineMapsViewController::make(), true);
}

// Closes the composer whatever the outcome; result and error text are not looked at.
void RoutesStartViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult,
                                                                         const std::string&) {
    mc.dismissViewController(true);
}
