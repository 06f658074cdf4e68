#pragma once
// The "Post mode" chooser of one social network: whether a finished ride is posted by itself,
// after the rider edited the text, or only when the rider shares it. A choice goes out as a
// setting change, tells the opener, and closes the chooser.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class SocialNetworkModeTableViewController : public ui::ViewController,
                                             public ui::TableViewDataSource,
                                             public ui::TableViewDelegate {
public:
    static constexpr int kTwitter = 0;
    static constexpr int kFacebook = 1;
    static constexpr float kTextWidth = 280;   // points, both labels of a row
    static constexpr float kTitleFontSize = 18;
    static constexpr float kDetailFontSize = 14;
    static constexpr float kRowPadding = 20;    // points above and below the two labels
    static constexpr float kLineStep = 20;      // points per line when counting a label's lines

    SocialNetworkModeTableViewController();
    std::string className() const override { return "SocialNetworkModeTableViewController"; }

    // Texts of the modes 0, 1 and 2; nothing for any other value.
    static std::optional<std::string> stringForSocialNetworkMode(int mode);
    static std::optional<std::string> detailStringForSocialNetworkMode(int mode);
    // {"title", "detail", "mode"}.
    static platform::Value dictionaryForSocialNetworkMode(int mode);

    // What to call after a choice.
    void onModeChangedNotifyTargetWithSelector(std::function<void()> call) { onModeChanged_ = std::move(call); }
    int socialNetworkMode() const { return socialNetworkMode_; }
    void setSocialNetworkMode(int mode) { socialNetworkMode_ = mode; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> t) { tableView_ = std::move(t); }
    const std::vector<platform::Value>& tableCells() const { return tableCells_; }
    // The mode stored for this chooser's network.
    int currentMode() const;

    void viewDidLoad() override;

    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    // Height of a text at kTextWidth.
    static float textHeight(const std::string& text, float fontSize, bool bold);

private:
    int socialNetworkMode_ = kTwitter;
    std::shared_ptr<ui::TableView> tableView_;
    std::vector<platform::Value> tableCells_;
    std::function<void()> onModeChanged_;
};
