// The data folder's lock on file systems that refuse flock (some network and user-space ones):
// the record lock of the whole file holds the folder instead; where neither can be taken the
// program goes on and says why. And the lock file is written only when it is the program's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "support/ReadOnlyPlace.h"
#include "support/CannotRunHere.h"

using namespace platform;

namespace {

class DataFolderLock : public ::testing::Test {
protected:
    void SetUp() override {
        Paths::setDataDir(data);
        std::string error;
        ASSERT_TRUE(Paths::prepareDataDir(&error)) << error;
    }
    void TearDown() override {
        Paths::releaseDataDirLockForTesting();
        Paths::failLocksForTesting(0, 0);
        Paths::setDataDir("");
    }
    // Whether an opening of its own, as a second program's, can take the record lock.
    static int recordLockOf(int fd, short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
    }
    TempDir dir;
    std::string data = dir / "data";
    std::string lockFile = data + "/" + Paths::kLockFileName;
};

}  // namespace

TEST_F(DataFolderLock, FlockRefusedTakesTheRecordLockOrSaysNoneCanBeTaken) {
    enum Holder { Nobody, ItsFlock, ItsWriteLock, ItsReadLock };
    enum Outcome { Held, InUse, Unlocked };
    const struct {
        const char* what;
        int flockError, recordError;
        bool readOnlyFile;  // a lock file that can be opened for reading only
        Holder other;
        Outcome outcome;
        const char* says;  // for InUse ("" names no process, " (process)" this one) and Unlocked
    } cases[] = {
        {"flock works, another holds it", 0, 0, false, ItsFlock, InUse, " (process)"},
        {"flock refused, the record lock taken", ENOLCK, 0, false, Nobody, Held, ""},
        {"flock unknown, another holds the record lock", ENOSYS, 0, false, ItsWriteLock, InUse, " (process)"},
        {"flock invalid, another reads it", EINVAL, 0, false, ItsReadLock, InUse, " (process)"},
        // Nobody holds it: the number in the file is no holder.
        {"the record lock answers in use", ENOLCK, EACCES, false, Nobody, InUse, ""},
        {"neither lock", ENOLCK, ENOLCK, false, Nobody, Unlocked, "its file system refuses locks: No locks available"},
        {"neither lock, two reasons", EINVAL, ENOLCK, false, Nobody, Unlocked,
         "its file system refuses locks: Invalid argument, No locks available"},
        {"a read-only lock file, no one else", ENOLCK, 0, true, Nobody, Held, ""},
        {"a read-only lock file another reads", ENOLCK, 0, true, ItsReadLock, InUse, " (process)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files::remove(lockFile);
        // Another program's opening of the lock file (this process's), with its process number in it.
        const std::string holder = std::to_string(::getpid());
        ASSERT_TRUE(files::writeAtomically(lockFile, holder + "\n"));
        std::unique_ptr<testsupport::ReadOnlyPlace> readOnly;
        if (c.readOnlyFile) {
            readOnly = std::make_unique<testsupport::ReadOnlyPlace>(lockFile);
            if (!readOnly->made()) {
                testsupport::caseCannotRunHere(std::string(c.what) + ": " + readOnly->why());
                continue;
            }
            ASSERT_LT(::open(lockFile.c_str(), O_RDWR | O_CLOEXEC), 0);
        }
        const int other = ::open(lockFile.c_str(), (c.readOnlyFile ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        ASSERT_GE(other, 0);
        if (c.other == ItsFlock) ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        if (c.other == ItsWriteLock) ASSERT_EQ(recordLockOf(other, F_WRLCK), 0);
        if (c.other == ItsReadLock) ASSERT_EQ(recordLockOf(other, F_RDLCK), 0);

        Paths::failLocksForTesting(c.flockError, c.recordError);
        std::string error;
        const bool taken = Paths::lockDataDir(&error);
        EXPECT_EQ(taken, c.outcome != InUse);
        const std::string named = c.says == std::string(" (process)") ? " (process " + holder + ")" : c.says;
        if (c.outcome == InUse)
            EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": it is in use by another fennowlark" + named +
                                 "; one program at a time may use a data folder.");
        if (c.outcome == Unlocked)
            EXPECT_EQ(Paths::dataDirLockFailure(),
                      "no lock can be taken on the data folder \"" + data + "\" (" + c.says +
                          "): nothing keeps a second fennowlark from using it at the same time, so run only one on it");
        else
            EXPECT_EQ(Paths::dataDirLockFailure(), "");
        // What a second program finds: the program's record lock (a read lock where the file
        // can only be read), or none.
        struct flock found {};
        found.l_type = F_WRLCK;
        found.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(other, F_OFD_GETLK, &found), 0);
        if (c.outcome == Held) {
            EXPECT_EQ(found.l_type, c.readOnlyFile ? F_RDLCK : F_WRLCK);
            EXPECT_EQ(files::read(lockFile), holder + "\n");
        }
        if (c.outcome == Unlocked) EXPECT_EQ(found.l_type, F_UNLCK);
        ::close(other);
        Paths::releaseDataDirLockForTesting();
    }
}

// The process number goes only into a lock file of the program's own: a file of the rider's
// linked in its place is locked but never cut or written, and its digits are no process number.
TEST_F(DataFolderLock, OnlyTheProgramsOwnLockFileGetsTheProcessNumber) {
    const std::string notes = dir / "notes";
    const struct {
        const char* what;
        int (*place)(const char* notes, const char* lockFile);
        bool folderLocked;  // a link is not opened: the folder itself is locked
    } cases[] = {
        {"a hard link", [](const char* n, const char* l) { return ::link(n, l); }, false},
        {"a symbolic link", [](const char* n, const char* l) { return ::symlink(n, l); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(files::writeAtomically(notes, "31337 kept"));
        files::remove(lockFile);
        ASSERT_EQ(c.place(notes.c_str(), lockFile.c_str()), 0);
        std::string error;
        ASSERT_TRUE(Paths::lockDataDir(&error));
        EXPECT_EQ(files::read(notes), "31337 kept");
        const int probe = ::open((c.folderLocked ? data : lockFile).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);  // held
        Paths::releaseDataDirLockForTesting();
        // Another holds it (this process): the refusal names the holder the system lists, and
        // reads no process number from the notes.
        ASSERT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(Paths::lockDataDir(&error));
        EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": it is in use by another fennowlark (process " +
                             std::to_string(::getpid()) + "); one program at a time may use a data folder.");
        EXPECT_EQ(files::read(notes), "31337 kept");
        ::close(probe);
    }
    // The program's own file, as a new one.
    files::remove(lockFile);
    std::string error;
    ASSERT_TRUE(Paths::lockDataDir(&error));
    EXPECT_EQ(files::read(lockFile), std::to_string(::getpid()) + "\n");
}

// The number in the lock file may be left by a program that has ended, or belong to a process
// that holds nothing: a refusal names a process only while it holds the lock. A flock's holder
// the system lists by itself; a record lock's only through the holder's own files.
TEST_F(DataFolderLock, TheRefusalNamesAProcessOnlyWhileItHoldsTheLock) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string self = std::to_string(::getpid());
    const struct {
        const char* what;
        bool flock;           // the holder's lock: flock, else a record lock of the whole file
        std::string written;  // the number in the lock file
        std::string named;    // in the refusal
    } cases[] = {
        {"flock, an ended program's number", true, std::to_string(ended), self},
        {"flock, a process that holds nothing", true, std::to_string(::getppid()), self},
        {"flock, the holder's number", true, self, self},
        {"record lock, an ended program's number", false, std::to_string(ended), ""},
        {"record lock, a process that holds nothing", false, std::to_string(::getppid()), ""},
        {"record lock, the holder's number", false, self, self},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(files::writeAtomically(lockFile, c.written + "\n"));
        const int holder = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(c.flock ? ::flock(holder, LOCK_EX | LOCK_NB) : recordLockOf(holder, F_WRLCK), 0);
        Paths::failLocksForTesting(c.flock ? 0 : ENOLCK, 0);
        std::string error;
        EXPECT_FALSE(Paths::lockDataDir(&error));
        EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": it is in use by another fennowlark" +
                             (c.named.empty() ? "" : " (process " + c.named + ")") +
                             "; one program at a time may use a data folder.");
        ::close(holder);
    }
}
