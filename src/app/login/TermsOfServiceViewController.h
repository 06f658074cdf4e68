#pragma once
// The terms of service in a web view, for reading ("Done") or for accepting ("Cancel" and an
// accept button). The acceptance is one user-defaults flag that the login module reads.
// Main thread only.
#include <memory>
#include <string>

#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

class TermsOfServiceViewController;

class TermsOfServiceViewControllerDelegate {
public:
    virtual ~TermsOfServiceViewControllerDelegate() = default;
    // The delegate dismisses the page.
    virtual void termsOfServiceViewControllerDidFinishWithAccept(TermsOfServiceViewController& vc, bool accepted) = 0;
};

class TermsOfServiceViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    static constexpr const char* kAcceptedKey = "acceptedTermsOfService";
    static constexpr const char* kTermsPathFormat = "/in-app/iphone/%@/terms";

    TermsOfServiceViewController();
    ~TermsOfServiceViewController() override;
    std::string className() const override { return "TermsOfServiceViewController"; }

    // The stored acceptance (absent reads as false).
    static bool acceptedTermsOfService();
    // Empty when kept on the disk, else why not (the system's words).
    static std::string saveUserAcceptedTermsOfSerivce(bool accepted);
    // The web page of the terms: the maker's site, then the path with the bundle identifier
    // whose dots became underscores.
    static std::string termsOfServiceURL(const std::string& siteBase, const std::string& bundleIdentifier);
    // The page asked for online: the maker's site of the configuration, over https.
    static std::string onlineTermsOfServiceURL();

    bool shouldDisplayAcceptButton() const { return shouldDisplayAcceptButton_; }
    void setShouldDisplayAcceptButton(bool on) { shouldDisplayAcceptButton_ = on; }
    const ui::Color& mainUIColor() const { return mainUIColor_; }
    void setMainUIColor(const ui::Color& c) { mainUIColor_ = c; }
    void setDelegate(std::weak_ptr<TermsOfServiceViewControllerDelegate> d) { delegate_ = std::move(d); }

    void viewDidLoad() override;
    // The web page, fetched and shown in place, when the internet is reachable; else, and when
    // that load fails, the page stored with the application.
    void loadTermsOfService();
    void cancelButtonPressed();
    void acceptButtonPressed();
    void startActivityIndicator();
    void stopActivityIndicator();

    const std::shared_ptr<ui::WebView>& webview() const { return webview_; }
    const std::shared_ptr<ui::Button>& acceptButton() const { return acceptButton_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<ui::BarButtonItem>& leftBarButtonItem() const { return leftBarButtonItem_; }

    void webViewDidFinishLoad(ui::WebView& wv) override;
    void webViewDidFailLoadWithError(ui::WebView& wv, const ui::WebViewError& error) override;

private:
    void loadStoredTerms();

    std::shared_ptr<ui::WebView> webview_;
    std::shared_ptr<ui::Button> acceptButton_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::BarButtonItem> leftBarButtonItem_;
    bool shouldDisplayAcceptButton_ = false;
    bool showingStoredTerms_ = false;
    ui::Color mainUIColor_ = ui::Color::rgb255(65, 46, 34);
    std::weak_ptr<TermsOfServiceViewControllerDelegate> delegate_;
};
