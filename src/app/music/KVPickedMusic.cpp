/*
 * Builds the record of a music choice and maps its type to a localized text and an icon. Both
 * lookups are static, so the picker can fill its rows by number without having a record.
 */
#include "app/music/KVPickedMusic.h"

#include "framework/common/KVLocalization.h"

// The type is a plain integer and is stored unchecked. A value outside the enum, such as 3, is
// accepted and later gives an empty text and an empty image.
KVPickedMusic::KVPickedMusic(std::int32_t musicType, std::optional<std::string> description)
    : musicType_(musicType), description_(std::move(description)) {}

std::shared_ptr<KVPickedMusic> KVPickedMusic::pickedMusicWithMusicTypeAndDescription(std::int32_t musicType,
                                                                                    std::optional<std::string> description) {
    return std::make_shared<KVPickedMusic>(musicType, std::move(description));
}

std::string KVPickedMusic::localizedStringForMusicType(std::int32_t musicType) {
    switch (musicType) {
    case Playlist: return KVLocalizedStringWithComment("Playlist", "Playlist");
    case ShuffleAll: return KVLocalizedStringWithComment("Shuffle All", "Shuffle all music on the phone");
    case NowPlaying:
        return KVLocalizedStringWithComment("Now Playing", "Now Playing, should be the same text as music app on iPhone uses");
    default: return "";
    }
}

ui::Image KVPickedMusic::imageForMusicType(std::int32_t musicType) {
    switch (musicType) {
    case Playlist: return ui::Image::named("playlist_icon");
    case ShuffleAll: return ui::Image::named("shuffle_icon");
    case NowPlaying: return ui::Image::named("music_icon");
    default: return {};
    }
}
