/*
 * Lists the playlists by name and track count, and on a tap queues the chosen one in the player
 * module and then tells the delegate. The list is taken once, in the constructor, and the row
 * count, cells and selection all index that same array, so they stay in step while the screen
 * lives.
 */
#include "app/music/KVPlaylistPickerController.h"

#include "app/music/MusicTables.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVLocalization.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/NavigationItem.h"

void KVPlaylistTableViewCell::layoutSubviews() {
    // The base layout goes first, so that the frames set below are the ones that last.
    ui::TableViewCell::layoutSubviews();
    const float height = bounds().height() - 5;
    textLabel().setFrame({10, 0, 230, height});
    // On a 320-point row the count takes 240 to 290, starting just where the name's 10 to 240
    // ends. A narrower row would make the two overlap.
    if (auto* detail = detailTextLabel()) detail->setFrame({bounds().width() - 80, 0, 50, height});
}

KVPlaylistPickerController::KVPlaylistPickerController(ui::TableViewStyle style)
    : style_(style), playlistArray_(platform::MusicLibrary::shared().playlists()) {}

void KVPlaylistPickerController::loadView() {
    ui::ViewController::loadView();
    table_ = musictables::addTable(*this, style_);
}

void KVPlaylistPickerController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    musictables::plainLook(*table_);
    setTitle(KVLocalizedStringWithComment("Choose playlist", "Choose playlist"));
    navigationItem().setTitle(title());
    styleUI();
}

// Needs table_, so it may run only after loadView.
void KVPlaylistPickerController::styleUI() {
    auto sheet = KVStyleSheet::globalStyleSheet();
    sheet->styleElementWithStyles(*this, "General.tableViewController KVPlaylistPickerController");
    sheet->styleElementWithStyles(*table_, "General.tableView");
}

int KVPlaylistPickerController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(playlistArray_.size()); }

std::shared_ptr<ui::TableViewCell> KVPlaylistPickerController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                             const ui::IndexPath& ip) {
    auto cell = tv.dequeueReusableCellWithIdentifier("PlaylistCell");
    if (!cell) cell = std::make_shared<KVPlaylistTableViewCell>("PlaylistCell");
    // Not range-checked: it relies on the table asking only for rows below the count reported
    // above.
    const auto& list = playlistArray_[std::size_t(ip.row)];
    cell->textLabel().setText(list->name);
    if (auto* detail = cell->detailTextLabel()) detail->setText(KVFillFormat("%i", {static_cast<long long>(list->items.size())}));
    musictables::styleRow(*cell, ip.row);
    return cell;
}

void KVPlaylistPickerController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    if (ip.row < 0 || std::size_t(ip.row) >= playlistArray_.size()) return;
    const auto& list = playlistArray_[std::size_t(ip.row)];
    // A playlist without tracks does nothing: the queue stays, the delegate hears nothing and the
    // screen remains open.
    if (list->items.empty()) return;
    // Queued before the delegate is called, so the delegate finds the module already given the new
    // tracks.
    if (auto music = KVMusicPlayerModule::sharedKVMusicPlayerModule()) music->setQueueWithItemCollection(list->items);
    if (auto d = delegate())
        d->musicPickerFinishedWithMusic(KVPickedMusic::pickedMusicWithMusicTypeAndDescription(KVPickedMusic::Playlist, list->name));
}
