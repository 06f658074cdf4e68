/*
 * Steps a single AudioPlayer through a queue of tracks. queue_ keeps the tracks as given, order_
 * turns play positions into queue indices, and cursor_ is the current position. The skips, play
 * and itemEnded choose a position, startAt loads the track there, and setState and
 * notifyItemChanged tell observers. Two subscriptions to the audio session set the mix gain and
 * interrupt or resume playback.
 */
#include "platform/audio/SystemMusicPlayer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "platform/NotificationCenter.h"
#include "platform/audio/AudioSession.h"

namespace platform {

SystemMusicPlayer& SystemMusicPlayer::shared() {
    // Never deleted, so its destructor cannot run at exit and reach objects that are already gone.
    static SystemMusicPlayer* player = new SystemMusicPlayer;
    return *player;
}

SystemMusicPlayer::SystemMusicPlayer() {
    // Reaches only the player loaded now; load reads the current gain for each new one.
    ducking_ = AudioSession::shared().othersGain().observe([this](const float& gain, const float&) {
        if (player_) player_->setMixGain(gain);
    });
    interruption_ = AudioSession::shared().othersInterrupted().observe([this](const bool& on, const bool&) {
        if (on) {
            interrupt();
        } else {
            endInterruption();
        }
    });
}

void SystemMusicPlayer::post(const char* name) {
    if (generating_ > 0) NotificationCenter::defaultCenter().post(name, this);
}

// Setting the same state again does nothing, so observers hear of real changes only. The session's
// flag is updated before the notification, so handlers already find it right. Interrupted counts
// as not playing.
void SystemMusicPlayer::setState(int state) {
    if (state == state_) return;
    state_ = state;
    AudioSession::shared().otherAudioIsPlaying().set(state_ == Playing);
    post(kPlaybackStateDidChange);
    changes_.set(changes_.get() + 1);
}

void SystemMusicPlayer::notifyItemChanged() {
    post(kNowPlayingItemDidChange);
    changes_.set(changes_.get() + 1);
}

// With order_ {2, 0, 1} and cursor_ 1 this is queue_[0]; with cursor_ 3, past the end, it is null.
MediaItemRef SystemMusicPlayer::nowPlayingItem() const {
    return cursor_ < order_.size() ? queue_[order_[cursor_]] : nullptr;
}

double SystemMusicPlayer::currentPlaybackTime() const { return player_ ? player_->currentTime() : 0; }

void SystemMusicPlayer::setCurrentPlaybackTime(double seconds) {
    if (player_) player_->setCurrentTime(seconds);
}

double SystemMusicPlayer::playbackDuration() const {
    // A track that is queued but not loaded yet answers with its library item's duration.
    if (player_) return player_->duration();
    auto item = nowPlayingItem();
    return item ? item->playbackDuration() : 0;
}

void SystemMusicPlayer::unload() {
    if (!player_) return;
    // Cleared before stopping, so nothing that stop sets off can reach itemEnded and move the
    // queue on.
    player_->setFinishedHandler(nullptr);
    player_->stop();
    player_.reset();
}

// On failure player_ is null, as the old track is unloaded first. Volume and mix gain belong to
// the player object, so they are given to each new one.
bool SystemMusicPlayer::load(std::size_t cursor) {
    unload();
    if (cursor >= order_.size()) return false;
    player_ = AudioPlayer::withFile(queue_[order_[cursor]]->path());
    if (!player_) return false;
    player_->setAtEnd(AudioPlayer::AtEnd::Hold);
    player_->setVolume(volume_);
    player_->setMixGain(AudioSession::shared().othersGain().get());
    player_->setFinishedHandler([this](bool) { itemEnded(); });
    return true;
}

// Makes the track at `cursor` (or, when it cannot be read, the next readable one) now playing.
bool SystemMusicPlayer::startAt(std::size_t cursor, bool play) {
    const MediaItemRef before = nowPlayingItem();
    bool loaded = false;
    // The count of tries ends the search when no file is readable and RepeatAll keeps wrapping.
    // With three tracks, starting at 1: RepeatAll tries 1, 2, 0 and gives up; the other modes try
    // 1, 2 and stop at 3.
    for (std::size_t tries = 0; tries < order_.size() && cursor < order_.size(); ++tries) {
        if (load(cursor)) {
            loaded = true;
            break;
        }
        cursor = cursor + 1 < order_.size() ? cursor + 1 : (repeat_ == RepeatAll ? 0 : order_.size());
    }
    cursor_ = loaded ? cursor : order_.size();
    if (nowPlayingItem() != before) notifyItemChanged();
    if (!loaded) {
        unload();
        setState(Stopped);
        return false;
    }
    if (play) {
        player_->play();
        setState(Playing);
    } else if (state_ == Playing) {
        // The new track is loaded but not started, so Playing can no longer be true; any other
        // state stays as it was.
        setState(Paused);
    }
    return true;
}

void SystemMusicPlayer::setNowPlayingItem(const MediaItemRef& item) {
    if (!item) return;
    // Read before the queue is replaced, because setQueueWithItems leaves the state Stopped.
    const bool wasPlaying = state_ == Playing;
    for (std::size_t c = 0; c < order_.size(); ++c)
        if (queue_[order_[c]] == item) {
            startAt(c, wasPlaying);
            return;
        }
    setQueueWithItems({item});
    if (wasPlaying) play();
}

void SystemMusicPlayer::play() {
    if (state_ == Playing) return;
    if (state_ == Interrupted) {
        endInterruption();
        return;
    }
    if (queue_.empty()) {
        setQueueWithItems(MusicLibrary::shared().items());
        if (queue_.empty()) return;
    }
    // The queue has run out, so play begins again at the first track in play order.
    if (cursor_ >= order_.size()) {
        startAt(0, true);
        return;
    }
    // A fresh queue has no player until now. If its current track cannot be loaded, startAt looks
    // for the next readable one.
    if (!player_ && !load(cursor_)) {
        startAt(cursor_, true);
        return;
    }
    player_->play();
    setState(Playing);
}

void SystemMusicPlayer::pause() {
    // An interrupted player may be paused as well; endInterruption then finds Paused and does not
    // resume it.
    if (state_ == Paused || !nowPlayingItem()) return;
    if (player_) player_->pause();
    setState(Paused);
}

void SystemMusicPlayer::interrupt() {
    // Only a playing track becomes Interrupted, and only Interrupted resumes, so a track paused by
    // hand stays paused when the interruption ends.
    if (state_ != Playing) return;
    if (player_) player_->pause();
    setState(Interrupted);
}

void SystemMusicPlayer::endInterruption() {
    if (state_ != Interrupted) return;
    if (player_) player_->play();
    setState(Playing);
}

void SystemMusicPlayer::stop() {
    // cursor_ and the loaded player are kept, so a later play continues with the same track.
    if (player_) player_->stop();
    setState(Stopped);
}

void SystemMusicPlayer::skipToBeginning() {
    if (player_) player_->setCurrentTime(0);
}

void SystemMusicPlayer::skipToNextItem() {
    if (order_.empty()) return;
    const bool playing = state_ == Playing;
    std::size_t next = cursor_ + 1;
    if (next >= order_.size()) {
        // Only RepeatAll wraps. RepeatOne matters when a track ends by itself, not for a skip.
        if (repeat_ != RepeatAll) {
            // Past the last track: nothing is now playing any more.
            unload();
            cursor_ = order_.size();
            notifyItemChanged();
            setState(Stopped);
            return;
        }
        next = 0;
    }
    startAt(next, playing);
}

void SystemMusicPlayer::skipToPreviousItem() {
    if (order_.empty()) return;
    const bool playing = state_ == Playing;
    std::size_t previous;
    // After the queue has run out, going back means its last track. On the first track, without
    // RepeatAll, the track is rewound instead.
    if (cursor_ >= order_.size()) {
        previous = order_.size() - 1;
    } else if (cursor_ == 0) {
        if (repeat_ != RepeatAll) {
            skipToBeginning();
            return;
        }
        previous = order_.size() - 1;
    } else {
        previous = cursor_ - 1;
    }
    startAt(previous, playing);
}

void SystemMusicPlayer::itemEnded() {
    // The same player is rewound and started again; neither item nor state changes, so nobody is
    // notified.
    if (repeat_ == RepeatOne) {
        player_->setCurrentTime(0);
        player_->play();
        return;
    }
    if (cursor_ + 1 >= order_.size() && repeat_ != RepeatAll) {
        unload();
        cursor_ = order_.size();
        notifyItemChanged();
        setState(Stopped);
        return;
    }
    // With three tracks and cursor_ 2, only RepeatAll gets here, and it goes back to 0.
    startAt(cursor_ + 1 < order_.size() ? cursor_ + 1 : 0, true);
}

void SystemMusicPlayer::handleRemoteCommand(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::TogglePlayPause:
        // Interrupted is treated as playing: a key press during an interruption pauses the track
        // for good.
        if (state_ == Playing || state_ == Interrupted) {
            pause();
        } else {
            play();
        }
        break;
    case RemoteCommand::Play: play(); break;
    case RemoteCommand::Pause: pause(); break;
    case RemoteCommand::Stop: stop(); break;
    case RemoteCommand::NextTrack: skipToNextItem(); break;
    case RemoteCommand::PreviousTrack: skipToPreviousItem(); break;
    }
}

void SystemMusicPlayer::setVolume(float volume) {
    if (!std::isfinite(volume)) return;  // MPRIS clients send what they like
    volume = std::clamp(volume, 0.0f, 1.0f);
    // Compared after clamping, so asking for 1.5 at full volume is no change and posts nothing.
    if (volume == volume_) return;
    volume_ = volume;
    AudioSession::shared().outputVolume().set(volume_);
    if (player_) player_->setVolume(volume_);
    post(kVolumeDidChange);
}

// The play order: the queue's own, or shuffled with the track at `keepIndex` first.
void SystemMusicPlayer::reorder(std::size_t keepIndex) {
    order_.resize(queue_.size());
    std::iota(order_.begin(), order_.end(), std::size_t(0));
    if (!isShuffled() || order_.size() < 2) return;
    static std::mt19937 random{std::random_device{}()};
    std::shuffle(order_.begin(), order_.end(), random);
    // A swap brings the kept track to the front: {2, 0, 1} keeping 1 becomes {1, 0, 2}. Callers
    // pass queue_.size() to keep none.
    if (keepIndex < queue_.size()) {
        auto at = std::find(order_.begin(), order_.end(), keepIndex);
        std::iter_swap(order_.begin(), at);
    }
}

void SystemMusicPlayer::setShuffleMode(int mode) {
    const bool wasShuffled = isShuffled();
    shuffle_ = mode;
    // Going between songs and albums leaves the order alone, as both count as shuffled.
    if (wasShuffled == isShuffled() || queue_.empty()) return;
    // The track now playing stays; the rest follows the new order.
    const std::size_t current = cursor_ < order_.size() ? order_[cursor_] : queue_.size();
    reorder(current);
    // cursor_ follows the current track to its new position: 0 when shuffling begins, its queue
    // index when it ends. With nothing now playing it stays at the end.
    if (current < queue_.size()) cursor_ = std::size_t(std::find(order_.begin(), order_.end(), current) - order_.begin());
}

void SystemMusicPlayer::setQueueWithItems(std::vector<MediaItemRef> items) {
    // Null items are removed because load dereferences whatever the queue holds.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    const MediaItemRef before = nowPlayingItem();
    unload();
    queue_ = std::move(items);
    reorder(queue_.size());
    cursor_ = 0;  // the first in play order; with an empty queue, none
    if (nowPlayingItem() != before) notifyItemChanged();
    setState(Stopped);
}

void SystemMusicPlayer::resetForTesting() {
    unload();
    queue_.clear();
    order_.clear();
    cursor_ = 0;
    // Set directly rather than through setState, so no notification goes out and changes_ does not
    // move.
    state_ = Stopped;
    volume_ = 1;
    AudioSession::shared().otherAudioIsPlaying().set(false);
    AudioSession::shared().outputVolume().set(1.0f);
    repeat_ = RepeatDefault;
    shuffle_ = ShuffleDefault;
    generating_ = 0;
}

}  // namespace platform
