/*
 * Turns the name of a sound into a file path below one folder, and lists the words a language's
 * voices record. Paths that were found are remembered for the whole process, so asking again costs
 * a set lookup instead of a look at the disk; misses are not remembered. Clearing the memory also
 * raises a generation number, which tells a lookup still under way that its result may be out of
 * date.
 */
#include "framework/voice/VoiceResources.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/Files.h"
#include "platform/Paths.h"

#ifndef FENNOWLARK_VOICE_RESOURCES_DIR
#define FENNOWLARK_VOICE_RESOURCES_DIR ""
#endif

namespace {

std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}

std::string& folderOverride() {
    static std::string folder;
    return folder;
}

// The files pathForResource found, until the packs change.
struct KnownFiles {
    std::mutex mutex;
    std::unordered_set<std::string> paths;
    // Raised only under the mutex, but atomic so that knownFilesGeneration can read it without
    // locking.
    std::atomic<std::uint64_t> generation{1};
};

KnownFiles& knownFiles() {
    static auto* known = new KnownFiles;  // never released: looked at until exit
    return *known;
}

}  // namespace

void VoiceResources::forgetKnownFiles() {
    KnownFiles& known = knownFiles();
    std::lock_guard lock(known.mutex);
    known.paths.clear();
    known.generation.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t VoiceResources::knownFilesGeneration() {
    return knownFiles().generation.load(std::memory_order_acquire);
}

std::string VoiceResources::folder() {
    {
        std::lock_guard lock(folderMutex());
        // Copied while the lock is held, because setFolder may replace the string from another
        // thread.
        if (!folderOverride().empty()) return folderOverride();
    }
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("FENNOWLARK_VOICE_RESOURCES_DIR"); env && *env) return env;
    return FENNOWLARK_VOICE_RESOURCES_DIR;
}

void VoiceResources::setFolder(std::string folder) {
    {
        std::lock_guard lock(folderMutex());
        folderOverride() = std::move(folder);
    }
    // Called after the folder lock is released, so the two mutexes are never held together.
    forgetKnownFiles();
}

std::string VoiceResources::pathForResource(const std::string& name, const std::string& type,
                                            const std::string& subfolder) {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return {};
    std::string dir = folder();
    if (dir.empty()) return {};
    if (!subfolder.empty()) dir = platform::files::join(dir, subfolder);
    const std::string path = platform::files::join(dir, type.empty() ? name : name + "." + type);
    KnownFiles& known = knownFiles();
    std::uint64_t generation;
    {
        std::lock_guard lock(known.mutex);
        if (known.paths.count(path)) return path;
        // Read under the same lock as the failed lookup. The lock is then dropped, so a slow disk
        // does not hold up other lookups.
        generation = known.generation.load(std::memory_order_relaxed);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};  // looked for again next time
    std::lock_guard lock(known.mutex);
    // If the generation was 4 at the lookup and forgetKnownFiles made it 5 during the stat, the
    // path is returned but not kept, and the next call looks at the disk again.
    if (known.generation.load(std::memory_order_relaxed) == generation) known.paths.insert(path);  // else found before a change
    return path;
}

std::vector<std::string> VoiceResources::wordsOfLanguage(int language) {
    static const char* const kTables[] = {"en", "de", "es", "it", "fr", "ja"};
    if (language < 0 || language >= int(std::size(kTables))) return {};
    const std::string table = platform::Paths::resource(std::string("voicewords/") + kTables[language], "tsv");
    if (table.empty()) return {};
    // Read once a table: the resources do not change while the program runs.
    static std::mutex mutex;
    static auto& read = *new std::map<std::string, std::vector<std::string>>;
    std::lock_guard lock(mutex);
    if (auto it = read.find(table); it != read.end()) return it->second;
    const auto lines = platform::files::readLines(table);
    // A failed read is not stored, so the next call tries the table again.
    if (!lines) return {};
    std::vector<std::string> words;
    for (int n = 0; n <= 99; ++n) words.push_back(std::to_string(n));
    for (const std::string& line : *lines) {
        // On a line without a tab, find gives npos and the whole line is the key.
        const std::string key = line.substr(0, line.find('\t'));
        if (key.empty() || key.front() == '#' || key.find_first_not_of(" \t") == std::string::npos) continue;
        words.push_back(key);
    }
    std::sort(words.begin(), words.end());
    // unique drops only neighbouring equals, hence the sort before it: a table key "7" and the
    // number 7 leave one entry. The order is that of text, so "10" stands before "2".
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return read[table] = std::move(words);
}
