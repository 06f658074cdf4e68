#pragma once
// The rider's playlists (the .m3u files of the music folder, read when the screen is made),
// each with its number of tracks; a playlist with tracks starts playing when chosen.
#include <memory>
#include <vector>

#include "app/music/KVPickedMusic.h"
#include "platform/audio/MusicLibrary.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/ViewController.h"

// A playlist row: the name at the left, the number of tracks at the right.
class KVPlaylistTableViewCell : public ui::TableViewCell {
public:
    explicit KVPlaylistTableViewCell(std::string reuseIdentifier)
        : ui::TableViewCell(ui::TableViewCellStyle::Value1, std::move(reuseIdentifier)) {}
    std::string className() const override { return "KVPlaylistTableViewCell"; }
    void layoutSubviews() override;
};

class KVPlaylistPickerController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr float kRowHeight = 56;

    explicit KVPlaylistPickerController(ui::TableViewStyle style = ui::TableViewStyle::Plain);
    std::string className() const override { return "KVPlaylistPickerController"; }

    void loadView() override;
    void viewDidLoad() override;
    void styleUI();

    void setDelegate(std::weak_ptr<KVMusicPickerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KVMusicPickerDelegate> delegate() const { return delegate_.lock(); }
    const std::vector<std::shared_ptr<platform::MediaPlaylist>>& playlistArray() const { return playlistArray_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return table_; }

    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    float tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

private:
    ui::TableViewStyle style_;
    std::weak_ptr<KVMusicPickerDelegate> delegate_;
    std::vector<std::shared_ptr<platform::MediaPlaylist>> playlistArray_;
    std::shared_ptr<ui::TableView> table_;
};
