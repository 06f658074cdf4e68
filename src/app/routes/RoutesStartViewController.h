#pragma once
// A start menu for routes with four large buttons: my routes (mails the ride database to the
// developers), routes around me and search (both without an action yet), and the offline maps.
// No screen of the application opens it.
#include <memory>
#include <string>

#include "app/elements/KVLargeButton.h"
#include "ui/MailComposeViewController.h"
#include "ui/ViewController.h"

class RoutesStartViewController : public ui::ViewController, public ui::MailComposeDelegate {
public:
    static constexpr const char* kDeveloperRecipientKey = "routesStartDeveloperRecipient";

    RoutesStartViewController();
    std::string className() const override { return "RoutesStartViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload();
    bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 1; }
    void localizeUI();

    void myRoutesButtonClicked();
    void aroundMeButtonClicked() {}
    void searchButtonClicked() {}
    void downloadButtonClicked();
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult result,
                                                  const std::string& error) override;

    const ui::View::Ptr& myRoutesButtonView() const { return myRoutesButtonView_; }
    const std::shared_ptr<KVLargeButton>& myRoutesButton() const { return myRoutesButton_; }
    const std::shared_ptr<KVLargeButton>& aroundMeButton() const { return aroundMeButton_; }
    const std::shared_ptr<KVLargeButton>& searchButton() const { return searchButton_; }
    const std::shared_ptr<KVLargeButton>& downloadButton() const { return downloadButton_; }
    // The developers' address of the database mail.
    static std::string developerRecipient();

private:
    ui::View::Ptr myRoutesButtonView_, aroundMeButtonView_, searchButtonView_, downloadButtonView_;
    std::shared_ptr<KVLargeButton> myRoutesButton_, aroundMeButton_, searchButton_, downloadButton_;
    ui::Image bigButtonBackgroundImageNormal_, bigButtonBackgroundImagePressed_;
};
