// The data folder's lock on file systems that refuse flock (some network and user-space ones):
// the record lock of the whole file holds the folder instead; where neither can be taken the
// program goes on and says why. And the lock file is written only when it is the program's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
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
    // Whether another opening holds `path` by flock (this process's or another's).
    static bool heldElsewhere(const std::string& path) {
        const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(probe);
        return held;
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
        const char* says;  // for InUse ("": the holder cannot be told, " (process)": this one) and Unlocked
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
            EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": it is in use by " +
                                 (named.empty() ? "another program" : "another fennowlark" + named) +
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

// The process number goes only into a lock file of the program's own: a file of the rider's hard
// linked in its place is locked but never cut or written, and its digits are no process number.
// (A symbolic link in its place is refused: below.)
TEST_F(DataFolderLock, OnlyTheProgramsOwnLockFileGetsTheProcessNumber) {
    const std::string notes = dir / "notes";
    {
        ASSERT_TRUE(files::writeAtomically(notes, "31337 kept"));
        files::remove(lockFile);
        ASSERT_EQ(::link(notes.c_str(), lockFile.c_str()), 0);
        std::string error;
        ASSERT_TRUE(Paths::lockDataDir(&error));
        EXPECT_EQ(files::read(notes), "31337 kept");
        const int probe = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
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
        EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": it is in use by " +
                             (c.named.empty() ? "another program" : "another fennowlark (process " + c.named + ")") +
                             "; one program at a time may use a data folder.");
        ::close(holder);
    }
}

// Another program holding the lock is named by its command name as the system keeps it, bytes and
// all (the console and the window make the whole text printable, once); a name of blanks alone, or
// none, says nothing, and the holder is "another program". The holder: perl, which names itself
// with $0, holding the lock file with flock until the test ends.
TEST_F(DataFolderLock, AnotherProgramIsNamedByItsCommandNameAsItStands) {
    const struct {
        const char* what;
        std::string name;   // the holder's
        std::string named;  // in the refusal, before its process number
    } cases[] = {
        {"odd bytes", "odd\x01\\name\xff", "another program, odd\x01\\name\xff"},
        {"only spaces", "   ", "another program"},
        {"empty", "", "another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(files::writeAtomically(lockFile, ""));
        int said[2];
        ASSERT_EQ(::pipe2(said, O_CLOEXEC), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::dup2(said[1], 2);
            ::execlp("perl", "perl", "-e",
                     "$0 = shift; open(my $f, '<', shift) or die; flock($f, 6) or die; $| = 1; print STDERR \"held\\n\"; "
                     "sleep 600",
                     c.name.c_str(), lockFile.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(said[1]);
        ASSERT_GT(holder, 0);
        struct End {
            pid_t pid;
            int said;
            ~End() {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                ::close(said);
            }
        } end{holder, said[0]};
        pollfd p{said[0], POLLIN, 0};
        char held[8] = {};
        ASSERT_EQ(::poll(&p, 1, 60'000), 1);
        ASSERT_GT(::read(said[0], held, sizeof held - 1), 0);
        ASSERT_STREQ(held, "held\n");

        std::string error;
        Paths::LockRefusal refusal = Paths::LockRefusal::None;
        EXPECT_FALSE(Paths::lockDataDir(&error, &refusal));
        EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": it is in use by " + c.named + " (process " +
                             std::to_string(holder) + "); one program at a time may use a data folder.");
        EXPECT_EQ(refusal, Paths::LockRefusal::AnotherProgram);
    }
}

// A lock file that is no regular file is never used: the folder is refused at once, saying what
// stands there, and nothing is made or held. A FIFO is opened without waiting for a writer (the
// test holds one open here, so that nothing can wait; the program's road is in tests/main). A
// symbolic link is never followed: what it leads to (a device, a file of the rider's, nothing)
// stays as it is.
TEST_F(DataFolderLock, ALockFileThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string notes = dir / "notes", nowhere = dir / "nowhere";
    ASSERT_TRUE(files::writeAtomically(notes, "31337 kept"));
    const struct {
        const char* what;
        const char* kind;
        std::function<int(const char*)> make;
    } cases[] = {
        {"a FIFO", "a FIFO", [](const char* p) { return ::mkfifo(p, 0600); }},
        {"a folder", "a folder", [](const char* p) { return ::mkdir(p, 0700); }},
        {"a socket", "a socket",
         [](const char* p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p);
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             const int made = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             ::close(s);
             return made;
         }},
        {"a link to /dev/zero", "a symbolic link", [](const char* p) { return ::symlink("/dev/zero", p); }},
        {"a link to a file", "a symbolic link", [&notes](const char* p) { return ::symlink(notes.c_str(), p); }},
        {"a link to nothing", "a symbolic link", [&nowhere](const char* p) { return ::symlink(nowhere.c_str(), p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(lockFile.c_str()), 0) << std::strerror(errno);
        const int writer = c.what == std::string("a FIFO") ? ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC) : -1;
        std::string error;
        Paths::LockRefusal refusal = Paths::LockRefusal::None;
        EXPECT_FALSE(Paths::lockDataDir(&error, &refusal));
        EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": its \"fennowlark.lock\" is not a regular file (" +
                             c.kind + "); remove it.");
        EXPECT_EQ(refusal, Paths::LockRefusal::Unusable);
        EXPECT_FALSE(files::exists(data + "/Documents"));
        EXPECT_EQ(files::read(notes), "31337 kept");
        EXPECT_FALSE(files::exists(nowhere));
        const int notesProbe = ::open(notes.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(notesProbe, LOCK_EX | LOCK_NB), 0);  // not held
        ::close(notesProbe);
        const int probe = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);  // not held
        ::close(probe);
        if (writer >= 0) ::close(writer);
        std::filesystem::remove(lockFile);
    }
}

// The ride database file is held by its device and inode, beside the folders, with its journal
// files: a hard link of it in another folder, a link to it or to its log, finds it held. Never the
// folder a link leads into (another data folder's database may lie there): a file not made yet
// there is made, and held, unless another holds that folder for good. With flock alone: a record
// lock of the program's would merge with SQLite's own on that file, so where flock is refused there
// is none.
TEST_F(DataFolderLock, TheRideDatabaseIsHeldWhereverItsNameLeads) {
    const std::string db = data + "/" + Paths::kRideDatabase, elsewhere = dir / "elsewhere";
    const std::string byThis = "in use by another fennowlark (process " + std::to_string(::getpid()) + ")";
    enum Name { Own, HardLink, SymbolicLink };
    enum Other { Nothing, TheFile, TheLog, TheFolder };  // what another opening holds (this process's)
    const struct {
        const char* what;
        Name name;           // of the file in the data folder
        Other other;
        bool made = true;    // the file, before the start (its log is made when `log`)
        bool log = false;
        int flockError = 0;  // flock refused on the file system
        std::string says{};  // the refusal, or "" when the folder is taken
    } cases[] = {
        {"its own file", Own, Nothing},
        {"its own file and its log", Own, Nothing, true, true},
        {"its own file, held", Own, TheFile, true, false, 0, "its \"Documents/database.sqlite3\" is " + byThis},
        {"its log held", Own, TheLog, true, true, 0, "its \"Documents/database.sqlite3-wal\" is " + byThis},
        {"a hard link of a file held elsewhere", HardLink, TheFile, true, false, 0,
         "its \"Documents/database.sqlite3\" is " + byThis},
        {"a link to a file held elsewhere", SymbolicLink, TheFile, true, false, 0,
         "its \"Documents/database.sqlite3\" (\"" + elsewhere + "/database.sqlite3\") is " + byThis},
        {"a link to a file whose log is held", SymbolicLink, TheLog, true, true, 0,
         "its \"Documents/database.sqlite3-wal\" (\"" + elsewhere + "/database.sqlite3-wal\") is " + byThis},
        {"a link into a folder another holds", SymbolicLink, TheFolder},
        {"a link to a file not made yet", SymbolicLink, Nothing, false},
        {"a link to a file not made yet, whose log is held", SymbolicLink, TheLog, false, true, 0,
         "its \"Documents/database.sqlite3-wal\" (\"" + elsewhere + "/database.sqlite3-wal\") is " + byThis},
        // Its Documents, as another data folder's: the file to be made there is that one's.
        {"a link to a file not made yet, in a folder another holds", SymbolicLink, TheFolder, false, false, 0,
         "its \"Documents/database.sqlite3\" (\"" + elsewhere + "/database.sqlite3\") is " + byThis},
        {"flock refused", Own, Nothing, true, false, ENOLCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data + "/Documents");
        std::filesystem::remove_all(data + "/Library");
        std::filesystem::remove_all(elsewhere);
        ASSERT_TRUE(files::createDirectories(data + "/Documents", 0700));
        ASSERT_TRUE(files::createDirectories(elsewhere, 0700));
        const std::string file = c.name == Own ? db : elsewhere + "/database.sqlite3";
        if (c.made) ASSERT_TRUE(files::writeAtomically(file, "rides"));
        if (c.log) ASSERT_TRUE(files::writeAtomically(file + "-wal", "log"));
        if (c.name == HardLink) ASSERT_EQ(::link(file.c_str(), db.c_str()), 0);
        if (c.name == SymbolicLink) ASSERT_EQ(::symlink(file.c_str(), db.c_str()), 0);
        const std::string otherHolds = c.other == TheFile ? file : c.other == TheLog ? file + "-wal" : elsewhere;
        const int other = c.other == Nothing ? -1 : ::open(otherHolds.c_str(), O_RDONLY | O_CLOEXEC);
        if (c.other != Nothing) ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

        Paths::failLocksForTesting(c.flockError, 0);
        std::string error;
        Paths::LockRefusal refusal = Paths::LockRefusal::None;
        EXPECT_EQ(Paths::lockDataDir(&error, &refusal), c.says.empty());
        if (!c.says.empty()) {
            EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": " + c.says +
                                 "; one program at a time may use a data folder.");
            EXPECT_EQ(refusal, Paths::LockRefusal::AnotherFennowlark);  // this very program holds it
            EXPECT_FALSE(files::exists(data + "/Library"));             // made to be held, taken away
            EXPECT_EQ(files::exists(file), c.made);                     // made to be held, taken away
        } else {
            // Held by flock where flock works, the log too; never by a record lock.
            const int probe = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(probe, 0);
            EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB) == 0, c.flockError != 0);
            struct flock found {};
            found.l_type = F_RDLCK;
            found.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(probe, F_OFD_GETLK, &found), 0);
            EXPECT_EQ(found.l_type, F_UNLCK);
            ::close(probe);
            if (c.log) EXPECT_TRUE(heldElsewhere(file + "-wal"));
            if (c.other != TheFolder) EXPECT_FALSE(heldElsewhere(elsewhere));  // nor the folder a link leads into
        }
        if (other >= 0) ::close(other);
        Paths::releaseDataDirLockForTesting();
        Paths::failLocksForTesting(0, 0);
    }
}

// A new data folder has no ride database when it is locked: the file is held once the database
// makes it (or makes it again in place of one set aside), with the journal files SQLite made as it
// opened it, and only the data folder's.
TEST_F(DataFolderLock, ARideDatabaseMadeAfterTheStartIsHeldFromThen) {
    const std::string db = data + "/" + Paths::kRideDatabase, another = dir / "database.sqlite3";
    std::string error;
    ASSERT_TRUE(Paths::lockDataDir(&error)) << error;
    ASSERT_FALSE(files::exists(db));
    for (const char* made : {"made", "made again"}) {
        SCOPED_TRACE(made);
        for (const char* file : {"", "-wal", "-shm"}) {
            std::filesystem::remove(db + file);
            ASSERT_TRUE(files::writeAtomically(db + file, "rides"));
        }
        ASSERT_TRUE(files::writeAtomically(another, "rides"));
        EXPECT_FALSE(heldElsewhere(db));
        Paths::holdRideDatabase(another);
        Paths::holdRideDatabase(db);
        Paths::holdRideDatabase(db);  // once
        EXPECT_TRUE(heldElsewhere(db));
        EXPECT_TRUE(heldElsewhere(db + "-wal"));
        EXPECT_TRUE(heldElsewhere(db + "-shm"));
        EXPECT_FALSE(heldElsewhere(another));
    }
    // Without a lock on the data folder (a test, a file system without locks): nothing.
    Paths::releaseDataDirLockForTesting();
    std::filesystem::remove(db);
    ASSERT_TRUE(files::writeAtomically(db, "rides"));
    Paths::holdRideDatabase(db);
    EXPECT_FALSE(heldElsewhere(db));
}

// A database and a journal name of another are never used together: SQLite opening the one takes
// the other for its journal file, and deletes it (-journal) or writes over it (-wal, -shm). A ride
// database named, links followed, as a journal file of a database beside it is refused while that
// one is held, and whenever it is no database of its own (not made yet: nothing is made there; the
// other's log indeed); one that is a database serves while the other is not in use. A ride database
// one of whose journal names holds a database is refused, held or not, also before it is made.
// Nothing of either file changes.
TEST_F(DataFolderLock, ADatabaseIsNeverUsedBesideAnotherNamedAsItsJournalFile) {
    const std::string db = data + "/" + Paths::kRideDatabase, elsewhere = dir / "elsewhere";
    const std::string byThis = "in use by another fennowlark (process " + std::to_string(::getpid()) + ")";
    const std::string rides("SQLite format 3\0rides", 21);
    enum Name { TheJournalName, TheDatabase, ItsOwnNotMade };  // of the data folder's ride database
    enum Content { Nothing, ADatabase, ALog };                 // of a file there
    enum Holder { Nobody, TheDatabaseFile, TheJournalFile };   // another opening (this process's)
    enum Outcome { Taken, InUse, NamedAsAJournal, HoldsADatabase };
    const struct {
        const char* what;
        Name name;
        Content database, journal;  // the database and the file under a journal name of it
        Holder holder;
        Outcome outcome;
    } cases[] = {
        {"the journal name of a database in use, not made", TheJournalName, ADatabase, Nothing, TheDatabaseFile, InUse},
        {"the journal name of a database in use, a database", TheJournalName, ADatabase, ADatabase, TheDatabaseFile, InUse},
        {"the journal name of a database, not made", TheJournalName, ADatabase, Nothing, Nobody, NamedAsAJournal},
        {"the journal name of a database, its log", TheJournalName, ADatabase, ALog, Nobody, NamedAsAJournal},
        {"the journal name of a database, a database", TheJournalName, ADatabase, ADatabase, Nobody, Taken},
        {"a journal name with no database beside it", TheJournalName, Nothing, Nothing, Nobody, Taken},
        {"its journal name holds a database in use", TheDatabase, ADatabase, ADatabase, TheJournalFile, InUse},
        {"its journal name holds a database", TheDatabase, ADatabase, ADatabase, Nobody, HoldsADatabase},
        {"its journal name holds its log", TheDatabase, ADatabase, ALog, Nobody, Taken},
        {"not made, its journal name holds a database", ItsOwnNotMade, Nothing, ADatabase, Nobody, HoldsADatabase},
        {"not made, its journal name holds a database in use", ItsOwnNotMade, Nothing, ADatabase, TheJournalFile, InUse},
    };
    auto contentOf = [](const std::string& path) {
        return files::exists(path) ? "[" + files::read(path).value_or("?") + "]" : "none";
    };
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(suffix) + ": " + c.what);
            std::filesystem::remove_all(data + "/Documents");
            std::filesystem::remove_all(data + "/Library");
            std::filesystem::remove_all(elsewhere);
            ASSERT_TRUE(files::createDirectories(data + "/Documents", 0700));
            ASSERT_TRUE(files::createDirectories(elsewhere, 0700));
            const std::string database = c.name == ItsOwnNotMade ? db : elsewhere + "/other.sqlite3",
                              journal = database + suffix;
            for (const auto& [file, content] : {std::pair(database, c.database), std::pair(journal, c.journal)})
                if (content != Nothing) ASSERT_TRUE(files::writeAtomically(file, content == ADatabase ? rides : "log"));
            if (c.name != ItsOwnNotMade)
                ASSERT_EQ(::symlink((c.name == TheJournalName ? journal : database).c_str(), db.c_str()), 0);
            const std::string before = contentOf(database) + contentOf(journal);
            const std::string held = c.holder == TheDatabaseFile ? database : journal;
            const int other = c.holder == Nobody ? -1 : ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
            if (c.holder != Nobody) ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

            std::string error;
            Paths::LockRefusal refusal = Paths::LockRefusal::None;
            EXPECT_EQ(Paths::lockDataDir(&error, &refusal), c.outcome == Taken) << error;
            const std::string itsJournal = "its \"Documents/database.sqlite3" + std::string(suffix) + "\"" +
                                           (c.name == ItsOwnNotMade ? "" : " (\"" + journal + "\")");
            const std::string namedAs = "its \"Documents/database.sqlite3\" (\"" + journal +
                                        "\") has the name of a journal file of \"" + database + "\"";
            std::string says;
            if (c.outcome == InUse)
                says = (c.name == TheJournalName ? namedAs + ", which is " : itsJournal + " is ") + byThis +
                       "; one program at a time may use a data folder.";
            if (c.outcome == NamedAsAJournal)
                says = namedAs + ": SQLite would take a database there for that one's journal file and destroy it; give it "
                                 "another name.";
            if (c.outcome == HoldsADatabase)
                says = itsJournal + " is another database, which SQLite would take for this one's journal file and destroy; "
                                    "give it another name.";
            if (c.outcome != Taken) {
                EXPECT_EQ(error, "cannot use the data folder \"" + data + "\": " + says);
                EXPECT_EQ(refusal, c.outcome == InUse ? Paths::LockRefusal::AnotherFennowlark : Paths::LockRefusal::Unusable);
                EXPECT_FALSE(files::exists(data + "/Library"));  // made to be held, taken away
                EXPECT_EQ(contentOf(database) + contentOf(journal), before);
            } else {
                // The data folder's database held where its name leads (made there when missing),
                // never the database beside it.
                EXPECT_TRUE(heldElsewhere(c.name == TheJournalName ? journal : database));
                if (c.name == TheJournalName && c.database != Nothing) EXPECT_FALSE(heldElsewhere(database));
                if (c.name == TheDatabase) EXPECT_TRUE(heldElsewhere(journal));
            }
            if (other >= 0) ::close(other);
            Paths::releaseDataDirLockForTesting();
        }
    }
}
