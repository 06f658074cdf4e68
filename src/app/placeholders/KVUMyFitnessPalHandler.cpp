/*
 * Supplies a plain titled account screen and a URL hook that accepts nothing.
 */
#include "app/placeholders/KVUMyFitnessPalHandler.h"

#include "ui/Label.h"

namespace {

// Local to this file, so callers handle it only as a ui::ViewController.
class PartnerAccountViewController : public ui::ViewController {
public:
    PartnerAccountViewController() { setTitle("Partner account"); }
    std::string className() const override { return "PartnerAccountViewController"; }
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        view()->setBackgroundColor(ui::Color::white());
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 180, view()->bounds().width(), 30});
        label->setBackgroundColor(std::nullopt);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText("Partner account");
        view()->addSubview(label);
    }
};

}  // namespace

// The answer is false whatever the URL holds, and the URL is not read.
bool KVUMyFitnessPalHandler::handleOpenURL(const std::string&) { return false; }

// Each call makes a new screen, so no state carries over between openings.
std::shared_ptr<ui::ViewController> KVUMyFitnessPalHandler::myFitnessPalAccountViewController() {
    return std::make_shared<PartnerAccountViewController>();
}
