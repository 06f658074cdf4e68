#pragma once
// The small screens the settings open by class: the program's own about page, the help page of
// the maker's web site, the about screen with the maker's portal, shop and support, and the
// sensor shop advertisement. None writes a setting. Main thread only.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/MailComposeViewController.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

class AboutViewController : public ui::ViewController {
public:
    AboutViewController() : ui::ViewController("AboutViewController") {}
    std::string className() const override { return "AboutViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    const std::shared_ptr<ui::WebView>& aboutWebView() const { return webView_; }

private:
    std::shared_ptr<ui::WebView> webView_;
};

class HelpViewController : public ui::ViewController {
public:
    HelpViewController() : ui::ViewController("HelpViewController") {}
    std::string className() const override { return "HelpViewController"; }
    // The help page of the maker's web site, for this platform and application key.
    static std::string helpURL();
    void loadView() override;
    void viewDidLoad() override;
    const std::shared_ptr<ui::WebView>& helpWebView() const { return webView_; }

private:
    std::shared_ptr<ui::WebView> webView_;
};

class AboutBikeViewController : public ui::ViewController, public ui::MailComposeDelegate {
public:
    static constexpr float kCornerRadius = 5;  // points, the two panels
    AboutBikeViewController() : ui::ViewController("AboutBikeViewController") {}
    std::string className() const override { return "AboutBikeViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void localizeUI();
    void openPortal();
    void openShop();
    void openSupport();
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult,
                                                  const std::string&) override {
        mc.dismissViewController(true);
    }
    // The maker's web shop with the campaign parameters of this screen and the language.
    static std::string shopURL();
    const std::shared_ptr<ui::Label>& topHeadline() const { return topHeadline_; }
    const std::shared_ptr<ui::Label>& bottomHeadline() const { return bottomHeadline_; }
    const std::shared_ptr<ui::Button>& shopButton() const { return shopButton_; }
    const std::shared_ptr<ui::Button>& supportButton() const { return supportButton_; }

private:
    void push(const std::string& url);
    std::shared_ptr<ui::View> topView_, bottomView_;
    std::shared_ptr<ui::Button> portalButton_, shopButton_, supportButton_;
    std::shared_ptr<ui::Label> topHeadline_, bottomHeadline_;
};

class SensorShopViewController : public ui::ViewController {
public:
    SensorShopViewController() : ui::ViewController("SensorShopViewController") {}
    std::string className() const override { return "SensorShopViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload();
    void ambrevoldShopButtonClicked();
    const std::shared_ptr<ui::Button>& ambrevoldShopButton() const { return shopButton_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }

private:
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::Label> shopLabel_;
    std::shared_ptr<ui::Button> shopButton_;
};
