/*
 * Runs the file helpers, the program's folders and the secret store against the real file system,
 * each test in a TempDir of its own. Modes and links are set up and checked with POSIX calls, so
 * the helpers don't vouch for themselves there. The data folder choice and the environment
 * variables belong to the whole process: a test that changes them has to put them back before it
 * ends, or later tests would look in a folder that is gone. The secret store is opened anew on the
 * same path to show what reached the disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"

using namespace platform;

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTempFile) {
    TempDir dir;
    std::string path = dir / "a.txt";
    ASSERT_TRUE(files::writeAtomically(path, "first"));
    ASSERT_TRUE(files::writeAtomically(path, "second, longer"));
    EXPECT_EQ(files::read(path).value_or(""), "second, longer");
    // A temporary file left beside the target would show up here as a second name.
    EXPECT_EQ(files::list(dir.path()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(files::size(path), 14);
}

TEST(Files, FailuresAreValuesWithAReason) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(files::read(dir / "missing", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(files::read(dir.path()));  // a folder is no file
    EXPECT_FALSE(files::writeAtomically(dir / "no/such/folder/f", "x", &error));
    // -1 tells a missing file from an empty one, whose size is 0.
    EXPECT_EQ(files::size(dir / "missing"), -1);
    EXPECT_TRUE(files::remove(dir / "missing"));  // already gone counts as removed
}

// A file named from outside is read only when it is a regular file within the cap: a FIFO is
// never waited on, a device never read without end, and a file over the cap not read at all.
TEST(Files, ReadsOnlyARegularFileWithinItsCap) {
    TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir / "small", "0123456789"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so
    // a reader that just opened the path would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "small").c_str(), (dir / "link").c_str()), 0);
    // The file holds exactly 10 bytes: a cap of 10 reads it and a cap of 9 refuses it, so the cap
    // itself is still allowed.
    const struct {
        std::string path;
        std::int64_t cap;
        std::optional<std::string> content;
        const char* says;
    } cases[] = {
        {dir / "small", 10, "0123456789", ""},
        {dir / "link", 10, "0123456789", ""},  // a link to a regular file is that file
        {dir / "small", 9, std::nullopt, "larger than 9 bytes"},
        {dir / "fifo", 10, std::nullopt, "not a regular file"},
        {dir / "zero", 1 << 20, std::nullopt, "not a regular file"},
        {dir.path(), 10, std::nullopt, "not a regular file"},
        {dir / "missing", 10, std::nullopt, "missing"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(files::readRegularFile(c.path, c.cap, &error), c.content) << c.path;
        // Searching for empty text succeeds at position 0, so the rows that read well pass this
        // line whatever error holds.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
    }
    EXPECT_NE(files::readRegularFile(dir / "small", std::int64_t(64) << 20).value_or(""), "");
    std::string error;
    // 3 << 20 is 3145728 bytes against a cap of 2097152. The reason names the cap, not the file's
    // size, and gives it in MiB here where the cap of 9 above was given in bytes.
    ASSERT_TRUE(files::writeAtomically(dir / "big", std::string(3 << 20, 'x')));
    EXPECT_FALSE(files::readRegularFile(dir / "big", std::int64_t(2) << 20, &error));
    EXPECT_EQ(error, "larger than 2 MiB");
}

// What the program keeps private loses the group's and others' bits, never through a link, and
// only when it is a file or folder of the user's own.
TEST(Files, MakesOwnerOnlyNeverThroughALink) {
    TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir / "open", "x", nullptr, 0644));
    // The file-link row expects 0666 to the bit, so the mode passed here must reach the file
    // without the umask taking anything off.
    ASSERT_TRUE(files::writeAtomically(dir / "shared-file", "x", nullptr, 0666));
    ASSERT_TRUE(files::writeAtomically(dir / "private", "x", nullptr, 0600));
    ASSERT_TRUE(files::createDirectories(dir / "folder"));
    ASSERT_TRUE(files::createDirectories(dir / "shared"));
    ::chmod((dir / "folder").c_str(), 0755);
    ::chmod((dir / "shared").c_str(), 01777);
    // The target has mode 01777, sticky bit included, like a system's shared temporary folder;
    // tightening it through the link would lock other users out.
    ASSERT_EQ(::symlink((dir / "shared").c_str(), (dir / "folder-link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "shared-file").c_str(), (dir / "file-link").c_str()), 0);
    // mkfifo applies the umask, which would turn 0666 into 0644 under the common 022; the chmod
    // after it sets the full bits the table expects.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    ::chmod((dir / "fifo").c_str(), 0666);
    const struct {
        std::string path;
        bool done;
        mode_t after;  // of the path, or of what the link names
    } cases[] = {
        {dir / "open", true, 0600},           {dir / "private", true, 0600},
        {dir / "folder", true, 0700},         {dir / "folder-link", false, 01777},
        {dir / "file-link", false, 0666},     {dir / "fifo", false, 0666},
        {dir / "missing", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::makeOwnerOnly(c.path), c.done) << c.path;
        struct stat st {};
        // stat follows links, so the link rows show the mode of the target, which must be
        // unchanged. The missing path has after == 0: stat is skipped and the zeroed st compares
        // equal.
        if (c.after) ASSERT_EQ(::stat(c.path.c_str(), &st), 0) << c.path;
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.path;
    }
}

TEST(Files, FolderAndLineHelpers) {
    TempDir dir;
    std::string deep = dir / "a/b/c";
    ASSERT_TRUE(files::createDirectories(deep));
    EXPECT_TRUE(files::isDirectory(deep));
    EXPECT_TRUE(files::createDirectories(deep));  // again: fine
    // The two appends make one text with a CRLF ending, an LF ending and a last line with no
    // ending. Each must come back as a bare line, with no empty one added.
    ASSERT_TRUE(files::append(deep + "/log", "one\r\ntwo\n"));
    ASSERT_TRUE(files::append(deep + "/log", "three"));
    EXPECT_EQ(files::readLines(deep + "/log").value(), (std::vector<std::string>{"one", "two", "three"}));
    ASSERT_TRUE(files::copy(deep + "/log", dir / "copy"));
    EXPECT_EQ(files::read(dir / "copy"), files::read(deep + "/log"));
    EXPECT_TRUE(files::removeAll(dir / "a"));
    EXPECT_FALSE(files::exists(deep));
    EXPECT_EQ(files::join("a/", "/b"), "a/b");
    EXPECT_EQ(files::join("a", "b"), "a/b");
}

TEST(Paths, DataFolderFromCommandLineThenEnvironmentThenUserDefault) {
    TempDir dir;
    const char* oldData = std::getenv("FENNOWLARK_DATA_DIR");
    // The text is copied because setenv and unsetenv may invalidate what getenv returned. The old
    // pointer is used later only to tell a variable that was unset from one that was empty.
    std::string savedData = oldData ? oldData : "";
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";

    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    ::unsetenv("FENNOWLARK_DATA_DIR");
    Paths::setDataDir("");
    // XDG_DATA_HOME is a base that the program's own folder name is added to, while
    // FENNOWLARK_DATA_DIR below is taken as it stands.
    EXPECT_EQ(Paths::dataDir(), dir / "xdg/fennowlark");

    ::setenv("FENNOWLARK_DATA_DIR", (dir / "env").c_str(), 1);
    // No setDataDir call comes between, so the environment has to be read again on each request
    // and not remembered from the first.
    EXPECT_EQ(Paths::dataDir(), dir / "env");

    // FENNOWLARK_DATA_DIR is still set at this point, which shows that the explicit choice wins
    // over it.
    Paths::setDataDir(dir / "cli");
    EXPECT_EQ(Paths::dataDir(), dir / "cli");
    EXPECT_EQ(Paths::documents(), dir / "cli/Documents");
    EXPECT_EQ(Paths::caches(), dir / "cli/Library/Caches");
    EXPECT_EQ(Paths::temp(), dir / "cli/tmp");
    // Nothing here creates these folders: asking for a path is what makes it exist.
    for (const auto& p : {Paths::documents(), Paths::caches(), Paths::temp()}) EXPECT_TRUE(files::isDirectory(p));
    struct stat st {};
    ASSERT_EQ(::stat(Paths::dataDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    Paths::setDataDir("");
    if (oldData) ::setenv("FENNOWLARK_DATA_DIR", savedData.c_str(), 1); else ::unsetenv("FENNOWLARK_DATA_DIR");
    if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

TEST(Paths, DataFolderRefusalsReadAsOneSentence) {
    TempDir dir;
    ASSERT_TRUE(files::createDirectories(dir / "open"));
    ::chmod((dir / "open").c_str(), 0777);
    ASSERT_TRUE(files::writeAtomically(dir / "plain", "x"));
    struct Case {
        std::string folder;
        std::string expected;
    } cases[] = {
        {dir / "open", "cannot use the data folder \"" + dir / "open" +
                           "\": it can be written by other users (mode 0777); make it private with chmod 700."},
        {dir / "plain", "cannot use the data folder \"" + dir / "plain" + "\": it is not a folder."},
        {dir / "plain/below", "cannot use the data folder \"" + dir / "plain/below" + "\": it cannot be created (Not a directory)."},
    };
    // The third row lies below a regular file, so creating it fails with the system's own reason,
    // which is quoted in brackets.
    for (const auto& c : cases) {
        Paths::setDataDir(c.folder);
        std::string error;
        EXPECT_FALSE(Paths::prepareDataDir(&error));
        EXPECT_EQ(error, c.expected);
    }
    // A folder of the program's own that is a link to one others may write in (a shared
    // folder): refused, and the shared folder keeps its mode whatever is asked of it.
    ASSERT_TRUE(files::createDirectories(dir / "shared"));
    ::chmod((dir / "shared").c_str(), 01777);
    for (const char* inner : {"Documents", "Library/Caches"}) {
        SCOPED_TRACE(inner);
        // The first three letters give linked-Doc and linked-Lib, so each round has a data folder
        // holding only its own link.
        const std::string data = dir / ("linked-" + std::string(inner).substr(0, 3));
        // symlink doesn't create parent folders, so Library must exist before Library/Caches can
        // be linked. 0700 keeps the data folder's own mode from being the ground for refusal.
        ASSERT_TRUE(files::createDirectories(data + "/Library", 0700));
        ASSERT_EQ(::symlink((dir / "shared").c_str(), (data + "/" + inner).c_str()), 0);
        Paths::setDataDir(data);
        std::string error;
        EXPECT_FALSE(Paths::prepareDataDir(&error));
        EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": its \"" + inner +
                             "\" is a link to a folder that can be written by other users (mode 1777); put a folder "
                             "of your own in its place.");
        // The returned paths don't matter; these calls would normally prepare the folders, and
        // must not change the shared one through the link.
        Paths::documents();
        Paths::caches();
        struct stat st {};
        ASSERT_EQ(::stat((dir / "shared").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 01777u);
    }
    // A link to a folder of the rider's own that others may only read is theirs to choose: taken
    // as it is.
    ASSERT_TRUE(files::createDirectories(dir / "mine"));
    ::chmod((dir / "mine").c_str(), 0755);
    ASSERT_TRUE(files::createDirectories(dir / "linked-mine"));
    ASSERT_EQ(::symlink((dir / "mine").c_str(), (dir / "linked-mine/Documents").c_str()), 0);
    Paths::setDataDir(dir / "linked-mine");
    std::string linkedError;
    EXPECT_TRUE(Paths::prepareDataDir(&linkedError)) << linkedError;
    EXPECT_EQ(Paths::documents(), dir / "linked-mine/Documents");
    struct stat mine {};
    ASSERT_EQ(::stat((dir / "mine").c_str(), &mine), 0);
    EXPECT_EQ(mine.st_mode & 07777, 0755u);
    // A folder that doesn't exist yet is created and accepted, with error left empty.
    Paths::setDataDir(dir / "fresh");
    std::string error;
    EXPECT_TRUE(Paths::prepareDataDir(&error));
    EXPECT_EQ(error, "");
    Paths::setDataDir("");
}

// What one run left in the temporary folder goes; links go without what they name, also when
// the folder itself is one.
TEST(Paths, EmptyingTheTemporaryFolderRemovesWhatIsInItAndNothingElse) {
    TempDir dir;
    Paths::setDataDir(dir / "data");
    EXPECT_TRUE(Paths::emptyTemp());  // none yet
    const std::string tmp = Paths::temp();
    ASSERT_TRUE(files::createDirectories(dir / "outside"));
    // The nested folder needs a recursive removal, and the dot file below would survive a listing
    // that skips hidden names.
    ASSERT_TRUE(files::createDirectories(tmp + "/unpacked/deeper"));
    ASSERT_TRUE(files::writeAtomically(dir / "outside/kept", "rider's"));
    ASSERT_TRUE(files::writeAtomically(tmp + "/cheer.mp3", "ID3"));
    ASSERT_TRUE(files::writeAtomically(tmp + "/.hidden", "x"));
    ASSERT_TRUE(files::writeAtomically(tmp + "/unpacked/deeper/word.mp3", "ID3"));
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (tmp + "/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside/kept").c_str(), (tmp + "/file-link").c_str()), 0);
    ASSERT_EQ(::mkfifo((tmp + "/fifo").c_str(), 0600), 0);
    EXPECT_TRUE(Paths::emptyTemp());
    EXPECT_TRUE(files::isDirectory(tmp));
    EXPECT_EQ(files::list(tmp), std::vector<std::string>{});
    EXPECT_EQ(files::read(dir / "outside/kept"), "rider's");

    // The real folder has to go first, since symlink fails when the name is already taken.
    ASSERT_TRUE(files::removeAll(tmp));
    ASSERT_EQ(::symlink((dir / "outside").c_str(), tmp.c_str()), 0);
    EXPECT_TRUE(Paths::emptyTemp());
    EXPECT_EQ(files::read(dir / "outside/kept"), "rider's");
    EXPECT_TRUE(files::isDirectory(Paths::temp()));
    struct stat st {};
    // lstat looks at the name itself. stat would follow a link to outside and report a folder,
    // hiding that the link was still there.
    ASSERT_EQ(::lstat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    Paths::setDataDir("");
}

TEST(Paths, ResourcesFolderAndLookup) {
    TempDir dir;
    ASSERT_TRUE(files::createDirectories(dir / "sub"));
    ASSERT_TRUE(files::writeAtomically(dir / "top.yaml", "x"));
    ASSERT_TRUE(files::writeAtomically(dir / "sub/inner.plist", "x"));
    ::setenv("FENNOWLARK_RESOURCES_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(Paths::resources(), dir.path());
    EXPECT_EQ(Paths::resource("top", "yaml"), dir / "top.yaml");
    // The caller gives no subfolder: a file that isn't at the top is found by name further down.
    EXPECT_EQ(Paths::resource("inner", "plist"), dir / "sub/inner.plist");
    EXPECT_EQ(Paths::resource("missing", "plist"), "");
    EXPECT_EQ(Paths::resource("../etc/passwd", ""), "");
    ::unsetenv("FENNOWLARK_RESOURCES_DIR");
    // This is the macro set at build time, not the environment variable of the same name, and it
    // serves once that variable is unset.
    EXPECT_EQ(Paths::resources(), FENNOWLARK_RESOURCES_DIR);
}

TEST(SecretStore, KeepsSecretsInAnOwnerOnlyFile) {
    TempDir dir;
    // Library doesn't exist yet, so the first write has to create it.
    std::string path = dir / "Library/secrets.json";
    {
        SecretStore s(path);
        EXPECT_FALSE(s.get("password.anna"));
        // The quote and the backslash both need escaping in JSON; the value is compared again
        // below after a fresh store has read it from disk.
        ASSERT_TRUE(s.set("password.anna", "p\"w\\1"));
        ASSERT_TRUE(s.set("token", "abc"));
        EXPECT_TRUE(s.remove("token"));
        EXPECT_TRUE(s.remove("never-set"));
    }
    // Half-way through the next write, the temp file is already owner-only.
    mode_t midWriteMode = 0;
    // midWriteMode starts at 0, so the check for 0600 also fails if the hook never runs. The hook
    // refers to this local variable and must be cleared before the test returns.
    files::testing::setMidWriteHook([&](const std::string& temp) {
        struct stat t {};
        if (::stat(temp.c_str(), &t) == 0) midWriteMode = t.st_mode & 0777;
    });
    mode_t oldMask = ::umask(0);  // even a permissive umask must not widen it
    {
        SecretStore s(path);
        ASSERT_TRUE(s.set("token", "xyz"));
        ASSERT_TRUE(s.remove("token"));
    }
    ::umask(oldMask);
    files::testing::setMidWriteHook(nullptr);
    EXPECT_EQ(midWriteMode, 0600u);

    SecretStore again(path);
    EXPECT_EQ(again.get("password.anna").value_or(""), "p\"w\\1");
    EXPECT_FALSE(again.get("token"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SecretStore, TightensAWideFileAndKeepsADamagedOneAside) {
    TempDir dir;
    std::string path = dir / "secrets.json";
    ASSERT_TRUE(files::writeAtomically(path, R"({"k":"v"})", nullptr, 0644));
    SecretStore s(path);
    struct stat st {};
    // Checked before the first get, so opening the store is enough to tighten the file.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(s.get("k").value_or(""), "v");

    // The same store has already read a good file; it must notice the new content, move it to
    // .damaged and go on as an empty store that can be written.
    ASSERT_TRUE(files::writeAtomically(path, "{not json", nullptr, 0600));
    EXPECT_FALSE(s.get("k"));
    EXPECT_TRUE(files::exists(path + ".damaged"));
    ASSERT_TRUE(s.set("k", "new"));
    EXPECT_EQ(s.get("k").value_or(""), "new");
}
