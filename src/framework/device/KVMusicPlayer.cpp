/*
 * Routes playback calls either to the shared system player or to an AudioPlayer opened on the
 * power song's file, as powerSong_ was set at creation. Changes in the system player come back as
 * notifications, which the handlers pass to the delegate; the power-song side has no such source
 * and reports by itself after play, pause and stop. Its track is opened in loadPowerSongItem(),
 * which replaces item_ each time. The repeat and shuffle modes live in one process-wide state
 * beside the two wrappers.
 */
#include "framework/device/KVMusicPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/SystemMusicPlayer.h"

namespace {

using platform::SystemMusicPlayer;

struct MusicPlayerClassState {
    std::shared_ptr<KVMusicPlayer> iPod, powerSong;
    std::int32_t repeatMode = 0, shuffleMode = 0;
};

// Allocated once and never destroyed, so the wrappers are not torn down at process exit, when the
// platform objects they use may be gone already.
MusicPlayerClassState& musicPlayerClass() {
    static auto* state = new MusicPlayerClassState;
    return *state;
}

SystemMusicPlayer& systemPlayer() { return SystemMusicPlayer::shared(); }

}  // namespace

KVMusicPlayer::KVMusicPlayer(bool powerSong) : powerSong_(powerSong) {}

KVMusicPlayer::~KVMusicPlayer() {
    observers_.clear();
    // itemPlayer() hands out shared ownership, so the player may outlive this wrapper; its handler
    // holds a bare this and has to go.
    if (item_) item_->setFinishedHandler(nullptr);
}

std::shared_ptr<KVMusicPlayer> KVMusicPlayer::iPodMusicPlayer() {
    auto& c = musicPlayerClass();
    if (!c.iPod) {
        // The constructor is private, which rules out std::make_shared.
        c.iPod.reset(new KVMusicPlayer(false));
        c.iPod->observePlayerNotifications();
        systemPlayer().beginGeneratingPlaybackNotifications();
        c.repeatMode = systemPlayer().repeatMode();
        c.shuffleMode = systemPlayer().shuffleMode();
    }
    return c.iPod;
}

std::shared_ptr<KVMusicPlayer> KVMusicPlayer::powerSongMusicPlayer() {
    auto& c = musicPlayerClass();
    if (!c.powerSong) {
        c.powerSong.reset(new KVMusicPlayer(true));
        c.powerSong->observePlayerNotifications();
    }
    return c.powerSong;
}

void KVMusicPlayer::resetForTesting() {
    auto& c = musicPlayerClass();
    // Ends only what iPodMusicPlayer() began; the power-song wrapper never asked for
    // notifications.
    if (c.iPod) systemPlayer().endGeneratingPlaybackNotifications();
    c = MusicPlayerClassState{};
}

void KVMusicPlayer::observePlayerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, SystemMusicPlayer::kNowPlayingItemDidChange, nullptr,
                   [this](const platform::Notification& n) { notifyNowPlayingItemDidChange(n); });
    center.observe(observers_, SystemMusicPlayer::kPlaybackStateDidChange, nullptr,
                   [this](const platform::Notification& n) { notifyPlaybackStateDidChange(n); });
    center.observe(observers_, SystemMusicPlayer::kVolumeDidChange, nullptr,
                   [this](const platform::Notification& n) { notifyVolumeDidChange(n); });
}

// ---- state ----

std::int32_t KVMusicPlayer::playbackState() const {
    if (!powerSong_) return systemPlayer().playbackState();
    if (item_ && item_->isPlaying()) return 1;
    // Paused and stopped differ only by the position: held at 12 s this reads 2, and after stop()
    // has rewound it reads 0.
    return currentTime() != 0 ? 2 : 0;
}

double KVMusicPlayer::duration() const {
    const double d = powerSong_ ? (item_ ? item_->duration() : 0) : systemPlayer().playbackDuration();
    // The comparison also turns a NaN duration into 0, so callers need to test only for zero.
    return d > 0 ? d : 0;
}

double KVMusicPlayer::currentTime() const {
    double t = powerSong_ ? (item_ ? item_->currentTime() : 0) : systemPlayer().currentPlaybackTime();
    // Capped at the duration first, then at zero: a player reporting 5 s with an unknown duration
    // of 0 gives 0, and -1 gives 0 too.
    t = std::min(t, duration());
    return std::max(t, 0.0);
}

void KVMusicPlayer::setCurrentTime(double seconds) {
    if (powerSong_) {
        if (item_) item_->setCurrentTime(seconds);
    } else {
        systemPlayer().setCurrentPlaybackTime(seconds);
    }
}

platform::MediaItemRef KVMusicPlayer::nowPlayingItem() const {
    return powerSong_ ? nowPlayingItem_ : systemPlayer().nowPlayingItem();
}

void KVMusicPlayer::setNowPlayingItem(const platform::MediaItemRef& item) {
    if (powerSong_) {
        // Only remembers the item. The file is opened when setVolume() or a queue call runs
        // loadPowerSongItem().
        nowPlayingItem_ = item;
    } else {
        systemPlayer().setNowPlayingItem(item);
    }
}

void KVMusicPlayer::tellState(std::int32_t state) {
    if (auto d = delegate()) d->musicPlayerDidChangePlaybackState(*this, state);
}

// ---- transport ----

void KVMusicPlayer::play() {
    // Nothing is reported here for the system player; its state notification reaches the delegate
    // through notifyPlaybackStateDidChange().
    if (!powerSong_) {
        systemPlayer().play();
        return;
    }
    if (item_) item_->play();
    tellState(1);
}

void KVMusicPlayer::pause() {
    if (!powerSong_) {
        systemPlayer().pause();
        return;
    }
    if (item_) item_->pause();
    tellState(2);
}

void KVMusicPlayer::stop() {
    if (!powerSong_) {
        systemPlayer().stop();
        return;
    }
    // Pause and rewind, so that the song starts from its beginning next time.
    if (item_) {
        item_->pause();
        item_->setCurrentTime(0);
    }
    // Told after the rewind, so that a delegate asking for playbackState() already reads 0.
    tellState(0);
}

void KVMusicPlayer::skipToNext() {
    if (powerSong_) {
        stop();
    } else {
        systemPlayer().skipToNextItem();
    }
}

void KVMusicPlayer::skipToPrevious() {
    if (powerSong_) {
        stop();
    } else {
        systemPlayer().skipToPreviousItem();
    }
}

void KVMusicPlayer::seekForward() {
    const double to = currentTime() + kSeekStep;
    // At 100 s of a 110 s track the target is 115, past the end, so the track is skipped instead.
    // An unknown duration of 0 also leads there.
    if (to < duration()) {
        setCurrentTime(to);
    } else {
        skipToNext();
    }
}

void KVMusicPlayer::seekBackward() {
    const double to = currentTime() - kSeekStep;
    // At exactly 15 s the target is 0, which counts as going to the beginning.
    if (to > 0) {
        setCurrentTime(to);
    } else if (powerSong_) {
        setCurrentTime(0);
    } else {
        systemPlayer().skipToBeginning();
    }
}

void KVMusicPlayer::setPlaybackProgress(float progress) { setCurrentTime(double(progress) * duration()); }

// ---- volume and modes ----

float KVMusicPlayer::volume() const { return powerSong_ ? volume_ : systemPlayer().volume(); }

void KVMusicPlayer::setVolume(float volume) {
    if (powerSong_) {
        volume_ = volume;
        // Opens the held track anew, with position and playing state carried over, so itemPlayer()
        // returns a different object afterwards.
        if (nowPlayingItem_) loadPowerSongItem();
    } else {
        systemPlayer().setVolume(volume);
    }
    if (auto d = delegate()) d->musicPlayerDidChangeVolume(*this, volume);
}

std::int32_t KVMusicPlayer::repeatMode() const { return musicPlayerClass().repeatMode; }

void KVMusicPlayer::setRepeatMode(std::int32_t mode) {
    musicPlayerClass().repeatMode = mode;
    // The shared value is already changed at this point, but only the system wrapper passes it to
    // the system player and tells the delegate.
    if (powerSong_) return;
    systemPlayer().setRepeatMode(mode);
    if (auto d = delegate()) d->musicPlayerDidChangeRepeatMode(*this, mode);
}

std::int32_t KVMusicPlayer::shuffleMode() const { return musicPlayerClass().shuffleMode; }

void KVMusicPlayer::setShuffleMode(std::int32_t mode) {
    musicPlayerClass().shuffleMode = mode;
    if (powerSong_) return;
    systemPlayer().setShuffleMode(mode);
    if (auto d = delegate()) d->musicPlayerDidChangeShuffleMode(*this, mode);
}

// ---- queue ----

void KVMusicPlayer::setQueueWithMPMediaItem(const platform::MediaItemRef& item) {
    // Wrapped in a vector, a null would become a queue holding one null item, which the null check
    // of the collection method cannot catch.
    if (!item) return;
    const std::vector<platform::MediaItemRef> one{item};
    setQueueWithMPMediaItemCollection(&one);
}

void KVMusicPlayer::setQueueWithMPMediaItemCollection(const std::vector<platform::MediaItemRef>* items) {
    if (!items) return;
    if (!powerSong_) {
        systemPlayer().setQueueWithItems(*items);
        return;
    }
    nowPlayingItem_ = items->empty() ? nullptr : items->front();
    if (nowPlayingItem_) loadPowerSongItem();
}

// Puts the held track into the player, keeping where it was and whether it played.
void KVMusicPlayer::loadPowerSongItem() {
    // Both values are read from the old player and must be taken before item_ is replaced.
    const bool wasPlaying = item_ && item_->isPlaying();
    const double at = currentTime();
    if (item_) {
        // Detached before the pause, so that the outgoing player can no longer call stop() on the
        // wrapper, which would then hit its successor.
        item_->setFinishedHandler(nullptr);
        item_->pause();
    }
    item_ = platform::AudioPlayer::withFile(nowPlayingItem_->path());
    // An unreadable file leaves item_ null, which the module's playPowersong() tests through
    // itemPlayer().
    if (!item_) return;
    item_->setAtEnd(platform::AudioPlayer::AtEnd::Hold);
    item_->setFinishedHandler([this](bool) { notifyItemDidPlayToEnd(); });
    // The position is set before playing, so the start of the track is not heard first.
    item_->setCurrentTime(at);
    if (wasPlaying) item_->play();
}

// ---- notifications ----

void KVMusicPlayer::notifyNowPlayingItemDidChange(const platform::Notification& n) {
    // The observers accept any sender, so the handler itself keeps to the system player. The
    // power-song wrapper's own changes are reported by the module.
    if (powerSong_ || n.sender != &systemPlayer()) return;
    if (auto d = delegate()) d->musicPlayerDidChangeNowPlayingItem(*this, nowPlayingItem());
}

void KVMusicPlayer::notifyPlaybackStateDidChange(const platform::Notification& n) {
    if (!powerSong_) {
        if (n.sender == &systemPlayer()) tellState(systemPlayer().playbackState());
        return;
    }
    // The system music started elsewhere: that ends the power song.
    if (isPlaying() && n.sender == &systemPlayer() && systemPlayer().playbackState() == SystemMusicPlayer::Playing) stop();
}

// The rewind readies the track for its next use, and the reported state 0 makes the module hand
// playback back to the system player.
void KVMusicPlayer::notifyItemDidPlayToEnd() { stop(); }
