#pragma once
// What the rider picked last on the music screens: a playlist (with its name), all songs
// shuffled, or whatever plays now; with the text and icon each of these shows.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/Image.h"

class KVPickedMusic {
public:
    enum MusicType : std::int32_t { Playlist = 0, ShuffleAll = 1, NowPlaying = 2 };

    KVPickedMusic(std::int32_t musicType, std::optional<std::string> description);
    static std::shared_ptr<KVPickedMusic> pickedMusicWithMusicTypeAndDescription(std::int32_t musicType,
                                                                                 std::optional<std::string> description);

    // "Playlist", "Shuffle All", "Now Playing" (localized); "" for any other type.
    static std::string localizedStringForMusicType(std::int32_t musicType);
    // "playlist_icon", "shuffle_icon", "music_icon"; none for any other type.
    static ui::Image imageForMusicType(std::int32_t musicType);

    std::int32_t musicType() const { return musicType_; }
    void setMusicType(std::int32_t t) { musicType_ = t; }
    const std::optional<std::string>& musicDescription() const { return description_; }
    void setMusicDescription(std::optional<std::string> d) { description_ = std::move(d); }
    std::string localizedMusicType() const { return localizedStringForMusicType(musicType_); }
    ui::Image pickedMusicImage() const { return imageForMusicType(musicType_); }

private:
    std::int32_t musicType_;
    std::optional<std::string> description_;
};

// Told what the rider picked: a record, or none when the picker was only closed.
class KVMusicPickerDelegate {
public:
    virtual ~KVMusicPickerDelegate() = default;
    virtual void musicPickerFinishedWithMusic(const std::shared_ptr<KVPickedMusic>& music) = 0;
};
