/*
 * Declares a table screen that is its own data source and delegate, and that stands between two
 * parties: it reports to its delegate, and is itself the delegate of the playlist picker it opens.
 * Both links use the same one-method interface, so a playlist choice travels up unchanged.
 */
#pragma once
// What to play: a playlist (on to the playlist picker), all songs shuffled, or whatever plays
// now. The answer goes to the delegate as a KVPickedMusic (none for Done).
#include <memory>

#include "app/music/KVPickedMusic.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KVMusicPickerController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public KVMusicPickerDelegate {
public:
    static constexpr float kRowHeight = 56;
    // Used for the height reported to the table and for the header view itself, so the two agree.
    static constexpr float kHeaderHeight = 30;

    explicit KVMusicPickerController(ui::TableViewStyle style = ui::TableViewStyle::Plain);
    std::string className() const override { return "KVMusicPickerController"; }

    void loadView() override;
    void viewDidLoad() override;
    void onDoneButton();

    void setDelegate(std::weak_ptr<KVMusicPickerDelegate> d) { delegate_ = std::move(d); }
    // Null when no delegate was set or it is already gone, so callers test the result before each
    // use.
    std::shared_ptr<KVMusicPickerDelegate> delegate() const { return delegate_.lock(); }
    bool hideDoneButton() const { return hideDoneButton_; }
    void setHideDoneButton(bool on) { hideDoneButton_ = on; }
    // Null until loadView has run.
    const std::shared_ptr<ui::TableView>& tableView() const { return table_; }

    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    float tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    float tableViewHeightForHeaderInSection(ui::TableView&, int) override { return kHeaderHeight; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tv, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    // From the playlist picker: passed on.
    void musicPickerFinishedWithMusic(const std::shared_ptr<KVPickedMusic>& music) override;

private:
    // Kept from the constructor because the table is built only later, in loadView.
    ui::TableViewStyle style_;
    // Weak, so the picker never keeps its delegate alive.
    std::weak_ptr<KVMusicPickerDelegate> delegate_;
    bool hideDoneButton_ = false;
    std::shared_ptr<ui::TableView> table_;
};
