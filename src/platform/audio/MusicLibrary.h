#pragma once
// The rider's music library: the sound files under one music folder (by default the XDG music
// folder) and the playlists kept there as .m3u files. A track's persistent id is derived from
// its path inside the folder, so it stays the same across runs while the file stays where it
// is. Tags (title, artist, album) and durations are read when first asked for.
//
//   auto& library = platform::MusicLibrary::shared();
//   library.setFolder("/home/rider/Music");
//   for (auto& list : library.playlists()) ... list->name, list->items
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class MediaItem {
public:
    MediaItem(std::uint64_t persistentID, std::string path, std::string relativePath);

    std::uint64_t persistentID() const { return id_; }
    const std::string& path() const { return path_; }  // the asset's location
    const std::string& relativePath() const { return relative_; }
    // The tag, or (title only) the file's name without extension.
    const std::string& title() const;
    const std::string& artist() const;
    const std::string& albumTitle() const;
    double playbackDuration() const;  // seconds; 0 when unreadable

private:
    void load() const;
    std::uint64_t id_;
    std::string path_, relative_;
    mutable bool loaded_ = false;
    mutable std::string title_, artist_, album_;
    mutable double duration_ = 0;
};

using MediaItemRef = std::shared_ptr<const MediaItem>;

struct MediaPlaylist {
    std::string name;  // the .m3u file's name without extension
    std::string path;
    std::vector<MediaItemRef> items;
};

class MusicLibrary {
public:
    static MusicLibrary& shared();

    // $XDG_MUSIC_DIR from the user's user-dirs.dirs, else ~/Music.
    static std::string defaultFolder();
    // The id of a path inside the folder (never 0, never all bits set).
    static std::uint64_t persistentIDForRelativePath(const std::string& relativePath);

    // Empty: the default folder. Forgets what was read of the old folder.
    void setFolder(const std::string& folder);
    const std::string& folder() const { return folder_; }
    // Reads the folder again on the next question.
    void reload();

    // Every track, ordered by its path inside the folder.
    const std::vector<MediaItemRef>& items();
    MediaItemRef itemWithPersistentID(std::uint64_t id);
    MediaItemRef itemAtPath(const std::string& path);
    // Every playlist, ordered by name; entries that are no track of the library are left out.
    std::vector<std::shared_ptr<MediaPlaylist>> playlists();

    // The entries of an .m3u text: paths (relative to `baseFolder` unless absolute) and file
    // URLs, made absolute and normal; comments and blank lines skipped.
    static std::vector<std::string> parseM3u(const std::string& text, const std::string& baseFolder);

    static bool isSoundFile(const std::string& path);

private:
    MusicLibrary();
    void scan();

    std::string folder_;
    bool scanned_ = false;
    std::vector<MediaItemRef> items_;
    std::vector<std::string> playlistFiles_;
    std::unordered_map<std::uint64_t, MediaItemRef> byID_;
    std::unordered_map<std::string, MediaItemRef> byPath_;
};

}  // namespace platform
