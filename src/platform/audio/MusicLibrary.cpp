/*
 * Finds the sound files and playlists under one folder and answers lookups by id or path. Each
 * query first calls scan, which walks the folder once and fills the sorted lists and both maps;
 * reload empties them, so the next query walks again. Playlists are parsed anew on each call, and
 * their entries become tracks through itemAtPath. An item reads its tags separately, when one of
 * them is first asked for.
 */
#include "platform/audio/MusicLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/audio/AudioSource.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string lowerAscii(std::string s) {
    // std::tolower is undefined for negative values, which the bytes of a non-ASCII name may be as
    // plain char, hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string homeFolder() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/";
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "%20" and friends of a file URL; a broken escape stays as it is.
std::string fileUrlDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must be there: "%20" gives 2 * 16 + 0 = 32, a space, while in "a%2" the
        // percent sign is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexDigitValue(s[i + 1]), lo = hexDigitValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

// ---- MediaItem ----

MediaItem::MediaItem(std::uint64_t persistentID, std::string path, std::string relativePath)
    : id_(persistentID), path_(std::move(path)), relative_(std::move(relativePath)) {}

void MediaItem::load() const {
    if (loaded_) return;
    // Set before reading, so a file that cannot be read is tried once and not again on every
    // getter call.
    loaded_ = true;
    if (auto info = readAudioFileInfo(path_)) {
        title_ = info->title;
        artist_ = info->artist;
        album_ = info->album;
        duration_ = info->duration;
    }
    if (title_.empty()) title_ = fs::path(path_).stem().string();
}

const std::string& MediaItem::title() const {
    load();
    return title_;
}
const std::string& MediaItem::artist() const {
    load();
    return artist_;
}
const std::string& MediaItem::albumTitle() const {
    load();
    return album_;
}
double MediaItem::playbackDuration() const {
    load();
    return duration_;
}

// ---- MusicLibrary ----

MusicLibrary& MusicLibrary::shared() {
    // Never deleted, so references to it stay good even while other static objects are destroyed
    // at exit.
    static MusicLibrary* library = new MusicLibrary;
    return *library;
}

MusicLibrary::MusicLibrary() : folder_(defaultFolder()) {}

std::string MusicLibrary::defaultFolder() {
    // A non-empty environment variable wins over the user-dirs.dirs file.
    if (const char* env = std::getenv("XDG_MUSIC_DIR"); env && *env) return env;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path dirs = fs::path(config && *config ? config : homeFolder() + "/.config") / "user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    const std::string key = "XDG_MUSIC_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With HOME=/home/rider, "$HOME/Music" loses its first 5 characters and becomes
        // "/home/rider/Music".
        if (value.rfind("$HOME", 0) == 0) value = homeFolder() + value.substr(5);
        // A value that is not absolute is passed over and the search goes on; the first absolute
        // one wins.
        if (!value.empty() && value.front() == '/') return value;
    }
    return homeFolder() + "/Music";
}

std::uint64_t MusicLibrary::persistentIDForRelativePath(const std::string& relativePath) {
    // FNV-1a, 64 bits: stable across runs and machines.
    std::uint64_t h = 14695981039346656037ull;
    // Bytes are taken as unsigned: a sign-extended char would change the upper bits of the hash,
    // and so the ids of non-ASCII paths, between platforms. The multiplication wraps modulo 2^64
    // as intended.
    for (unsigned char c : relativePath) {
        h ^= c;
        h *= 1099511628211ull;
    }
    if (h == 0 || h == ~std::uint64_t(0)) h = 1;  // 0 means "no track", all bits "none yet"
    return h;
}

bool MusicLibrary::isSoundFile(const std::string& path) {
    static const char* const kExtensions[] = {".mp3", ".wav", ".flac", ".ogg", ".oga", ".opus",
                                              ".aif", ".aiff", ".au", ".caf", ".w64"};
    const std::string ext = lowerAscii(fs::path(path).extension().string());
    return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

void MusicLibrary::setFolder(const std::string& folder) {
    folder_ = folder.empty() ? defaultFolder() : folder;
    reload();
}

void MusicLibrary::reload() {
    scanned_ = false;
    // Items a caller still holds stay alive through their shared pointers, but the vector that
    // items() returned by reference is emptied here.
    items_.clear();
    playlistFiles_.clear();
    byID_.clear();
    byPath_.clear();
}

void MusicLibrary::scan() {
    if (scanned_) return;
    // Set even if the folder turns out to be missing: the library then stays empty until reload or
    // setFolder.
    scanned_ = true;
    std::error_code ec;
    // Links in the root are resolved, so the absolute paths stored below start with the real
    // folder; the canonical lookup in itemAtPath depends on this.
    const fs::path root = fs::weakly_canonical(folder_, ec);
    if (ec || !fs::is_directory(root, ec)) return;
    std::vector<std::pair<std::string, std::string>> found;  // relative, absolute
    // Linked directories are not followed. An error while advancing ends the walk, and what was
    // found until then is kept.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path& p = it->path();
        if (lowerAscii(p.extension().string()) == ".m3u" || lowerAscii(p.extension().string()) == ".m3u8") {
            playlistFiles_.push_back(p.string());
        } else if (isSoundFile(p.string())) {
            // For root /m and file /m/a/b.mp3 the pair is "a/b.mp3" and "/m/a/b.mp3"; the first
            // part alone decides the id, so moving the whole folder keeps the ids.
            found.emplace_back(p.lexically_relative(root).generic_string(), p.lexically_normal().string());
        }
    }
    // Directory order is unspecified. Sorting before the maps are filled gives items() its order
    // and makes the same track win each time two ids collide.
    std::sort(found.begin(), found.end());
    std::sort(playlistFiles_.begin(), playlistFiles_.end());
    for (auto& [relative, absolute] : found) {
        auto item = std::make_shared<const MediaItem>(persistentIDForRelativePath(relative), absolute, relative);
        // Two paths with one id (vanishingly rare): the first keeps it.
        if (!byID_.emplace(item->persistentID(), item).second) continue;
        byPath_.emplace(absolute, item);
        items_.push_back(std::move(item));
    }
}

const std::vector<MediaItemRef>& MusicLibrary::items() {
    scan();
    return items_;
}

MediaItemRef MusicLibrary::itemWithPersistentID(std::uint64_t id) {
    scan();
    auto it = byID_.find(id);
    return it == byID_.end() ? nullptr : it->second;
}

MediaItemRef MusicLibrary::itemAtPath(const std::string& path) {
    scan();
    // The keys are lexically normal, so this lookup succeeds for ordinary paths without touching
    // the disk.
    auto it = byPath_.find(fs::path(path).lexically_normal().string());
    if (it != byPath_.end()) return it->second;
    // Through links to the same file (a playlist written with another spelling of the folder).
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) return nullptr;
    it = byPath_.find(canonical.string());
    return it == byPath_.end() ? nullptr : it->second;
}

std::vector<std::string> MusicLibrary::parseM3u(const std::string& text, const std::string& baseFolder) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a byte-order mark
        first = false;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (line.front() == '#') continue;
        std::string entry = line;
        if (lowerAscii(entry.substr(0, 7)) == "file://") {
            entry = fileUrlDecoded(entry.substr(7));
            // file://host/path: only local files are ours.
            if (entry.empty() || entry.front() != '/') {
                const auto slash = entry.find('/');
                if (slash == std::string::npos || lowerAscii(entry.substr(0, slash)) != "localhost") continue;
                entry = entry.substr(slash);
            }
        } else if (entry.find("://") != std::string::npos) {
            continue;  // streams on the network are not the library's
        }
        std::replace(entry.begin(), entry.end(), '\\', '/');  // lists written on other systems
        fs::path p(entry);
        // With base folder /m/lists, "..\a\b.mp3" has become "../a/b.mp3" and ends as
        // "/m/a/b.mp3". This works on the text alone, so the file need not exist.
        if (p.is_relative()) p = fs::path(baseFolder) / p;
        out.push_back(p.lexically_normal().string());
    }
    return out;
}

std::vector<std::shared_ptr<MediaPlaylist>> MusicLibrary::playlists() {
    scan();
    std::vector<std::shared_ptr<MediaPlaylist>> out;
    for (const auto& file : playlistFiles_) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        auto list = std::make_shared<MediaPlaylist>();
        list->path = file;
        list->name = fs::path(file).stem().string();
        // The list's order is kept, and a track listed twice appears twice.
        for (const auto& entry : parseM3u(text.str(), fs::path(file).parent_path().string()))
            if (auto item = itemAtPath(entry)) list->items.push_back(std::move(item));
        out.push_back(std::move(list));
    }
    // Stable, so lists whose names differ only in case, such as "Run" and "run", keep the path
    // order of playlistFiles_.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return lowerAscii(a->name) < lowerAscii(b->name); });
    return out;
}

}  // namespace platform
