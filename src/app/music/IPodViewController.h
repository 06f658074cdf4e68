#pragma once
// The music screen: play and pause, previous and next track, 15 s seeks, shuffle, the position
// slider with elapsed and remaining time, what was picked to play (a playlist, all songs
// shuffled, or what plays now), and the power song (chosen here, played during a ride). It
// follows the music player module's notifications and changes nothing but the module's state
// and the power-song setting. Main thread only.
#include <memory>
#include <string>

#include "app/music/KVPickedMusic.h"
#include "app/music/MediaPickerController.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/audio/MusicLibrary.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Slider.h"
#include "ui/ViewController.h"

class KVMusicPlayerModule;

class IPodViewController : public ui::ViewController,
                           public MediaPickerControllerDelegate,
                           public KVMusicPickerDelegate {
public:
    static constexpr const char* kLayoutName = "IPodViewController";
    static constexpr double kSongTimeInterval = 1.0;      // seconds
    static constexpr double kNextSongAnimationSeconds = 0.4;
    static constexpr float kTallScreenShift = 40;         // points, on a 568-point screen

    IPodViewController();
    ~IPodViewController() override;
    std::string className() const override { return "IPodViewController"; }

    // The layout (the interface resource "IPodViewController" built in code).
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void onPlayPause();
    void onNext();
    void onPrev();
    void onSeekForward();
    void onSeekBackward();
    void onShuffleClicked();
    void onPlaybackTimeSliderChanged();
    void onChoosePlaylist();
    void onPlayPowersong();
    void onChoosePowersong();
    void doneButtonPressed();

    void mediaPickerDidPickMediaItems(MediaPickerController& picker, const std::vector<platform::MediaItemRef>& items) override;
    void mediaPickerDidCancel(MediaPickerController& picker) override;
    void musicPickerFinishedWithMusic(const std::shared_ptr<KVPickedMusic>& music) override;
    void updateMusicInfoToPickedMusic(const std::shared_ptr<KVPickedMusic>& music);
    void updatePowersongButton();

    void notifyIPodDidChangePlaybackState();
    void notifyIPodDidChangeShuffleMode();
    void notifyIPodDidSkipToNextItem(const platform::MediaItemRef& item) { animateNextSongItemFromLeft(item, false); }
    void notifyIPodDidSkipToPreviousItem(const platform::MediaItemRef& item) { animateNextSongItemFromLeft(item, true); }
    void animateNextSongItemFromLeft(const platform::MediaItemRef& item, bool fromLeft);
    void nextSongAnimationDidEnd(bool finished);
    void updateSongTime();
    void updateSongTimeLabels();
    void resetSongTimeLabels();
    void registerNotifications();
    void notifiedLogout() { stopSongTimer(); }

    // The most recently picked music, kept across openings of the screen for the process.
    static std::shared_ptr<KVPickedMusic> lastPickedMusic();
    static void setLastPickedMusic(std::shared_ptr<KVPickedMusic> music);

    // The elements.
    const std::shared_ptr<ui::Button>& playPauseButton() const { return playPauseButton_; }
    const std::shared_ptr<ui::Button>& prevButton() const { return prevButton_; }
    const std::shared_ptr<ui::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<ui::Button>& seekBackwardButton() const { return seekBackwardButton_; }
    const std::shared_ptr<ui::Button>& seekForwardButton() const { return seekForwardButton_; }
    const std::shared_ptr<ui::Button>& shuffleButton() const { return shuffleButton_; }
    const std::shared_ptr<ui::Button>& powerSongButton() const { return powerSongButton_; }
    const std::shared_ptr<ui::Button>& choosePlaylistButton() const { return choosePlaylistButton_; }
    const std::shared_ptr<ui::ImageView>& powerSongFlashImageView() const { return powerSongFlashImageView_; }
    const std::shared_ptr<ui::Label>& currentPlayingLabel() const { return currentPlayingLabel_; }
    const std::shared_ptr<ui::Label>& nextPlayingLabel() const { return nextPlayingLabel_; }
    const std::shared_ptr<ui::Label>& playbackTimeLabel() const { return playbackTimeLabel_; }
    const std::shared_ptr<ui::Label>& songLengthLabel() const { return songLengthLabel_; }
    const std::shared_ptr<ui::Slider>& playbackTimeSlider() const { return playbackTimeSlider_; }
    const std::shared_ptr<ui::ImageView>& musicInfoImageView() const { return musicInfoImageView_; }
    const std::shared_ptr<ui::Label>& musicInfoTypeLabel() const { return musicInfoTypeLabel_; }
    const std::shared_ptr<ui::Label>& musicInfoDescriptionLabel() const { return musicInfoDescriptionLabel_; }
    float labelStartPositionX() const { return labelStartPositionX_; }
    const std::shared_ptr<platform::Timer>& songTimeTimer() const { return songTimeTimer_; }

private:
    std::shared_ptr<KVMusicPlayerModule> module() const;
    void stopSongTimer();
    // The music screens' stack presents the picker over all of them.
    ui::ViewController& presenter();

    std::shared_ptr<ui::Button> playPauseButton_, prevButton_, nextButton_, seekBackwardButton_, seekForwardButton_,
        shuffleButton_, powerSongButton_, choosePlaylistButton_;
    std::shared_ptr<ui::ImageView> powerSongFlashImageView_, musicInfoImageView_;
    std::shared_ptr<ui::Label> currentPlayingLabel_, nextPlayingLabel_, playbackTimeLabel_, songLengthLabel_,
        musicInfoTypeLabel_, musicInfoDescriptionLabel_;
    std::shared_ptr<ui::Slider> playbackTimeSlider_;
    float labelStartPositionX_ = 0;
    std::shared_ptr<platform::Timer> songTimeTimer_;
    std::shared_ptr<KVMusicPlayerModule> musicPlayerModule_;
    platform::ObserverBag observers_;
};
