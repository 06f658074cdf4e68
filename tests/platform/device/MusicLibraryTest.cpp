// The rider's music folder as a library: tracks with stable ids and tags, playlists from .m3u.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/MusicLibrary.h"
#include "support/AudioTestEnvironment.h"

using namespace platform;

namespace {

// The world is declared first, so its folder with three tagged tracks and its playlists is in
// place before a test asks the shared library for anything.
class MusicLibraryTest : public ::testing::Test {
protected:
    testsupport::AudioWorld world;
    MusicLibrary& library = MusicLibrary::shared();
};

}  // namespace

TEST_F(MusicLibraryTest, TracksAreOrderedByPathWithIdsThatSurviveARescan) {
    // A file that is no sound must not appear, so the count below stays at three.
    soundfixtures::writeText(world.music("cover.jpg"), "not sound");
    const auto& items = library.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->relativePath(), "Alpine/01 Climb.wav");
    EXPECT_EQ(items[2]->relativePath(), "Loose/Sprint.wav");
    EXPECT_EQ(items[0]->title(), "Climb");
    EXPECT_EQ(items[0]->artist(), "Summit Crew");
    EXPECT_EQ(items[0]->albumTitle(), "Ride Mix");
    EXPECT_NEAR(items[0]->playbackDuration(), 40, 1e-9);
    EXPECT_TRUE(items[2]->artist().empty());

    // Copied out before the reload; the list read above is not used again after it. The id is
    // computed from the path relative to the folder, which is why a rescan yields the same one.
    const std::uint64_t id = items[1]->persistentID();
    EXPECT_EQ(id, MusicLibrary::persistentIDForRelativePath("Alpine/02 Descent.wav"));
    library.reload();
    EXPECT_EQ(library.itemWithPersistentID(id)->title(), "Descent");
    // Zero stands for no track and finds nothing.
    EXPECT_EQ(library.itemWithPersistentID(0), nullptr);

    // A file without tags is titled by its name.
    soundfixtures::writeTone(world.music("Untagged tune.wav"), 1);
    library.reload();
    EXPECT_EQ(library.itemAtPath(world.music("Untagged tune.wav"))->title(), "Untagged tune");

    // A moved file is another track: the old id finds nothing.
    std::filesystem::rename(world.music("Alpine/02 Descent.wav"), world.music("Descent.wav"));
    library.reload();
    EXPECT_EQ(library.itemWithPersistentID(id), nullptr);

    // A folder that does not exist gives an empty library and no failure.
    library.setFolder(world.root() + "/nowhere");
    EXPECT_TRUE(library.items().empty());
    EXPECT_TRUE(library.playlists().empty());
}

// Only text is worked on, so none of these paths has to exist. Relative entries are joined to the
// base and their .. resolved, and backslashes turn into slashes. A file address counts only
// without a host or with localhost, so the one on a server is dropped, as is the http stream. %20
// is decoded to a space, but %zz is no escape and stays as written.
TEST_F(MusicLibraryTest, PlaylistEntriesInTheirManyShapes) {
    const std::string base = "/music/lists";
    struct Case {
        const char* text;
        std::vector<std::string> entries;
    } cases[] = {
        {"#EXTM3U\n#EXTINF:12,Title\nsong.mp3\n", {"/music/lists/song.mp3"}},
        {"../Alpine/a.wav\r\n\r\n  # a comment\r\n", {"/music/Alpine/a.wav"}},
        {"\xEF\xBB\xBF/abs/path.flac\n", {"/abs/path.flac"}},
        {"file:///music/My%20Song.mp3\nfile://localhost/music/b.wav\nfile://server/c.wav\n",
         {"/music/My Song.mp3", "/music/b.wav"}},
        {"http://radio.example/stream\nsub\\dir\\x.wav\n", {"/music/lists/sub/dir/x.wav"}},
        {"bad%zzescape.wav\n", {"/music/lists/bad%zzescape.wav"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(MusicLibrary::parseM3u(c.text, base), c.entries) << c.text;
}

TEST_F(MusicLibraryTest, PlaylistsHoldOnlyTracksOfTheLibraryInTheirOrder) {
    // Of the four entries only two remain: /etc/passwd lies outside the library and gone.wav does
    // not exist. An absolute path to a track of the library is accepted like a relative one.
    soundfixtures::writeText(world.music("lists/Best of.m3u8"),
                             "../Loose/Sprint.wav\n/etc/passwd\n../gone.wav\n" + world.music("Alpine/02 Descent.wav") + "\n");
    const auto lists = library.playlists();
    // The world brings Empty and Hill day, and the list written here sorts before them by name. A
    // playlist without tracks is kept.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0]->name, "Best of");
    ASSERT_EQ(lists[0]->items.size(), 2u);
    EXPECT_EQ(lists[0]->items[0]->title(), "Sprint");
    EXPECT_EQ(lists[0]->items[1]->title(), "Descent");
    EXPECT_EQ(lists[1]->name, "Empty");
    EXPECT_TRUE(lists[1]->items.empty());
    EXPECT_EQ(lists[2]->name, "Hill day");
    ASSERT_EQ(lists[2]->items.size(), 2u);
    EXPECT_EQ(lists[2]->items[0], library.itemAtPath(world.music("Alpine/01 Climb.wav")));
}

TEST_F(MusicLibraryTest, TheDefaultFolderIsTheUsersMusicFolder) {
    const std::string config = world.root() + "/config";
    soundfixtures::writeText(config + "/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Songs\"\n");
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv
    // below.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", "/home/rider", 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::unsetenv("XDG_MUSIC_DIR");
    // With no variable set, the entry in user-dirs.dirs decides, and its $HOME is replaced by the
    // value set above.
    EXPECT_EQ(MusicLibrary::defaultFolder(), "/home/rider/Songs");
    soundfixtures::writeText(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    // The file now has no music entry, so Music under the home folder is the fallback.
    EXPECT_EQ(MusicLibrary::defaultFolder(), "/home/rider/Music");
    ::setenv("XDG_MUSIC_DIR", "/data/music", 1);
    // The environment variable is put ahead of both.
    EXPECT_EQ(MusicLibrary::defaultFolder(), "/data/music");
    ::unsetenv("XDG_MUSIC_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", savedHome.c_str(), 1);
}
