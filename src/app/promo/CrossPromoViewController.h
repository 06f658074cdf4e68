/*
 * Declares the screen's life cycle, its tap handlers and read access to its controls, which the
 * class shares with its view tree. The control members are null before loadView and again after
 * viewDidUnload, so the getters can return null pointers.
 */
#pragma once
// A modal screen promoting two other applications of the maker, each with a link to its
// download page.
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class CrossPromoViewController : public ui::ViewController {
public:
    // One row of the table: the suffix goes into the download link, the key into the event names
    // and parameters. Both pointers must stay valid as long as the table, as string literals do.
    struct PromotedApp {
        const char* storePathSuffix;
        const char* key;
    };
    // The promotion table, indexed by the buttons' tags.
    static const std::vector<PromotedApp>& promotionTable();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload();
    bool shouldAutorotate() const override { return false; }  // portrait only

    void localizeUI();
    // Reads nothing from the sender but its tag.
    void appClicked(ui::Control& sender);
    void done();

    const std::shared_ptr<ui::Button>& doneButton() const { return doneButton_; }
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    const std::shared_ptr<ui::Label>& advertiseLabel() const { return advertiseLabel_; }
    const std::shared_ptr<ui::Label>& proAppsLabel() const { return proAppsLabel_; }
    const std::shared_ptr<ui::Button>& proAppButton1() const { return proAppButton1_; }
    const std::shared_ptr<ui::Button>& proAppButton2() const { return proAppButton2_; }
    const std::shared_ptr<ui::Button>& proAppDownloadButton1() const { return proAppDownloadButton1_; }
    const std::shared_ptr<ui::Button>& proAppDownloadButton2() const { return proAppDownloadButton2_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }

private:
    std::shared_ptr<ui::Button> doneButton_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<ui::Label> advertiseLabel_, proAppsLabel_;
    std::shared_ptr<ui::Button> proAppButton1_, proAppDownloadButton1_, proAppButton2_, proAppDownloadButton2_;
    std::shared_ptr<ui::Label> proAppLabel1_, proAppLabel2_;
    // The download buttons only, in tile order; the same objects as proAppDownloadButton1_ and
    // proAppDownloadButton2_.
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};
