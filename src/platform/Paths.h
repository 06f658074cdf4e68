#pragma once
// Where the program keeps its files. The data folder comes from, in order: setDataDir (the
// command line), the environment variable FENNOWLARK_DATA_DIR, $XDG_DATA_HOME/fennowlark,
// ~/.local/share/fennowlark. Inside it, the phone's layout: Documents, Library/Caches,
// Library/Preferences, tmp. Folders are created (0700) when first asked for.
// The read-only resources folder is FENNOWLARK_RESOURCES_DIR (environment, else the build's).
#include <string>

namespace platform {

class Paths {
public:
    static void setDataDir(const std::string& dir);  // empty: back to the environment/default
    static std::string dataDir();
    // Makes the data folder ready to hold a rider's location history and secrets: creates it
    // (0700) when missing, and refuses it (false and the reason) when it is no folder, another
    // user owns it, or group or others may write in it (they could read or change the rides).
    // A folder of its own inside that is a link (Documents elsewhere) is refused on the same
    // terms for the folder the link names, whose mode the program never changes.
    static bool prepareDataDir(std::string* error);
    // Why lockDataDir refused the folder: another fennowlark holds it, another program does (or
    // one the system cannot tell), or a file of it cannot serve (a lock file that is no regular
    // file, a ride database where SQLite would take one database for another's journal file).
    enum class LockRefusal { None, AnotherFennowlark, AnotherProgram, Unusable };
    // Holds the data folder for this process alone until it ends (the system lets go when the
    // process dies, however it dies, so a crash still leaves its ride to be resumed): a second
    // program on the folder would take the first one's running ride for one a crash left open.
    // Held are the lock file, the folder, the folders its things lie in and the ride database
    // file itself with its journal files (by their device and inode), so no link of a folder or
    // of the file lets two in; never the folder a link of the file leads into, which other data
    // folders' databases may share (a file made there when missing, so that it is held).
    // A file system that refuses flock is asked for a record lock of the whole file instead
    // (never of the ride database, whose record locks are SQLite's).
    // A ride database named, links followed, as a journal file of a database beside it is refused
    // while that one is in use, and unless it is a database of its own already; and one of whose
    // journal names holds a database (SQLite would take it for its journal and destroy it).
    // False, with the reason, when another program holds it, its lock file is no regular file
    // (a link among them) or its database is refused. Where no lock at all can be taken, true, and
    // dataDirLockFailure() says why. Names in the reason stand as they are (a command name too):
    // printableText where shown.
    // Call once, after prepareDataDir and before anything in the folder is opened.
    static bool lockDataDir(std::string* error, LockRefusal* refusal = nullptr);
    // The ride database as the data folder names it.
    static constexpr const char* kRideDatabase = "Documents/database.sqlite3";
    // Holds the ride database file `path` as lockDataDir does, once it is made after the folder
    // was locked (a new data folder), or made again: a copy of the folder that links the file
    // (cp -al) then finds it held; and its journal files SQLite made as it opened it. Nothing
    // when `path` is not the data folder's ride database, for what is held already, or when no
    // lock was taken on the folder. Any thread.
    static void holdRideDatabase(const std::string& path);
    // Why lockDataDir took no lock on the data folder (the program then runs unguarded, and
    // says so); empty when it holds one or was not asked.
    static std::string dataDirLockFailure();
    // The cause alone, in the system's words (what the sentence above holds in brackets).
    static std::string dataDirLockFailureCause();
    static constexpr const char* kLockFileName = "fennowlark.lock";
    // Tests of file systems without locks: flock, then the record lock, fail with these errors
    // (0: the system's own answer). And the lock let go, so that a test can take it again.
    static void failLocksForTesting(int flockError, int recordLockError);
    static void releaseDataDirLockForTesting();
    static std::string documents();
    static std::string caches();
    static std::string preferences();
    static std::string temp();
    // Empties temp(), as the phone's system does while the program is not running: what a run
    // leaves there (cheering sounds, downloads) is that run's alone. Call it once at start,
    // when the data folder is known and no other program uses it. Links are removed, never
    // followed. False when something could not be removed.
    static bool emptyTemp();
    static std::string resources();
    // resources()/name.type, else the first match in its sub-folders; empty when missing.
    static std::string resource(const std::string& name, const std::string& type);
};

}  // namespace platform
