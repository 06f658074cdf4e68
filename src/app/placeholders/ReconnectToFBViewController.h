#pragma once
// The screen shown when the social-network login expired, as far as the account services ask
// until it is built: its type (0 for a social-network user, 1 otherwise) and the three answers
// it reports to its delegate: 0 log in again, 1 log out, anything else cancel.
#include <memory>

#include "ui/ViewController.h"

class ReconnectToFBViewController;

class ReconnectToFBViewControllerDelegate {
public:
    virtual ~ReconnectToFBViewControllerDelegate() = default;
    virtual void reconnectToFBViewControllerDidFinishWithResult(ReconnectToFBViewController& vc, int result) = 0;
};

class ReconnectToFBViewController : public ui::ViewController {
public:
    explicit ReconnectToFBViewController(int type);
    std::string className() const override { return "ReconnectToFBViewController"; }
    int type() const { return type_; }
    void setDelegate(std::weak_ptr<ReconnectToFBViewControllerDelegate> d) { delegate_ = std::move(d); }
    // What the screen's buttons do.
    void finishWithResult(int result);
    void viewDidLoad() override;

private:
    int type_;
    std::weak_ptr<ReconnectToFBViewControllerDelegate> delegate_;
};
