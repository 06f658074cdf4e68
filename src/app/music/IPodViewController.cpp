/*
 * Builds and drives the music screen: the picked music, the current track, the playback controls
 * and the powersong button. Taps go to the shared player module. The module's notifications come
 * back and refresh the icons, slide in the next track's label and start or stop a repeating timer
 * that moves the slider and the time labels. Two pickers return their choice through delegate
 * calls, one pushed on the navigation stack, the other presented over it. The views are built in
 * loadView; viewDidLoad then fetches the module, which has to come before the first refresh
 * because the refreshing methods read their state from it.
 */
#include "app/music/IPodViewController.h"

#include "app/music/KVMusicPickerController.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/session/SessionModule.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

namespace {

constexpr float kScreenWidth = 320;
constexpr float kTallScreenHeight = 568;

// Layout, in points from the top of the screen's content.
const ui::Rect kInfoRow{0, 0, 320, 60};
const ui::Rect kInfoImage{12, 10, 40, 40};
const ui::Rect kInfoType{62, 11, 220, 21};
const ui::Rect kInfoDescription{62, 32, 220, 18};
const ui::Rect kTrackLabel{20, 74, 280, 72};
const ui::Rect kSlider{20, 158, 280, 23};
const ui::Rect kElapsed{20, 183, 80, 16};
const ui::Rect kRemaining{220, 183, 80, 16};
// The transport row mirrors about x = 160, the middle of a 320-point screen: seek backward starts
// 22 points from the left and seek forward ends at 298, 22 from the right. The larger play button
// shares the row's vertical centre, 214 + 32 = 224 + 22 = 246.
const ui::Rect kSeekBackward{22, 224, 44, 44};
const ui::Rect kPrev{78, 224, 44, 44};
const ui::Rect kPlayPause{128, 214, 64, 64};
const ui::Rect kNext{198, 224, 44, 44};
const ui::Rect kSeekForward{254, 224, 44, 44};
const ui::Rect kShuffle{142, 292, 36, 36};
const ui::Rect kPowerSongButton{20, 344, 280, 44};
// Centred on the button's height: 348 + 18 = 344 + 22 = 366. Moving one without the other breaks
// this, which is why viewDidLoad shifts both.
const ui::Rect kPowerSongFlash{26, 348, 36, 36};

// Holds the last pick for the whole run of the app, so a newly created screen can show it again.
// It returns a reference because the setter and updateMusicInfoToPickedMusic assign through it.
// The holder is allocated once and never deleted, so it stays valid even during static
// destruction. The pointer inside is null until something is stored.
std::shared_ptr<KVPickedMusic>& lastPicked() {
    static auto* picked = new std::shared_ptr<KVPickedMusic>;
    return *picked;
}

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font, ui::TextAlignment alignment,
                                     const ui::Color& color = ui::Color::white()) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextAlignment(alignment);
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

std::shared_ptr<ui::Button> makeImageButton(const ui::Rect& frame, const char* image) {
    auto button = ui::Button::make(ui::Button::Type::Custom, frame);
    button->setImage(ui::Image::named(image));
    button->setShowsTouchWhenHighlighted(true);
    return button;
}

// The track as the screen shows it: artist, title (and album), each only when present.
std::string trackText(const platform::MediaItemRef& item, bool withAlbum) {
    if (!item) return "";
    std::string text;
    auto add = [&](const std::string& part) {
        if (part.empty()) return;
        // The line break goes in front of a part, and only when text already stands there, so a
        // missing part leaves no blank line: no artist, title "X" and album "Y" give "X", break,
        // "Y". With all three parts the text has three lines, the number the track labels allow.
        if (!text.empty()) text += "\n";
        text += part;
    };
    add(item->artist());
    add(item->title());
    if (withAlbum) add(item->albumTitle());
    return text;
}

}  // namespace

IPodViewController::IPodViewController() : ui::ViewController(kLayoutName) {}

IPodViewController::~IPodViewController() {
    // The notification handlers capture a raw this, so they must be gone before the members they
    // use are destroyed.
    observers_.clear();
    stopSongTimer();
}

std::shared_ptr<KVPickedMusic> IPodViewController::lastPickedMusic() { return lastPicked(); }
// Storing null makes the next loaded screen fall back to the "now playing" entry.
void IPodViewController::setLastPickedMusic(std::shared_ptr<KVPickedMusic> music) { lastPicked() = std::move(music); }

// Null until viewDidLoad has fetched the module, which is why callers test the result before using
// it.
std::shared_ptr<KVMusicPlayerModule> IPodViewController::module() const { return musicPlayerModule_; }

// Chooses who presents the modal picker: the navigation controller when this screen sits in one,
// otherwise the screen itself.
ui::ViewController& IPodViewController::presenter() {
    if (auto* nav = navigationController()) return *nav;
    return *this;
}

void IPodViewController::loadView() {
    ui::ViewController::loadView();
    auto& root = *view();
    root.setBackgroundColor(ui::Color::clear());  // the gradient behind shows through
    // The controls are held by this controller, so a strong pointer in their handlers would form a
    // cycle and keep the screen alive. shared_from_this also requires the controller to be owned
    // by a shared_ptr before its view is loaded.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    // Turns a member function into a tap handler that does nothing once the controller is gone.
    // The downcast holds because the weak pointer was taken from this very object.
    auto on = [weak](void (IPodViewController::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto self = weak.lock()) (static_cast<IPodViewController&>(*self).*action)();
        };
    };

    // What was picked, a tap away from picking again.
    choosePlaylistButton_ = ui::Button::make(ui::Button::Type::Custom, kInfoRow);
    choosePlaylistButton_->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.18f));
    choosePlaylistButton_->addTarget(on(&IPodViewController::onChoosePlaylist), ui::TouchUpInside);
    root.addSubview(choosePlaylistButton_);
    musicInfoImageView_ = std::make_shared<ui::ImageView>(kInfoImage);
    // The image, labels and chevron lie on top of the row's button as its siblings. With
    // interaction switched off they let taps through to it, so the whole row reacts.
    musicInfoImageView_->setUserInteractionEnabled(false);
    root.addSubview(musicInfoImageView_);
    musicInfoTypeLabel_ = makeLabel(kInfoType, ui::Font::bold(17), ui::TextAlignment::Left);
    musicInfoTypeLabel_->setUserInteractionEnabled(false);
    root.addSubview(musicInfoTypeLabel_);
    musicInfoDescriptionLabel_ = makeLabel(kInfoDescription, ui::Font::system(14), ui::TextAlignment::Left,
                                           ui::Color::rgb255(226, 210, 196));
    musicInfoDescriptionLabel_->setUserInteractionEnabled(false);
    root.addSubview(musicInfoDescriptionLabel_);
    auto chevron = makeLabel({292, 18, 20, 24}, ui::Font::bold(20), ui::TextAlignment::Center, ui::Color::white(1, 0.7f));
    chevron->setText("\xE2\x80\xBA");  // ›
    chevron->setUserInteractionEnabled(false);
    root.addSubview(chevron);

    // The track: the label in view and the one that slides in with the next track.
    for (auto* label : {&currentPlayingLabel_, &nextPlayingLabel_}) {
        *label = makeLabel(kTrackLabel, ui::Font::bold(16), ui::TextAlignment::Center);
        (*label)->setNumberOfLines(3);
        root.addSubview(*label);
    }
    // Waits just beyond the right edge, at x = 320, until a skip slides it in.
    nextPlayingLabel_->setFrame({kScreenWidth, kTrackLabel.y(), kTrackLabel.width(), kTrackLabel.height()});
    // Keeps the labels from being drawn outside the view while they wait or slide past its edges.
    root.setClipsToBounds(true);

    playbackTimeSlider_ = std::make_shared<ui::Slider>(kSlider);
    // The slider runs from 0 to 1, the same scale as the module's playback progress, so values
    // pass between them without conversion.
    playbackTimeSlider_->setMinimumValue(0);
    playbackTimeSlider_->setMaximumValue(1);
    playbackTimeSlider_->setMinimumTrackTintColor(ui::Color::rgb255(247, 164, 58));
    playbackTimeSlider_->setMaximumTrackTintColor(ui::Color::white(1, 0.35f));
    playbackTimeSlider_->addTarget(on(&IPodViewController::onPlaybackTimeSliderChanged), ui::ValueChanged);
    root.addSubview(playbackTimeSlider_);
    playbackTimeLabel_ = makeLabel(kElapsed, ui::Font::system(12), ui::TextAlignment::Left, ui::Color::white(1, 0.8f));
    songLengthLabel_ = makeLabel(kRemaining, ui::Font::system(12), ui::TextAlignment::Right, ui::Color::white(1, 0.8f));
    root.addSubview(playbackTimeLabel_);
    root.addSubview(songLengthLabel_);

    seekBackwardButton_ = makeImageButton(kSeekBackward, "seek_backward.png");
    prevButton_ = makeImageButton(kPrev, "prev.png");
    playPauseButton_ = makeImageButton(kPlayPause, "play.png");
    // The glyphs are the small ones of the grid's music cell; the ring makes them a big button.
    playPauseButton_->setBackgroundImage(ui::Image::named("play_pause_ring.png"));
    // Negative insets enlarge the image area beyond the button by 12 points on each side, from 64
    // to 88 points, while the touch area stays 64.
    playPauseButton_->setImageEdgeInsets({-12, -12, -12, -12});
    playPauseButton_->imageView().setContentMode(ui::ContentMode::ScaleAspectFit);
    nextButton_ = makeImageButton(kNext, "next.png");
    seekForwardButton_ = makeImageButton(kSeekForward, "seek_forward.png");
    shuffleButton_ = makeImageButton(kShuffle, "shuffle_inactive.png");
    seekBackwardButton_->addTarget(on(&IPodViewController::onSeekBackward), ui::TouchUpInside);
    prevButton_->addTarget(on(&IPodViewController::onPrev), ui::TouchUpInside);
    playPauseButton_->addTarget(on(&IPodViewController::onPlayPause), ui::TouchUpInside);
    nextButton_->addTarget(on(&IPodViewController::onNext), ui::TouchUpInside);
    seekForwardButton_->addTarget(on(&IPodViewController::onSeekForward), ui::TouchUpInside);
    shuffleButton_->addTarget(on(&IPodViewController::onShuffleClicked), ui::TouchUpInside);
    for (auto* b : {&seekBackwardButton_, &prevButton_, &playPauseButton_, &nextButton_, &seekForwardButton_, &shuffleButton_})
        root.addSubview(*b);

    // Gets neither title nor action here: updatePowersongButton sets both, depending on the
    // powersong and the session.
    powerSongButton_ = ui::Button::make(ui::Button::Type::Custom, kPowerSongButton);
    powerSongButton_->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.25f));
    powerSongButton_->setCornerRadius(8);
    powerSongButton_->setBorderWidth(1);
    powerSongButton_->setBorderColor(ui::Color::white(1, 0.3f));
    powerSongButton_->setTitleColor(ui::Color::white());
    powerSongButton_->titleLabel().setFont(ui::Font::bold(16));
    root.addSubview(powerSongButton_);
    powerSongFlashImageView_ = std::make_shared<ui::ImageView>(kPowerSongFlash);
    powerSongFlashImageView_->setUserInteractionEnabled(false);
    root.addSubview(powerSongFlashImageView_);
}

void IPodViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    registerNotifications();
    setTitle(KVLocalizedStringWithComment("Music", "Music"));
    navigationItem().setTitle(title());
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        KVLocalizedStringWithComment("Done", "Done"), ui::BarButtonItem::Style::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) static_cast<IPodViewController&>(*self).doneButtonPressed();
        }));

    // Remembers the resting x of the track label, 20, before any animation moves it. Each slide
    // puts the outgoing label back here first.
    labelStartPositionX_ = currentPlayingLabel_->frame().x();
    playbackTimeSlider_->setValue(0);
    // Has to precede the refresh calls below; with a null module they would show the paused,
    // unshuffled state and an empty track.
    musicPlayerModule_ = KVMusicPlayerModule::sharedKVMusicPlayerModule();

    // Shows the earlier pick if there is one, otherwise a "now playing" entry with an empty
    // description. Either way updateMusicInfoToPickedMusic stores what it shows as the last pick.
    updateMusicInfoToPickedMusic(lastPicked() ? lastPicked()
                                              : KVPickedMusic::pickedMusicWithMusicTypeAndDescription(KVPickedMusic::NowPlaying, ""));
    notifyIPodDidChangePlaybackState();
    notifyIPodDidChangeShuffleMode();
    auto m = module();
    currentPlayingLabel_->setText(m && m->hasNowPlayingItem() ? trackText(m->nowPlayingItem(), true) : "");
    updatePowersongButton();

    // The shift applies at exactly this height; other screens keep the layout from the constants.
    if (Tools::screenHeight() == kTallScreenHeight) {
        for (ui::View* v : {static_cast<ui::View*>(powerSongButton_.get()), static_cast<ui::View*>(powerSongFlashImageView_.get())}) {
            ui::Rect f = v->frame();
            v->setFrame({f.x(), f.y() + kTallScreenShift, f.width(), f.height()});
        }
    }
}

// Also restarts the song timer that viewDidDisappear stopped, provided music is playing. On the
// first appearance the timer from viewDidLoad may already run, and then it is kept.
void IPodViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Back from a picker: the music may have changed meanwhile.
    notifyIPodDidChangePlaybackState();
    updateSongTime();
}

void IPodViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    stopSongTimer();  // only while the screen is open
}

void IPodViewController::registerNotifications() {
    // Makes a repeated call harmless: without it every notification would be handled twice, and a
    // skip would start two slides.
    observers_.clear();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The skip notifications carry the track as their user object; this reads it back as a media
    // item.
    auto itemOf = [](const platform::Notification& n) { return n.userObject().asObject<const platform::MediaItem>(); };
    center.observe(observers_, kNotifyLogout, nullptr, [this](const platform::Notification&) { notifiedLogout(); });
    center.observe(observers_, kNotifyKVMusicPlayerPlaybackStateDidChange, nullptr,
                   [this](const platform::Notification&) { notifyIPodDidChangePlaybackState(); });
    center.observe(observers_, kNotifyKVMusicPlayerDidSkipToNextItem, nullptr,
                   [this, itemOf](const platform::Notification& n) { notifyIPodDidSkipToNextItem(itemOf(n)); });
    center.observe(observers_, kNotifyKVMusicPlayerDidSkipToPreviousItem, nullptr,
                   [this, itemOf](const platform::Notification& n) { notifyIPodDidSkipToPreviousItem(itemOf(n)); });
    center.observe(observers_, kNotifyKVMusicPlayerShuffleModeDidChange, nullptr,
                   [this](const platform::Notification&) { notifyIPodDidChangeShuffleMode(); });
}

// ---- controls ----

void IPodViewController::onPlayPause() {
    if (auto m = module()) m->togglePlaybackState();
}
void IPodViewController::onNext() {
    if (auto m = module()) m->skipToNext();
}
void IPodViewController::onPrev() {
    if (auto m = module()) m->skipToPrevious();
}
void IPodViewController::onSeekForward() {
    if (auto m = module()) m->seekForward();
}
void IPodViewController::onSeekBackward() {
    if (auto m = module()) m->seekBackward();
}
void IPodViewController::onShuffleClicked() {
    if (auto m = module()) m->toggleShuffleMode();
}

void IPodViewController::onPlaybackTimeSliderChanged() {
    // The labels are then read back from the module. The slider itself is not set again, as
    // updateSongTime would do, so the thumb is left where the finger put it.
    if (auto m = module()) m->setPlaybackProgress(playbackTimeSlider_->value());
    updateSongTimeLabels();
}

void IPodViewController::onChoosePlaylist() {
    auto picker = std::make_shared<KVMusicPickerController>(ui::TableViewStyle::Grouped);
    // The choice comes back through musicPickerFinishedWithMusic, which also pops the picker.
    picker->setDelegate(std::dynamic_pointer_cast<KVMusicPickerDelegate>(shared_from_this()));
    picker->setHideDoneButton(true);
    if (auto* nav = navigationController()) nav->pushViewController(picker, true);
}

void IPodViewController::onPlayPowersong() {
    auto m = module();
    // Falls back to choosing a song when there is no module or when it reports that the powersong
    // did not start.
    if (!m || !m->playPowersong()) onChoosePowersong();
}

// Unlike the playlist picker this one is presented modally, so the two media picker callbacks have
// to dismiss it themselves.
void IPodViewController::onChoosePowersong() {
    auto picker = std::make_shared<MediaPickerController>();
    picker->setDelegate(std::dynamic_pointer_cast<MediaPickerControllerDelegate>(shared_from_this()));
    picker->setPrompt(KVLocalizedStringWithComment("Choose Powersong", "Choose Powersong"));
    presenter().presentViewController(picker, true);
}

void IPodViewController::mediaPickerDidPickMediaItems(MediaPickerController& picker, const std::vector<platform::MediaItemRef>& items) {
    // Just the first item counts. An empty list or a null first item changes nothing, yet the
    // picker is still dismissed below.
    if (!items.empty() && items.front()) {
        const auto& item = items.front();
        // Must come before updatePowersongButton, which asks the module whether a powersong is
        // set.
        if (auto m = module()) m->setPowerSong(item);
        // Title first, then artist: "Song" and "Band" give "Selected Song by Band as powersong." A
        // translation has to keep the placeholders in that order.
        const std::string text = KVFillFormat(
            KVLocalizedStringWithComment("Selected %@ by %@ as powersong. It can be played during active sessions.",
                                         "First %@ will be replaced by song name, second with the artist"),
            {item->title(), item->artist()});
        ui::AlertView::make("", text, {}, KVLocalizedStringWithComment("OK", "OK"))->show();
        updatePowersongButton();
    }
    picker.dismissViewController(true);
}

void IPodViewController::mediaPickerDidCancel(MediaPickerController& picker) { picker.dismissViewController(true); }

void IPodViewController::doneButtonPressed() {
    stopSongTimer();
    dismissViewController(true);
}

void IPodViewController::musicPickerFinishedWithMusic(const std::shared_ptr<KVPickedMusic>& music) {
    // Null music keeps the row as it was; the return to this screen happens in both cases. Popping
    // to this controller, not by one level, also removes whatever was pushed above the picker.
    if (music) updateMusicInfoToPickedMusic(music);
    if (auto* nav = navigationController()) nav->popToViewController(this, true);
}

void IPodViewController::updateMusicInfoToPickedMusic(const std::shared_ptr<KVPickedMusic>& music) {
    if (!music) return;
    musicInfoImageView_->setImage(music->pickedMusicImage());
    musicInfoTypeLabel_->setText(music->localizedMusicType());
    musicInfoDescriptionLabel_->setText(music->musicDescription().value_or(""));
    // Stored beyond this screen's life, so the next one opens with the same row.
    lastPicked() = music;
}

void IPodViewController::updatePowersongButton() {
    // Targets add up, so the old one has to go before a new one is bound. Otherwise, after a
    // change of state, one tap would both play and choose.
    powerSongButton_->removeAllTargets();
    auto m = module();
    const bool set = m && m->isPowerSongSet();
    auto sessions = SessionModule::sharedSessionModule();
    const bool riding = sessions && sessions->sessionValid();
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    auto bind = [&](void (IPodViewController::*action)()) {
        powerSongButton_->addTarget(
            [weak, action](ui::Control&) {
                if (auto self = weak.lock()) (static_cast<IPodViewController&>(*self).*action)();
            },
            ui::TouchUpInside);
    };
    // The flash follows the powersong alone, while title and action also need a valid session: a
    // powersong set outside a session shows the active flash above "Choose Powersong".
    powerSongFlashImageView_->setImage(ui::Image::named(set ? "powersong_active.png" : "powersong_inactive.png"));
    if (set && riding) {
        powerSongButton_->setTitle(KVLocalizedStringWithComment("Play Powersong", "Play Powersong"));
        bind(&IPodViewController::onPlayPowersong);
    } else {
        powerSongButton_->setTitle(KVLocalizedStringWithComment("Choose Powersong", "Choose Powersong"));
        bind(&IPodViewController::onChoosePowersong);
    }
}

// ---- following the module ----

void IPodViewController::notifyIPodDidChangePlaybackState() {
    auto m = module();
    // A missing module counts as paused.
    if (m && m->isPlaying()) {
        // The normal image shows what a tap will do, not the current state: "pause" while playing.
        // The selected state gets the opposite image.
        playPauseButton_->setImage(ui::Image::named("pause.png"), ui::StateNormal);
        playPauseButton_->setImage(ui::Image::named("play.png"), ui::StateSelected);
        // Playback notifications and viewWillAppear can both arrive while the timer runs; the test
        // keeps it to a single timer. The weak pointer keeps the timer from holding the controller
        // alive.
        if (!songTimeTimer_) {
            std::weak_ptr<ui::ViewController> weak = shared_from_this();
            songTimeTimer_ = platform::Timer::scheduled(kSongTimeInterval, true, [weak] {
                if (auto self = weak.lock()) static_cast<IPodViewController&>(*self).updateSongTime();
            });
        }
    } else {
        playPauseButton_->setImage(ui::Image::named("play.png"), ui::StateNormal);
        playPauseButton_->setImage(ui::Image::named("pause.png"), ui::StateSelected);
        stopSongTimer();
    }
}

void IPodViewController::notifyIPodDidChangeShuffleMode() {
    auto m = module();
    const std::int32_t mode = m ? m->shuffleMode() : 0;
    // Modes 2 and 3 light the icon; any other value, including the 0 used without a module, shows
    // it inactive.
    const bool on = mode == 2 || mode == 3;
    shuffleButton_->setImage(ui::Image::named(on ? "shuffle.png" : "shuffle_inactive.png"), ui::StateNormal);
    shuffleButton_->setImage(ui::Image::named(on ? "shuffle_inactive.png" : "shuffle.png"), ui::StateSelected);
}

// Slides the new track in while the old one leaves on the opposite side. With a view 320 wide and
// labels 280 wide, fromLeft moves the new label from -280 to 20 and the old one from 20 to 320;
// otherwise the new one goes from 320 to 20 and the old one from 20 to -280.
void IPodViewController::animateNextSongItemFromLeft(const platform::MediaItemRef& item, bool fromLeft) {
    // The label still holds the text of an earlier track. Without an item it slides in empty, and
    // the slider and times go back to zero.
    nextPlayingLabel_->setText("");
    if (item) {
        nextPlayingLabel_->setText(trackText(item, false));
    } else {
        resetSongTimeLabels();
        playbackTimeSlider_->setValue(0);
    }
    const float width = view()->bounds().width();
    ui::Rect next = nextPlayingLabel_->frame();
    ui::Rect current = currentPlayingLabel_->frame();
    // Both starting frames are set before the animation block opens, so the labels jump there
    // unseen instead of gliding.
    nextPlayingLabel_->setFrame({fromLeft ? -next.width() : width, current.y(), next.width(), next.height()});
    currentPlayingLabel_->setFrame({labelStartPositionX_, current.y(), current.width(), current.height()});
    // Read again after the reset, because this frame is the new label's destination.
    current = currentPlayingLabel_->frame();

    ui::Animation::beginAnimations("iPodNextSong");
    ui::Animation::setAnimationDuration(kNextSongAnimationSeconds);
    ui::Animation::setAnimationCurve(ui::AnimationCurve::Linear);
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    ui::Animation::setAnimationDidStop([weak](const std::string&, bool finished) {
        if (auto self = weak.lock()) static_cast<IPodViewController&>(*self).nextSongAnimationDidEnd(finished);
    });
    // Frame changes between begin and commit are animated, so these two are the end positions.
    nextPlayingLabel_->setFrame(current);
    currentPlayingLabel_->setFrame({fromLeft ? width : -current.width(), current.y(), current.width(), current.height()});
    ui::Animation::commitAnimations();
}

// The pointers swap, not the frames: the label that slid in becomes the current one, and the one
// now off screen is reused for the next skip. The swap does not depend on the finished flag.
void IPodViewController::nextSongAnimationDidEnd(bool) { std::swap(currentPlayingLabel_, nextPlayingLabel_); }

void IPodViewController::updateSongTime() {
    // Without a module the slider keeps its position, while the labels show "00:00".
    if (auto m = module()) playbackTimeSlider_->setValue(m->currentPlaybackProgress());
    updateSongTimeLabels();
}

void IPodViewController::updateSongTimeLabels() {
    auto m = module();
    playbackTimeLabel_->setText(m ? m->currentPlaybackTimeAsString() : "00:00");
    songLengthLabel_->setText(m ? m->remainingTimeAsString() : "00:00");
}

void IPodViewController::resetSongTimeLabels() {
    playbackTimeLabel_->setText("00:00");
    songLengthLabel_->setText("00:00");
}

void IPodViewController::stopSongTimer() {
    if (songTimeTimer_) songTimeTimer_->invalidate();
    // The pointer must be cleared as well as invalidated, since notifyIPodDidChangePlaybackState
    // starts a new timer only when it is null. Calling this with no timer running does nothing.
    songTimeTimer_.reset();
}
