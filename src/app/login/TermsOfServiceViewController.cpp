/*
 * Shows the terms in a web view, from the web when that is possible and otherwise from the copy in
 * the bundle. viewDidLoad builds the views, starts the load and then arranges the page for
 * accepting or for reading. The web view's callbacks stop the spinner or switch once to the stored
 * copy. The buttons store the answer where one was asked for and then tell the delegate. The
 * display mode and colour have to be set before the view loads, since the layout is chosen there.
 */
#include "app/login/TermsOfServiceViewController.h"

#include <fstream>
#include <sstream>

#include "app/elements/StorageAlerts.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "platform/Bundle.h"
#include "platform/Config.h"
#include "platform/UserDefaults.h"
#include "platform/net/Url.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"

TermsOfServiceViewController::TermsOfServiceViewController() : ui::ViewController("TermsOfServiceViewController") {}

// The web view is handed out as a shared_ptr and may outlive the page, so its load is stopped and
// its delegate cleared. It is null when the view was not loaded.
TermsOfServiceViewController::~TermsOfServiceViewController() {
    if (webview_) {
        webview_->stopLoading();
        webview_->setDelegate({});
    }
}

bool TermsOfServiceViewController::acceptedTermsOfService() {
    return platform::UserDefaults::standard().boolForKey(kAcceptedKey);
}

std::string TermsOfServiceViewController::saveUserAcceptedTermsOfSerivce(bool accepted) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(kAcceptedKey, accepted);
    if (defaults.synchronize()) return {};
    const std::string why = defaults.lastError();
    // An empty answer means success to the caller, so a failure without words of its own gets a
    // fixed text.
    return why.empty() ? "the settings could not be written" : why;
}

// An identifier such as com.foo.app becomes com_foo_app and takes the place of %@, giving
// /in-app/iphone/com_foo_app/terms. Slashes at the end of the base are cut, because the path
// brings its own.
std::string TermsOfServiceViewController::termsOfServiceURL(const std::string& siteBase,
                                                            const std::string& bundleIdentifier) {
    std::string id = bundleIdentifier;
    for (char& c : id)
        if (c == '.') c = '_';
    std::string path = kTermsPathFormat;
    path.replace(path.find("%@"), 2, id);
    std::string base = siteBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

void TermsOfServiceViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(mainUIColor_);
    if (auto* nav = navigationController()) nav->navigationBar().setTintColor(mainUIColor_);
    setTitle(KVLocalizedString("Terms of Service", "Terms of Service"));
    navigationItem().setTitle(title());

    // On a view 480 high the web view is 336 high and ends at 346. The accept button then runs
    // from 356 to 400, inside the 416 left after 64 is taken off.
    webview_ = std::make_shared<ui::WebView>(ui::Rect{10, 10, b.width() - 20, b.height() - 64 - 80});
    // This shared_ptr shares ownership with the page but points at its WebViewDelegate part.
    webview_->setDelegate(std::shared_ptr<ui::WebViewDelegate>(shared_from_this(), this));
    view()->addSubview(webview_);
    acceptButton_ = ui::Button::make(ui::Button::Type::RoundedRect, {20, b.height() - 64 - 60, b.width() - 40, 44});
    // The handlers hold the page weakly: the page owns its buttons, so a strong capture would form
    // a cycle and keep it alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    acceptButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<TermsOfServiceViewController>(weak.lock())) self->acceptButtonPressed();
        },
        ui::TouchUpInside);
    view()->addSubview(acceptButton_);
    activityIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    activityIndicator_->setCenter({b.width() / 2, (b.height() - 64) / 2});
    activityIndicator_->setHidesWhenStopped(true);
    view()->addSubview(activityIndicator_);

    // The web view and the spinner must exist by now, since the load uses both at once.
    loadTermsOfService();
    // Cancel and Done share this handler; cancelButtonPressed tells them apart by
    // shouldDisplayAcceptButton_.
    auto cancel = [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<TermsOfServiceViewController>(weak.lock())) self->cancelButtonPressed();
    };
    if (shouldDisplayAcceptButton_) {
        leftBarButtonItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Cancel, cancel);
        acceptButton_->setTitle(KVLocalizedString("Accept Terms of Service", "Accept Terms of Service"));
        webview_->setCornerRadius(5);
        webview_->setClipsToBounds(true);
    } else {
        leftBarButtonItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Done, cancel);
        acceptButton_->setHidden(true);
        // Without the accept button the web view gives up its margins and takes the room that was
        // kept for the button.
        webview_->setFrame({0, 0, ui::Screen::main().bounds().width(), ui::Screen::main().bounds().height() - 64});
    }
    navigationItem().setLeftBarButtonItem(leftBarButtonItem_);
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "TermsOfServiewViewController");
}

void TermsOfServiceViewController::loadTermsOfService() {
    // The spinner runs until the finish or the failure callback stops it, and it keeps running
    // through a switch to the stored copy.
    startActivityIndicator();
    auto reachability = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
    const std::string online = onlineTermsOfServiceURL();
    // The web view fetches the page itself over HTTPS; a site it would not fetch leaves the stored
    // copy to stand in, as offline.
    if (reachability && reachability->isInternetReachable() && ui::WebView::showsRemotePagesInPlace(online)) {
        // Cleared before the request so that a failure of this load falls back to the stored copy.
        showingStoredTerms_ = false;
        webview_->loadRequest(online);
    } else {
        loadStoredTerms();
    }
}

std::string TermsOfServiceViewController::onlineTermsOfServiceURL() {
    std::string site = platform::Config::shared().value("productHomepageUrl");
    // The terms travel encrypted: the site's plain address is asked over https (this machine aside).
    if (site.rfind("http://", 0) == 0 && !platform::url::isEncryptedOrLoopback(site)) site.replace(0, 4, "https");
    return termsOfServiceURL(site, platform::Bundle::main().infoValue("CFBundleIdentifier").toString());
}

// The flag is set before loading so that a failure of the stored page ends the spinner instead of
// loading the same page again. If the file cannot be opened, an empty text is loaded.
void TermsOfServiceViewController::loadStoredTerms() {
    showingStoredTerms_ = true;
    const std::string path = platform::Bundle::main().pathForResource("termsOfService", "html");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // The base for relative links is the file's folder with its slash:
    // /app/res/termsOfService.html gives /app/res/.
    const auto slash = path.rfind('/');
    webview_->loadHTMLString(text.str(), slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
}

void TermsOfServiceViewController::webViewDidFinishLoad(ui::WebView&) { stopActivityIndicator(); }

void TermsOfServiceViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError& error) {
    // A link of the terms the desktop has no browser for: the terms stay (the opener told the rider).
    if (error.code == ui::WebViewError::Code::CannotOpenOutside) return;
    // A page that cannot load leaves the reader with the terms stored in the application.
    if (!showingStoredTerms_) loadStoredTerms();
    else stopActivityIndicator();
}

void TermsOfServiceViewController::startActivityIndicator() {
    if (!activityIndicator_) return;
    activityIndicator_->setHidden(false);
    activityIndicator_->startAnimating();
}

void TermsOfServiceViewController::stopActivityIndicator() {
    if (!activityIndicator_) return;
    activityIndicator_->stopAnimating();
    activityIndicator_->setHidden(true);
}

void TermsOfServiceViewController::acceptButtonPressed() {
    // The rider accepted and goes on; an acceptance the device cannot keep is asked for again at
    // the next start, and the rider is told so now.
    if (const std::string why = saveUserAcceptedTermsOfSerivce(true); !why.empty()) makeTermsNotSavedAlert(why)->show();
    // The delegate dismisses the page and may drop the last other reference to it, so this one
    // keeps the page alive until the call returns. The flag is set before the delegate hears of
    // it.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->termsOfServiceViewControllerDidFinishWithAccept(*this, true);
}

void TermsOfServiceViewController::cancelButtonPressed() {
    // Cancel also takes back an earlier acceptance, while Done after mere reading leaves the
    // stored flag as it was.
    if (shouldDisplayAcceptButton_) saveUserAcceptedTermsOfSerivce(false);
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->termsOfServiceViewControllerDidFinishWithAccept(*this, false);
}
