#pragma once
// Creating a competition needs an account: a rider without one is asked to log in. No screen
// creates it.
#include <memory>

#include "app/share/ShareSessionAction.h"
#include "ui/AlertView.h"

namespace ui {
class ViewController;
}

class ShareSessionActionCreateCompetition : public ShareSessionAction, public ui::AlertViewDelegate {
public:
    explicit ShareSessionActionCreateCompetition(std::shared_ptr<KVSession> session);
    void runAction() override;
    std::shared_ptr<ui::ViewController> viewcontroller() const { return viewcontroller_.lock(); }
    void setViewcontroller(std::weak_ptr<ui::ViewController> vc) { viewcontroller_ = std::move(vc); }

private:
    std::weak_ptr<ui::ViewController> viewcontroller_;
};
