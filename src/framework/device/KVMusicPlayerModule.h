#pragma once
// Music during a ride: owns the system-music wrapper and the power-song wrapper, switches
// between them (the power song pauses the music and hands back to it when it ends), and
// reports what plays to the music screens by four notifications, whose payload (user object)
// is the state or shuffle mode as a number, or the new track (platform::MediaItemRef):
// "kNotifyKVMusicPlayerPlaybackStateDidChange", "kNotifyKVMusicPlayerShuffleModeDidChange",
// "kNotifyKVMusicPlayerDidSkipToNextItem", "kNotifyKVMusicPlayerDidSkipToPreviousItem".
// Settings read at the moment of use: powerSongId, musicPlayerShuffleModeOn. Main thread only.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/device/KVMusicPlayer.h"

class KVMusicPlayerModule : public KVModule,
                            public KVMusicPlayerProtocol,
                            public std::enable_shared_from_this<KVMusicPlayerModule> {
    KV_MODULE(KVMusicPlayerModule)
public:
    static constexpr std::uint64_t kNoItem = std::numeric_limits<std::uint64_t>::max();

    ~KVMusicPlayerModule() override;

    void initializeAfterSettingsAndDelegateHaveBeenSet() override;

    bool isPlaying() const;
    bool isUsingPowerSongPlayer() const;
    bool hasNowPlayingItem() const;
    platform::MediaItemRef nowPlayingItem() const;
    std::int32_t shuffleMode() const;
    // Active current time over duration, at most 1; 0 unless positive.
    float currentPlaybackProgress() const;
    std::string currentPlaybackTimeAsString() const;
    std::string totalPlayTimeAsString() const;
    std::string remainingTimeAsString() const;
    // "%02d:%02d" (with "-" in front for the remaining time): whole minutes, and seconds
    // rounded on their own, so 59.6 s reads 00:00.
    static std::string timeString(double seconds, bool remaining = false);

    void togglePlaybackState();
    void play();
    void pause();
    void stop();
    void seekForward();
    void seekBackward();
    void setPlaybackProgress(float progress);
    void skipToNext();
    void skipToPrevious();
    void toggleShuffleMode();
    void setShuffleMode(std::int32_t mode);
    // Starts the collection on the active player; an empty one changes nothing.
    void setQueueWithItemCollection(const std::vector<platform::MediaItemRef>& items);

    // The library's track with the stored power-song id, or null.
    platform::MediaItemRef powerSong() const;
    void setPowerSong(const platform::MediaItemRef& item);
    bool isPowerSongSet() const;
    bool playPowersong();
    void cancelPowersong();
    void musicPlayerUpdate();

    void musicPlayerDidChangeNowPlayingItem(KVMusicPlayer& player, const platform::MediaItemRef& item) override;
    void musicPlayerDidChangeShuffleMode(KVMusicPlayer& player, std::int32_t mode) override;
    void musicPlayerDidChangePlaybackState(KVMusicPlayer& player, std::int32_t state) override;

    const std::shared_ptr<KVMusicPlayer>& activeMusicPlayer() const { return activeMusicPlayer_; }
    void setActiveMusicPlayer(std::shared_ptr<KVMusicPlayer> p) { activeMusicPlayer_ = std::move(p); }
    const std::shared_ptr<KVMusicPlayer>& iPodMusicPlayer() const { return iPodMusicPlayer_; }
    void setIPodMusicPlayer(std::shared_ptr<KVMusicPlayer> p) { iPodMusicPlayer_ = std::move(p); }
    const std::shared_ptr<KVMusicPlayer>& powerSongPlayer() const { return powerSongPlayer_; }
    void setPowerSongPlayer(std::shared_ptr<KVMusicPlayer> p) { powerSongPlayer_ = std::move(p); }
    bool isPlayingPowerSong() const { return isPlayingPowerSong_; }
    bool wasPlayingBeforePowerSong() const { return wasPlayingBeforePowerSong_; }
    bool isNextItem() const { return isNextItem_; }
    std::uint64_t lastItem() const { return lastItem_; }

private:
    void postTemporarlyDisable();

    std::shared_ptr<KVMusicPlayer> iPodMusicPlayer_, powerSongPlayer_, activeMusicPlayer_;
    bool isPlayingPowerSong_ = false;
    bool wasPlayingBeforePowerSong_ = false;
    bool isNextItem_ = true;
    std::uint64_t lastItem_ = kNoItem;
};
