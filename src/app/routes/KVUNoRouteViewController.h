#pragma once
// What stands in for a route list without routes: a picture, a heading, a text and a button
// that opens the maker's web site. Its owner (the Routes tab, the search) fills it for the
// case at hand (fillForCase) and shows or hides its view.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class KVUNoRouteViewController : public ui::ViewController {
public:
    enum class Case { NoFlagged, NoCompleted, NoCreated, NoSearchResults };
    static constexpr float kWidth = 320;
    static constexpr float kHeight = 290;

    KVUNoRouteViewController();
    std::string className() const override { return "KVUNoRouteViewController"; }

    void loadView() override;
    void viewDidLoad() override;

    // Puts the case's picture, heading, text and button in place. The search's own picture
    // (searchImage) stands for the no-results case when given.
    void fillForCase(Case c, const ui::Image& searchImage = {});

    void onNoRouteButtonPressed();

    const std::shared_ptr<ui::ImageView>& noRouteTypeImage() const { return noRouteTypeImage_; }
    const ui::Image& noCreatedRouteImage() const { return noCreatedRouteImage_; }
    void setNoCreatedRouteImage(const ui::Image& i) { noCreatedRouteImage_ = i; }
    const std::shared_ptr<ui::Label>& noRouteText() const { return noRouteText_; }
    const ui::Image& noFlaggedImage() const { return noFlaggedImage_; }
    void setNoFlaggedImage(const ui::Image& i) { noFlaggedImage_ = i; }
    const ui::Image& noCompletedRouteImage() const { return noCompletedRouteImage_; }
    void setNoCompletedRouteImage(const ui::Image& i) { noCompletedRouteImage_ = i; }
    const std::shared_ptr<ui::Button>& noRouteButton() const { return noRouteButton_; }
    const std::shared_ptr<ui::Label>& noRouteHeadText() const { return noRouteHeadText_; }

    // The maker's web site, where routes are created.
    static std::string webSiteUrl();

private:
    std::shared_ptr<ui::ImageView> noRouteTypeImage_;
    ui::Image noCreatedRouteImage_, noFlaggedImage_, noCompletedRouteImage_;
    std::shared_ptr<ui::Label> noRouteText_, noRouteHeadText_;
    std::shared_ptr<ui::Button> noRouteButton_;
};
