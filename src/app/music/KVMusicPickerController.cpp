/*
 * Shows a table of three music choices and reports the chosen one to a delegate as a
 * KVPickedMusic. The row number doubles as the KVPickedMusic type, so the texts, icons and
 * selection all follow from the same index. Shuffling everything loads the player module's queue
 * here, the playlist row hands over to a pushed playlist picker that answers through this
 * controller, and the now-playing row leaves the module alone.
 */
#include "app/music/KVMusicPickerController.h"

#include "app/music/KVPlaylistPickerController.h"
#include "app/music/MusicTables.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVLocalization.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "platform/audio/MusicLibrary.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"

namespace {
constexpr std::int32_t kShuffleSongs = 2;
}

KVMusicPickerController::KVMusicPickerController(ui::TableViewStyle style) : style_(style) {}

void KVMusicPickerController::loadView() {
    ui::ViewController::loadView();
    table_ = musictables::addTable(*this, style_);
}

void KVMusicPickerController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Read once, when the view loads, so setHideDoneButton has an effect only before that.
    if (!hideDoneButton_) {
        // The button belongs to this controller's own navigation item, so a strong capture would
        // form a cycle and keep the controller alive.
        std::weak_ptr<ui::ViewController> weak = shared_from_this();
        navigationItem().setRightBarButtonItem(
            std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Done, [weak](ui::BarButtonItem&) {
                if (auto self = weak.lock()) static_cast<KVMusicPickerController&>(*self).onDoneButton();
            }));
    }
    musictables::plainLook(*table_);
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "KVMusicPickerController");
}

void KVMusicPickerController::onDoneButton() {
    // A null record tells the delegate that the picker was closed without a choice.
    if (auto d = delegate()) d->musicPickerFinishedWithMusic(nullptr);
}

int KVMusicPickerController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 3; }

std::shared_ptr<ui::TableViewCell> KVMusicPickerController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                          const ui::IndexPath& ip) {
    auto cell = tv.dequeueReusableCellWithIdentifier("MusicCell");
    if (!cell) cell = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "MusicCell");
    // Text and image are set on every call because a dequeued cell still carries those of its
    // former row. Row 1, for example, gives ShuffleAll.
    cell->textLabel().setText(KVPickedMusic::localizedStringForMusicType(ip.row));
    cell->imageView().setImage(KVPickedMusic::imageForMusicType(ip.row));
    musictables::styleRow(*cell, ip.row);
    return cell;
}

std::shared_ptr<ui::View> KVMusicPickerController::tableViewViewForHeaderInSection(ui::TableView& tv, int) {
    const float width = tv.bounds().width();
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, kHeaderHeight));
    header->setBackgroundColor(ui::Color::clear());
    // On a 320-point table the label runs from 25 to 305, which leaves 15 points free at the
    // right.
    auto label = std::make_shared<ui::Label>(ui::Rect(25, 0, width - 40, kHeaderHeight));
    label->setText(KVLocalizedStringWithComment("Select your music", "Select your music"));
    label->setBackgroundColor(ui::Color::clear());
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*label, "General.tableView.headerLabel");
    header->addSubview(label);
    return header;
}

void KVMusicPickerController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    switch (ip.row) {
    case KVPickedMusic::Playlist: {
        auto playlists = std::make_shared<KVPlaylistPickerController>(ui::TableViewStyle::Grouped);
        // shared_from_this yields a ViewController pointer, and the delegate interface is a
        // separate base, so this takes a dynamic cast. The playlist picker holds it weakly, so
        // neither controller owns the other through it.
        playlists->setDelegate(std::dynamic_pointer_cast<KVMusicPickerDelegate>(shared_from_this()));
        if (auto* nav = navigationController()) nav->pushViewController(playlists, true);
        break;
    }
    case KVPickedMusic::ShuffleAll: {
        if (auto music = KVMusicPlayerModule::sharedKVMusicPlayerModule()) {
            // The mode is set before the queue, so the songs are handed over with shuffle already
            // on. An empty library leaves the queue as it was, and the delegate is told ShuffleAll
            // either way.
            if (music->shuffleMode() != kShuffleSongs) music->setShuffleMode(kShuffleSongs);
            const auto& songs = platform::MusicLibrary::shared().items();
            if (!songs.empty()) music->setQueueWithItemCollection(songs);
        }
        if (auto d = delegate()) d->musicPickerFinishedWithMusic(KVPickedMusic::pickedMusicWithMusicTypeAndDescription(KVPickedMusic::ShuffleAll, std::nullopt));
        break;
    }
    case KVPickedMusic::NowPlaying:
        if (auto d = delegate()) d->musicPickerFinishedWithMusic(KVPickedMusic::pickedMusicWithMusicTypeAndDescription(KVPickedMusic::NowPlaying, std::nullopt));
        break;
    default: break;
    }
}

void KVMusicPickerController::musicPickerFinishedWithMusic(const std::shared_ptr<KVPickedMusic>& music) {
    if (auto d = delegate()) d->musicPickerFinishedWithMusic(music);
}
