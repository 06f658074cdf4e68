/*
 * Offers the library's tracks for picking, from a list copied into the picker when it is made. The
 * nested list screen draws its rows from that copy and sends taps and Cancel back to the picker,
 * which passes them on to its delegate. The picker does not close itself on either path. Its
 * prompt may be set before or after the list's view is loaded.
 */
#include "app/music/MediaPickerController.h"

#include "app/music/MusicTables.h"
#include "framework/common/KVLocalization.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"

class MediaPickerController::SongList : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    // The list keeps a plain reference to the picker that owns it, so it must not be used after
    // the picker is gone.
    explicit SongList(MediaPickerController& picker) : picker_(picker) {}

    void loadView() override {
        ui::ViewController::loadView();
        table_ = musictables::addTable(*this, ui::TableViewStyle::Plain);
        showPrompt();
    }
    // The navigation bar has no prompt line here: the prompt heads the list.
    void showPrompt() {
        // setPrompt can get here before the table is made; loadView calls this again, so an early
        // prompt still shows.
        if (!table_) return;
        if (picker_.prompt().empty()) {
            table_->setTableHeaderView(nullptr);
            return;
        }
        auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, table_->bounds().width(), 36));
        label->setText(picker_.prompt());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::bold(15));
        label->setTextColor(ui::Color::rgb255(65, 46, 34));
        label->setBackgroundColor(ui::Color::rgb255(237, 232, 227));
        table_->setTableHeaderView(label);
    }
    void viewDidLoad() override {
        std::weak_ptr<ui::ViewController> weak = shared_from_this();
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            ui::BarButtonItem::SystemItem::Cancel, [this, weak](ui::BarButtonItem&) {
                // The handler holds the list weakly, so it does not keep the list alive, and
                // picker_ is touched only while the list exists.
                if (weak.lock()) picker_.cancel();
            }));
        navigationItem().setTitle(KVLocalizedStringWithComment("Songs", "Title of the list of songs to pick from"));
    }

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(picker_.items().size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override {
        auto cell = tv.dequeueReusableCellWithIdentifier("SongCell");
        if (!cell) cell = ui::TableViewCell::make(ui::TableViewCellStyle::Subtitle, "SongCell");
        // The row needs no range check because the row count comes from the same vector, which
        // stays unchanged after construction.
        const auto& item = picker_.items()[std::size_t(ip.row)];
        cell->textLabel().setText(item->title());
        if (auto* detail = cell->detailTextLabel()) detail->setText(item->artist());
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
        picker_.pickItemAtIndex(std::size_t(ip.row));
    }

    std::shared_ptr<ui::TableView> table_;

private:
    MediaPickerController& picker_;
};

MediaPickerController::MediaPickerController() : items_(platform::MusicLibrary::shared().items()) {
    list_ = std::make_shared<SongList>(*this);
    addChildViewController(list_);  // the root, as the base constructor would make it
    if (const auto& tint = navigationBarTintAppearance()) navigationBar().setTintColor(tint);
}

std::optional<ui::Color>& MediaPickerController::navigationBarTintAppearance() {
    // Empty until a caller writes through the returned reference; while empty, new pickers leave
    // their bar's tint alone.
    static std::optional<ui::Color> tint;
    return tint;
}

void MediaPickerController::setPrompt(const std::string& p) {
    prompt_ = p;
    list_->navigationItem().setPrompt(p);
    list_->showPrompt();
}

// Asking for the view first makes it load, which creates the table; otherwise table_ could still
// be null here.
ui::TableView* MediaPickerController::tableView() const {
    (void)list_->view();
    return list_->table_.get();
}

void MediaPickerController::pickItemAtIndex(std::size_t index) {
    // With 3 tracks, indexes 0 to 2 pass and 3 is ignored; an empty library ignores every index.
    if (index >= items_.size()) return;
    // The locked pointer keeps the delegate alive during the call; if it is already gone, the pick
    // is dropped.
    if (auto d = delegate()) d->mediaPickerDidPickMediaItems(*this, {items_[index]});
}

void MediaPickerController::cancel() {
    if (auto d = delegate()) d->mediaPickerDidCancel(*this);
}
