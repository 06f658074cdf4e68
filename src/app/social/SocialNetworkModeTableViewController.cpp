/*
 * Lists the three post modes of one social network with a checkmark at the stored one, and sends
 * out the rider's choice. viewDidLoad turns the modes into dictionaries in display order, and the
 * table methods read texts, heights and mode numbers from these. A tap posts the setting change,
 * redraws the rows, calls the opener's callback and pops the screen. The chooser stores no mode
 * itself: the checkmark is read from the framework settings for each row. The network has to be
 * set before the rows are drawn.
 */
#include "app/social/SocialNetworkModeTableViewController.h"

#include <algorithm>
#include <cmath>

#include "app/settings/FennowlarkSettings.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"
#include "ui/TextLayout.h"

namespace {

constexpr const char* kModeCellIdentifier = "Cell";
// The order the chooser lists the modes in: automatic, manual, manual with editing.
constexpr int kListedModes[] = {0, 2, 1};

// A subtitle row whose two labels take as many lines as their texts need.
class ModeCell : public ui::TableViewCell {
public:
    ModeCell() : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kModeCellIdentifier) {}
    // Places both labels by the same measurement that gives the row its height. With a title of 22
    // and a detail of 34 points the row is 22 + 34 + 20 = 76 high, so in a content view of that
    // height the title starts at (76 - 56) / 2 = 10.
    void layoutSubviews() override {
        // The base layout has to run first, because the title's x is taken from it below.
        ui::TableViewCell::layoutSubviews();
        auto* detail = detailTextLabel();
        if (!detail) return;
        using Chooser = SocialNetworkModeTableViewController;
        const float th = Chooser::textHeight(textLabel().text(), Chooser::kTitleFontSize, true);
        const float dh = Chooser::textHeight(detail->text(), Chooser::kDetailFontSize, false);
        const float x = textLabel().frame().x();
        const float top = std::floor((contentView().bounds().height() - th - dh) / 2);
        const float width = std::min(Chooser::kTextWidth, contentView().bounds().width() - x);
        textLabel().setFrame(ui::Rect(x, top, width, th));
        detail->setFrame(ui::Rect(x, top + th, width, dh));
    }
};

}  // namespace

SocialNetworkModeTableViewController::SocialNetworkModeTableViewController()
    : ui::ViewController("SocialNetworkModeTableViewController") {}

// The numbers are the values kept in the settings and posted on a choice, so renumbering the cases
// would change what a stored mode means. The settings screen uses these texts too.
std::optional<std::string> SocialNetworkModeTableViewController::stringForSocialNetworkMode(int mode) {
    switch (mode) {
    case 0: return KVLocalizedString("Automatically", "Post to social networks automatically");
    case 1: return KVLocalizedString("Manually With Editing", "Allow editing social network message before posting");
    case 2: return KVLocalizedString("Manually", "Option, for letting the user choose when to post to social network");
    default: return std::nullopt;
    }
}

std::optional<std::string> SocialNetworkModeTableViewController::detailStringForSocialNetworkMode(int mode) {
    switch (mode) {
    case 0:
        return KVLocalizedString("A session will be posted automatically.",
                                 "Detail info for post to social networks option: automatically");
    case 1:
        return KVLocalizedString("Same as manually but with possibilty to edit post before publishing.",
                                 "Detail info for post to social networks option: manually with editing");
    case 2:
        return KVLocalizedString("A session will only be posted if you explicitly share it.",
                                 "Detail info for post to social networks option: manually");
    default: return std::nullopt;
    }
}

// An unknown mode gives empty texts but keeps its number. The number travels with the row because
// row and mode differ: row 1 shows mode 2.
platform::Value SocialNetworkModeTableViewController::dictionaryForSocialNetworkMode(int mode) {
    return platform::Dictionary{{"title", stringForSocialNetworkMode(mode).value_or("")},
                                {"detail", detailStringForSocialNetworkMode(mode).value_or("")},
                                {"mode", mode}};
}

int SocialNetworkModeTableViewController::currentMode() const {
    auto settings = KVFramework::sharedKVFramework()->settings();
    // -1 is none of the listed modes, so without settings no row gets a checkmark.
    if (!settings) return -1;
    // Anything other than kTwitter is treated as the other network, here and when a choice is
    // posted.
    return socialNetworkMode_ == kTwitter ? settings->twitterPostMode() : settings->facebookPostMode();
}

float SocialNetworkModeTableViewController::textHeight(const std::string& text, float fontSize, bool bold) {
    const ui::Font font = bold ? ui::Font::bold(fontSize) : ui::Font::system(fontSize);
    // The 10000 points only bound the height far above any of these texts; the width alone decides
    // where lines break.
    return ui::measureText(text, font, ui::Size{kTextWidth, 10000}, ui::LineBreakMode::WordWrap).height;
}

void SocialNetworkModeTableViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Cleared first, so that loading the view again does not list the modes twice.
    tableCells_.clear();
    for (int mode : kListedModes) tableCells_.push_back(dictionaryForSocialNetworkMode(mode));
    // A table handed in through setTableView is kept and only configured; it is not added to the
    // view here.
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        view()->addSubview(tableView_);
    }
    // Needs a controller that is already owned by a shared pointer, so the view must not be loaded
    // from the constructor.
    auto self = std::static_pointer_cast<SocialNetworkModeTableViewController>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    tableView_->setBackgroundColor(ui::Color::clear());
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorColor(ui::Color::clear());
    view()->setBackgroundColor(ui::Color::withPattern(ui::ImageLibrary::shared().image("default_bg.png")));
    setTitle(KVLocalizedString("Post mode", "Post mode"));
    // Styled last, so whatever the style sheet sets replaces the colours chosen above.
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "SocialNetworkModeTableViewController");
}

int SocialNetworkModeTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(tableCells_.size());
}

std::shared_ptr<ui::TableViewCell> SocialNetworkModeTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tv, const ui::IndexPath& ip) {
    // A reused cell still shows its former row, so texts, fonts, line counts and the accessory are
    // all set again below. Only what is the same for every row is set at creation.
    auto cell = tv.dequeueReusableCellWithIdentifier(kModeCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ModeCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        cell->setBackgroundColor(ui::Color::clear());
    }
    // A row outside the list throws here, a negative one too, since the cast makes it a huge
    // index.
    const auto& description = tableCells_.at(static_cast<std::size_t>(ip.row));
    const std::string title = description["title"].toString();
    const std::string detail = description["detail"].toString();
    // The row style goes on before the fonts and the title colour, so those set below win over the
    // style sheet.
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(
        *cell, ip.row % 2 == 0 ? "General.tableView.cell" : "General.tableView.cell General.tableView.cell2");
    cell->textLabel().setText(title);
    cell->textLabel().setFont(ui::Font::bold(kTitleFontSize));
    cell->textLabel().setTextColor(ui::Color::white(0.15f));
    // The measured height in steps of 20 points, rounded up so that no line is lost: 44 points
    // give ceil(2.2) = 3 lines.
    cell->textLabel().setNumberOfLines(static_cast<int>(std::ceil(textHeight(title, kTitleFontSize, true) / kLineStep)));
    if (auto* d = cell->detailTextLabel()) {
        d->setText(detail);
        d->setFont(ui::Font::system(kDetailFontSize));
        d->setNumberOfLines(static_cast<int>(std::ceil(textHeight(detail, kDetailFontSize, false) / kLineStep)));
    }
    // Compares mode numbers, not rows, because the list is not in mode order.
    cell->setAccessoryType(description["mode"].toInt(-1) == currentMode() ? ui::TableViewCellAccessory::Checkmark
                                                                           : ui::TableViewCellAccessory::None);
    return cell;
}

float SocialNetworkModeTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    const auto& description = tableCells_.at(static_cast<std::size_t>(ip.row));
    // Must add up the same two heights that ModeCell lays out, or the labels would no longer fit
    // the row.
    return textHeight(description["title"].toString(), kTitleFontSize, true) +
           textHeight(description["detail"].toString(), kDetailFontSize, false) + kRowPadding;
}

void SocialNetworkModeTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= tableCells_.size()) return;
    const auto mode = tableCells_[static_cast<std::size_t>(ip.row)]["mode"].toInt();
    // The dictionary carries just this one key, so the other network's mode is not part of the
    // change.
    const char* key = socialNetworkMode_ == kTwitter ? "twitterPostMode" : "facebookPostMode";
    platform::NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, this,
                                                       platform::Dictionary{{key, mode}});
    // The rows read the mode from the settings again, so the checkmark moves only if the posted
    // change has been stored by now.
    tv.reloadData();
    // The opener may drop this chooser from its call: keep it alive until it has popped.
    auto keep = shared_from_this();
    // Called after the change was posted, so that an opener which reads the settings again can
    // show the new mode.
    if (onModeChanged_) onModeChanged_();
    if (auto* nav = navigationController()) nav->popViewController(true);
}
