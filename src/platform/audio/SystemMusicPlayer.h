#pragma once
// The system music player, as the phone has one: a queue of tracks of the music library
// played through the audio output, with play, pause, stop, skips, position, volume, repeat and
// shuffle modes, and change notifications (after beginGeneratingPlaybackNotifications, sender:
// the player). On the phone it is another program: the audio session ducks it (AudioSession
// othersGain), and the rider's headset and media keys toggle it (handleRemoteCommand: the
// window's media keys, MPRIS).
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Observable.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/MusicLibrary.h"

namespace platform {

// What a media key, a headset button or a desktop's media controls ask of the player.
enum class RemoteCommand { TogglePlayPause, Play, Pause, Stop, NextTrack, PreviousTrack };

class SystemMusicPlayer {
public:
    enum PlaybackState : int { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3, SeekingForward = 4, SeekingBackward = 5 };
    enum RepeatMode : int { RepeatDefault = 0, RepeatNone = 1, RepeatOne = 2, RepeatAll = 3 };
    enum ShuffleMode : int { ShuffleDefault = 0, ShuffleOff = 1, ShuffleSongs = 2, ShuffleAlbums = 3 };

    static constexpr const char* kNowPlayingItemDidChange = "MPMusicPlayerControllerNowPlayingItemDidChangeNotification";
    static constexpr const char* kPlaybackStateDidChange = "MPMusicPlayerControllerPlaybackStateDidChangeNotification";
    static constexpr const char* kVolumeDidChange = "MPMusicPlayerControllerVolumeDidChangeNotification";

    static SystemMusicPlayer& shared();

    // Notifications are posted only while at least one caller asked for them.
    void beginGeneratingPlaybackNotifications() { ++generating_; }
    void endGeneratingPlaybackNotifications() {
        if (generating_ > 0) --generating_;
    }

    int playbackState() const { return state_; }
    MediaItemRef nowPlayingItem() const;
    // Moves to the item when it is in the queue, else makes it the whole queue.
    void setNowPlayingItem(const MediaItemRef& item);
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    // The now-playing item's duration, 0 without one.
    double playbackDuration() const;

    // With an empty queue, play queues the whole library.
    void play();
    // Also from stopped (with a track): the track waits paused.
    void pause();
    void stop();
    // Our audio session took the audio (Interrupted) and gave it back (Playing again).
    void interrupt();
    void endInterruption();
    void skipToNextItem();
    void skipToPreviousItem();
    void skipToBeginning();
    void handleRemoteCommand(RemoteCommand command);

    float volume() const { return volume_; }
    void setVolume(float volume);
    int repeatMode() const { return repeat_; }
    void setRepeatMode(int mode) { repeat_ = mode; }
    int shuffleMode() const { return shuffle_; }
    void setShuffleMode(int mode);

    // Replaces the queue; playback stops, the first item (in play order) is now playing.
    void setQueueWithItems(std::vector<MediaItemRef> items);
    const std::vector<MediaItemRef>& queue() const { return queue_; }

    // Told after every change of state or track (the MPRIS service follows the player).
    Observable<int>& changeCounter() { return changes_; }

    // Tests: empty queue, stopped, default modes, no notifications asked for.
    void resetForTesting();

private:
    SystemMusicPlayer();
    void setState(int state);
    void notifyItemChanged();
    void reorder(std::size_t keepIndex);
    bool load(std::size_t cursor);
    bool startAt(std::size_t cursor, bool play);
    void itemEnded();
    void unload();
    void post(const char* name);
    bool isShuffled() const { return shuffle_ == ShuffleSongs || shuffle_ == ShuffleAlbums; }

    std::vector<MediaItemRef> queue_;
    std::vector<std::size_t> order_;  // play order: indices into queue_
    std::size_t cursor_ = 0;          // into order_; == order_.size() when nothing is now playing
    std::shared_ptr<AudioPlayer> player_;
    int state_ = Stopped;
    float volume_ = 1;
    int repeat_ = RepeatDefault, shuffle_ = ShuffleDefault;
    int generating_ = 0;
    Observable<int> changes_{0};
    Subscription ducking_, interruption_;
};

}  // namespace platform
