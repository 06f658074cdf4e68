#pragma once
// The media picker of the phone, over our music library: every track by title (with its
// artist), a prompt above them and a Cancel button; one track is picked with a tap. The
// delegate hears the pick or the cancel and dismisses the picker.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/MusicLibrary.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"

class MediaPickerController;

class MediaPickerControllerDelegate {
public:
    virtual ~MediaPickerControllerDelegate() = default;
    virtual void mediaPickerDidPickMediaItems(MediaPickerController& picker,
                                              const std::vector<platform::MediaItemRef>& items) = 0;
    virtual void mediaPickerDidCancel(MediaPickerController& picker) = 0;
};

class MediaPickerController : public ui::NavigationController {
public:
    MediaPickerController();
    std::string className() const override { return "MediaPickerController"; }

    // The bar tint of every picker made from now on (the application sets it at start-up).
    static std::optional<ui::Color>& navigationBarTintAppearance();

    void setDelegate(std::weak_ptr<MediaPickerControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<MediaPickerControllerDelegate> delegate() const { return delegate_.lock(); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(const std::string& p);
    bool allowsPickingMultipleItems() const { return false; }

    // The tracks on offer, in the library's order.
    const std::vector<platform::MediaItemRef>& items() const { return items_; }
    // What a tap on a row does.
    void pickItemAtIndex(std::size_t index);
    void cancel();
    ui::TableView* tableView() const;

private:
    class SongList;
    std::weak_ptr<MediaPickerControllerDelegate> delegate_;
    std::string prompt_;
    std::vector<platform::MediaItemRef> items_;
    std::shared_ptr<SongList> list_;
};
