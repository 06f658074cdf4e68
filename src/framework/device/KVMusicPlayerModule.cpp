/*
 * Directs the ride's music controls to whichever of two players is active, and turns the wrappers'
 * callbacks into notifications for the rest of the program. A power song borrows the active place:
 * playPowersong() notes whether the rider's music played and pauses it, and cancelPowersong()
 * gives the place back and resumes it. The callbacks compare their sender with activeMusicPlayer_,
 * so the moment that pointer is switched decides which reports get through. Initialization has to
 * come before the controls, which use the players without a null check.
 */
#include "framework/device/KVMusicPlayerModule.h"

#include <cmath>
#include <cstdio>

#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/audio/MusicLibrary.h"

KV_REGISTER_MODULE(KVMusicPlayerModule)

namespace {

constexpr std::int32_t kShuffleOff = 1;
constexpr std::int32_t kShuffleSongs = 2;
constexpr std::int32_t kRepeatAll = 3;

platform::Value itemValue(const platform::MediaItemRef& item) { return platform::Value::object(item); }

}  // namespace

// The wrappers live on for the process but hold this module only weakly, so there is nothing to
// unhook.
KVMusicPlayerModule::~KVMusicPlayerModule() = default;

void KVMusicPlayerModule::postTemporarlyDisable() {
    postNotificationNameObjectUserObject(kNotifyTemporarlyDisableListeningForRemoteEvents, this);
}

void KVMusicPlayerModule::initializeAfterSettingsAndDelegateHaveBeenSet() {
    isNextItem_ = true;
    isPlayingPowerSong_ = false;
    lastItem_ = kNoItem;
    wasPlayingBeforePowerSong_ = false;

    // Left behind by an earlier version; nothing reads them any more.
    const std::string old = platform::files::join(platform::Paths::documents(), "ambrevold/musicplayer");
    for (const char* name : {"playlist.plist", "missing.plist"}) {
        const std::string path = platform::files::join(old, name);
        if (platform::files::exists(path)) platform::files::remove(path);
    }

    iPodMusicPlayer_ = KVMusicPlayer::iPodMusicPlayer();
    powerSongPlayer_ = KVMusicPlayer::powerSongMusicPlayer();
    // weak_from_this() is empty inside a constructor, which is one reason this cannot move there.
    iPodMusicPlayer_->setDelegate(weak_from_this());
    powerSongPlayer_->setDelegate(weak_from_this());
    // Must precede setPowerSong(), which reads the active player's volume.
    activeMusicPlayer_ = iPodMusicPlayer_;
    // Loads the track saved in the settings. If the library returns nothing for the saved id, this
    // stores 0 in its place.
    setPowerSong(powerSong());
    musicPlayerUpdate();
}

void KVMusicPlayerModule::musicPlayerUpdate() {
    if (powerSongPlayer_->isPlaying()) {
        activeMusicPlayer_ = powerSongPlayer_;
    } else {
        activeMusicPlayer_ = iPodMusicPlayer_;
        iPodMusicPlayer_->setRepeatMode(kRepeatAll);
        // Shuffle is only ever switched on here; with the setting off, the player keeps the mode
        // it has.
        if (settings_ && settings_->musicPlayerShuffleModeOn()) iPodMusicPlayer_->setShuffleMode(kShuffleSongs);
    }
    // Called by hand as if the wrapper had reported, so that listeners learn the current track at
    // once; lastItem_ still filters out a repeat.
    musicPlayerDidChangeNowPlayingItem(*activeMusicPlayer_, activeMusicPlayer_->nowPlayingItem());
    postNotificationNameObjectUserObject(kNotifyKVMusicPlayerPlaybackStateDidChange, nullptr,
                                         activeMusicPlayer_->playbackState());
    postNotificationNameObjectUserObject(kNotifyKVMusicPlayerShuffleModeDidChange, nullptr,
                                         activeMusicPlayer_->shuffleMode());
}

// ---- what plays ----

bool KVMusicPlayerModule::isPlaying() const { return activeMusicPlayer_ && activeMusicPlayer_->isPlaying(); }

bool KVMusicPlayerModule::isUsingPowerSongPlayer() const {
    return activeMusicPlayer_ && activeMusicPlayer_->isPowerSongPlayer();
}

bool KVMusicPlayerModule::hasNowPlayingItem() const { return activeMusicPlayer_ && activeMusicPlayer_->hasNowPlayingItem(); }

platform::MediaItemRef KVMusicPlayerModule::nowPlayingItem() const {
    return activeMusicPlayer_ ? activeMusicPlayer_->nowPlayingItem() : nullptr;
}

std::int32_t KVMusicPlayerModule::shuffleMode() const { return iPodMusicPlayer_ ? iPodMusicPlayer_->shuffleMode() : 0; }

float KVMusicPlayerModule::currentPlaybackProgress() const {
    if (!activeMusicPlayer_) return 0;
    const double duration = activeMusicPlayer_->duration();
    // Without a duration there is nothing to divide by. At 30 s of 120 the result is 0.25.
    if (duration <= 0) return 0;
    const double p = activeMusicPlayer_->currentTime() / duration;
    return p > 0 ? float(std::min(p, 1.0)) : 0.0f;
}

std::string KVMusicPlayerModule::timeString(double seconds, bool remaining) {
    // Converting NaN or infinity to an integer has no defined result, so such a time shows as
    // zero.
    if (!std::isfinite(seconds)) seconds = 0;
    const int minutes = int(std::floor(seconds / 60));
    const int secs = int(std::llround(seconds) % 60);
    char text[32];
    std::snprintf(text, sizeof text, remaining ? "-%02d:%02d" : "%02d:%02d", minutes, secs);
    return text;
}

std::string KVMusicPlayerModule::currentPlaybackTimeAsString() const {
    return timeString(activeMusicPlayer_ ? activeMusicPlayer_->currentTime() : 0);
}

std::string KVMusicPlayerModule::totalPlayTimeAsString() const {
    return timeString(activeMusicPlayer_ ? activeMusicPlayer_->duration() : 0);
}

std::string KVMusicPlayerModule::remainingTimeAsString() const {
    if (!activeMusicPlayer_) return timeString(0, true);
    const double duration = activeMusicPlayer_->duration();
    // Kept within 0 and the duration: 75 s into a 200 s track leaves 125, and a position at the
    // end leaves 0.
    const double left = std::max(0.0, std::min(duration - activeMusicPlayer_->currentTime(), duration));
    return timeString(left, true);
}

// ---- controls ----

void KVMusicPlayerModule::togglePlaybackState() {
    if (isPlaying()) {
        pause();
    } else {
        play();
    }
}

void KVMusicPlayerModule::play() {
    postTemporarlyDisable();
    activeMusicPlayer_->play();
}

void KVMusicPlayerModule::pause() {
    postTemporarlyDisable();
    activeMusicPlayer_->pause();
}

// During a power song the wrapper reports state 0, which runs cancelPowersong(); the rider's music
// then plays on if it was playing before.
void KVMusicPlayerModule::stop() { activeMusicPlayer_->stop(); }
void KVMusicPlayerModule::seekForward() { activeMusicPlayer_->seekForward(); }
void KVMusicPlayerModule::seekBackward() { activeMusicPlayer_->seekBackward(); }
void KVMusicPlayerModule::setPlaybackProgress(float progress) { activeMusicPlayer_->setPlaybackProgress(progress); }

void KVMusicPlayerModule::skipToNext() {
    isNextItem_ = true;
    if (isPlayingPowerSong_) {
        // The rider's player moves on while it is not the active one, so its change is not
        // reported yet. cancelPowersong() then reports the new track once.
        iPodMusicPlayer_->skipToNext();
        cancelPowersong();
    } else {
        activeMusicPlayer_->skipToNext();
    }
}

void KVMusicPlayerModule::skipToPrevious() {
    // Read by the next track report to choose the notification. During a power song, going back
    // means returning to the interrupted track, without moving the rider's player.
    isNextItem_ = false;
    if (isPlayingPowerSong_) {
        cancelPowersong();
    } else {
        activeMusicPlayer_->skipToPrevious();
    }
}

void KVMusicPlayerModule::toggleShuffleMode() {
    // Any mode other than off counts as on, so 0, 2 and 3 all become 1, and 1 becomes 2.
    setShuffleMode(iPodMusicPlayer_->shuffleMode() == kShuffleOff ? kShuffleSongs : kShuffleOff);
}

void KVMusicPlayerModule::setShuffleMode(std::int32_t mode) { iPodMusicPlayer_->setShuffleMode(mode); }

void KVMusicPlayerModule::setQueueWithItemCollection(const std::vector<platform::MediaItemRef>& items) {
    postTemporarlyDisable();
    if (items.empty()) return;
    activeMusicPlayer_->setQueueWithMPMediaItemCollection(&items);
    activeMusicPlayer_->play();
}

// ---- power song ----

platform::MediaItemRef KVMusicPlayerModule::powerSong() const {
    const std::uint64_t id = settings_ ? settings_->powerSongId() : 0;
    if (id == 0) return nullptr;
    return platform::MusicLibrary::shared().itemWithPersistentID(id);
}

void KVMusicPlayerModule::setPowerSong(const platform::MediaItemRef& item) {
    // The id has to be in the settings before saveSettings() below writes them.
    if (settings_) settings_->setPowerSongId(item ? item->persistentID() : 0);
    if (auto d = delegate_) d->saveSettings();
    powerSongPlayer_->setQueueWithMPMediaItem(item);
    powerSongPlayer_->setVolume(activeMusicPlayer_->volume());
}

bool KVMusicPlayerModule::isPowerSongSet() const { return settings_ && settings_->powerSongId() != 0; }

bool KVMusicPlayerModule::playPowersong() {
    // A track that cannot be read is no track held.
    if (!isPlayingPowerSong_ && powerSongPlayer_->hasNowPlayingItem() && powerSongPlayer_->itemPlayer()) {
        isPlayingPowerSong_ = true;
        // Has to be read before the pause below, which would make it false.
        wasPlayingBeforePowerSong_ = iPodMusicPlayer_->isPlaying();
        // Switched before the pause, so that the rider's player reporting "paused" is ignored as
        // coming from an inactive player.
        activeMusicPlayer_ = powerSongPlayer_;
        iPodMusicPlayer_->pause();
        // Setting the unchanged volume is not idle: it makes the wrapper open the track again on a
        // fresh player.
        powerSongPlayer_->setVolume(powerSongPlayer_->volume());
        activeMusicPlayer_->play();
        // The power-song wrapper never reports its item by itself, so the change is announced
        // here.
        musicPlayerDidChangeNowPlayingItem(*powerSongPlayer_, powerSongPlayer_->nowPlayingItem());
    }
    return isPlayingPowerSong_;
}

void KVMusicPlayerModule::cancelPowersong() {
    if (!isPlayingPowerSong_) return;
    // Must come before the stop. stop() reports state 0 back to this module, and with the pointer
    // already switched that report is dropped instead of entering this method again.
    activeMusicPlayer_ = iPodMusicPlayer_;
    powerSongPlayer_->stop();
    if (wasPlayingBeforePowerSong_) iPodMusicPlayer_->play();
    musicPlayerDidChangeNowPlayingItem(*activeMusicPlayer_, nowPlayingItem());
    isPlayingPowerSong_ = false;
    wasPlayingBeforePowerSong_ = false;
}

// ---- from the wrappers ----

void KVMusicPlayerModule::musicPlayerDidChangeNowPlayingItem(KVMusicPlayer& player, const platform::MediaItemRef& item) {
    if (&player != activeMusicPlayer_.get()) return;
    const auto now = activeMusicPlayer_->nowPlayingItem();
    const std::uint64_t id = now ? now->persistentID() : 0;
    // Repeated reports of one track post nothing. The id comes from the player's current item,
    // with 0 when there is none.
    if (id != lastItem_) {
        if (isNextItem_) {
            postNotificationNameObjectUserObject(kNotifyKVMusicPlayerDidSkipToNextItem, nullptr, itemValue(item));
        } else {
            // The backward direction holds for one report; when the track later ends on its own,
            // the change counts as a skip to the next.
            isNextItem_ = true;
            postNotificationNameObjectUserObject(kNotifyKVMusicPlayerDidSkipToPreviousItem, nullptr, itemValue(item));
        }
    }
    lastItem_ = id;
}

void KVMusicPlayerModule::musicPlayerDidChangeShuffleMode(KVMusicPlayer&, std::int32_t mode) {
    postNotificationNameObjectUserObject(kNotifyKVMusicPlayerShuffleModeDidChange, nullptr, mode);
}

void KVMusicPlayerModule::musicPlayerDidChangePlaybackState(KVMusicPlayer& player, std::int32_t state) {
    if (&player != activeMusicPlayer_.get()) return;
    // A power song that ended hands over first, so the state posted below is that of the rider's
    // player, not the 0 passed in.
    if (player.isPowerSongPlayer() && state == 0) cancelPowersong();
    postNotificationNameObjectUserObject(kNotifyKVMusicPlayerPlaybackStateDidChange, nullptr,
                                         activeMusicPlayer_->playbackState());
}
