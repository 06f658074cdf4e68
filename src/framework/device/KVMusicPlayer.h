#pragma once
// One interface over the two music players of a ride: the system music player (the rider's
// own music) and the power-song player (one track on a player of our own). Each exists once
// for the process; the music player module is the delegate of both and never asks which one
// it talks to. Repeat and shuffle modes are shared by both wrappers, in the system player's
// values (repeat 0 default, 1 none, 2 one, 3 all; shuffle 0 default, 1 off, 2 songs, 3 albums).
// Playback states: 0 stopped, 1 playing, 2 paused, 3 interrupted, 4/5 seeking (the power-song
// wrapper only ever reports 0, 1 and 2). Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/MusicLibrary.h"

class KVMusicPlayer;

class KVMusicPlayerProtocol {
public:
    virtual ~KVMusicPlayerProtocol() = default;
    virtual void musicPlayerDidChangeNowPlayingItem(KVMusicPlayer& player, const platform::MediaItemRef& item) = 0;
    virtual void musicPlayerDidChangeShuffleMode(KVMusicPlayer& player, std::int32_t mode) = 0;
    virtual void musicPlayerDidChangePlaybackState(KVMusicPlayer& player, std::int32_t state) = 0;
    virtual void musicPlayerDidChangeRepeatMode(KVMusicPlayer& player, std::int32_t mode) { (void)player, (void)mode; }
    virtual void musicPlayerDidChangeVolume(KVMusicPlayer& player, float volume) { (void)player, (void)volume; }
};

class KVMusicPlayer : public std::enable_shared_from_this<KVMusicPlayer> {
public:
    static constexpr double kSeekStep = 15;  // seconds of seekForward / seekBackward

    // The wrapper of the system music player, created once: it asks that player for its
    // notifications and takes over its repeat and shuffle modes.
    static std::shared_ptr<KVMusicPlayer> iPodMusicPlayer();
    // The power-song wrapper, created once; its player pauses at the end of its track.
    static std::shared_ptr<KVMusicPlayer> powerSongMusicPlayer();
    // Tests: both wrappers and the shared modes forgotten.
    static void resetForTesting();

    ~KVMusicPlayer();
    bool isPowerSongPlayer() const { return powerSong_; }

    void setDelegate(std::weak_ptr<KVMusicPlayerProtocol> d) { delegate_ = std::move(d); }
    std::shared_ptr<KVMusicPlayerProtocol> delegate() const { return delegate_.lock(); }

    std::int32_t playbackState() const;
    bool isPlaying() const { return playbackState() == 1; }
    // Seconds, within 0 .. duration().
    double currentTime() const;
    void setCurrentTime(double seconds);
    // Seconds; 0 unless positive.
    double duration() const;
    platform::MediaItemRef nowPlayingItem() const;
    void setNowPlayingItem(const platform::MediaItemRef& item);
    bool hasNowPlayingItem() const { return nowPlayingItem() != nullptr; }

    void play();
    void pause();
    void stop();
    void skipToNext();
    void skipToPrevious();
    void seekForward();
    void seekBackward();
    void setPlaybackProgress(float progress);

    float volume() const;
    void setVolume(float volume);
    std::int32_t repeatMode() const;
    void setRepeatMode(std::int32_t mode);
    std::int32_t shuffleMode() const;
    void setShuffleMode(std::int32_t mode);

    void setQueueWithMPMediaItem(const platform::MediaItemRef& item);
    // A null collection changes nothing; the power-song wrapper keeps the first item only.
    void setQueueWithMPMediaItemCollection(const std::vector<platform::MediaItemRef>* items);

    // The power-song wrapper's player of its current item; null for the system wrapper or
    // before a track was loaded.
    const std::shared_ptr<platform::AudioPlayer>& itemPlayer() const { return item_; }

    // The player notifications (from any sender).
    void notifyNowPlayingItemDidChange(const platform::Notification& n);
    void notifyPlaybackStateDidChange(const platform::Notification& n);
    void notifyVolumeDidChange(const platform::Notification& n) { (void)n; }
    void notifyItemDidPlayToEnd();

private:
    explicit KVMusicPlayer(bool powerSong);
    void observePlayerNotifications();
    void loadPowerSongItem();
    void tellState(std::int32_t state);

    bool powerSong_;
    std::weak_ptr<KVMusicPlayerProtocol> delegate_;
    platform::MediaItemRef nowPlayingItem_;         // power-song wrapper only
    float volume_ = 1;                              // power-song wrapper only: no audible effect
    std::shared_ptr<platform::AudioPlayer> item_;   // power-song wrapper only
    platform::ObserverBag observers_;
};
