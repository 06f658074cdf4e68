// The stand-in's asset server: the voice packs of a folder, at the addresses the voice manager
// builds for a full pack and for each update step.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <system_error>

#include "FakeWebService.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// An empty result stands for a missing pack, so the handler can tell it from a pack that has no
// bytes. Version 3 of the voice "anna" is looked for as anna_v3.zip.
std::optional<std::string> readPack(const std::string& folder, const std::string& name, int version) {
    const fs::path path = fs::path(folder) / (name + "_v" + std::to_string(version) + ".zip");
    std::error_code ec;
    // Without the test for an empty folder the path would be relative and the working directory
    // would be searched. The overload with ec reports an error as false instead of throwing.
    if (folder.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) return std::nullopt;
    return bytes;
}

// The highest version of the voice's packs in the folder; 0 when it has none.
int newestPackVersion(const std::string& folder, const std::string& name) {
    // At most four digits are matched, so std::stoi below cannot overflow.
    static const std::regex packName(R"(([A-Za-z0-9]+)_v(\d{1,4})\.zip)");
    int newest = 0;
    std::error_code ec;
    if (folder.empty()) return newest;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::smatch m;
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, m, packName) && m[1] == name) newest = std::max(newest, std::stoi(m[2]));
    }
    return newest;
}

}  // namespace

void FakeWebService::installAssetFiles() {
    // Group 1 is the voice's directory and group 2 the voice in the file name; group 3 is set for
    // a full pack, groups 4 and 5 for an update step.
    static const char* const kPack = R"(/voices/ios[A-Za-z0-9_-]*/([A-Za-z0-9]+)/([A-Za-z0-9]+)_(?:v(\d{1,4})|u(\d{1,4})_(\d{1,4}))\.zip)";
    server_.Get(kPack, [this](const httplib::Request& req, httplib::Response& res) {
        const std::size_t index = requestIndex(req);
        const std::string name = req.matches[1].str();
        std::optional<std::string> pack;
        if (req.matches[2].str() == name) {
            if (req.matches[3].matched) {
                pack = readPack(options_.voicePacksFolder, name, std::stoi(req.matches[3].str()));
            } else if (const int to = std::stoi(req.matches[5].str()); to == std::stoi(req.matches[4].str()) + 1) {
                // Only single steps are answered: u3_4 passes, u3_5 ends in 404. The bytes are
                // those of the newest full pack, so with v6 in the folder u3_4 delivers v6.
                const int newest = newestPackVersion(options_.voicePacksFolder, name);
                if (newest >= to) pack = readPack(options_.voicePacksFolder, name, newest);
            }
        }
        if (!pack) {
            res.status = 404;
            finish(index, 404);
            return;
        }
        res.set_content(std::move(*pack), "application/zip");
        finish(index, 200);
    });
}

}  // namespace testsupport
