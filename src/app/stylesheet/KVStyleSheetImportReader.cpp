/*
 * Walks import lines recursively and returns paths so that a file comes after everything it
 * imports. Two sets of identities steer the walk: files already listed give an empty list, and
 * files still open on the recursion path mark a cycle. Both last as long as the object, so a new
 * load needs a new reader.
 */
#include "app/stylesheet/KVStyleSheetImportReader.h"

#include <filesystem>

#include "app/stylesheet/KVStyleSheetTools.h"

namespace {

// One identity per file, whichever name (path or resource name) reached it.
std::string identityOf(const std::string& path) {
    // The error_code form does not throw; on failure the path text itself serves as identity.
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

}  // namespace

std::string KVStyleSheetImportReader::importNameFromLine(const std::string& trimmedLine) {
    static const std::string kImport = "#import ";
    if (trimmedLine.compare(0, kImport.size(), kImport) != 0) return {};
    std::string rest = trimmedLine.substr(kImport.size());
    // A later # starts a comment: "#import base # colours" gives "base".
    auto hash = rest.find('#');
    if (hash != std::string::npos) rest = rest.substr(0, hash);
    return KVStyleSheetTools::trim(rest);
}

std::vector<std::string> KVStyleSheetImportReader::parseImports(const std::string& name) {
    return parse(name, {});
}

std::vector<std::string> KVStyleSheetImportReader::parse(const std::string& name, const std::string& importer) {
    std::string path = KVStyleSheetTools::getFullFilePath(name);
    if (path.empty()) return {};
    std::string id = identityOf(path);
    if (importFilesDict_.count(id)) return {};
    // A file whose list is still being built imports itself through this one: stop here.
    if (inProgress_.count(id)) {
        cycles_.push_back(importer + " imports " + name + ", which imports it back");
        return {};
    }

    std::vector<std::string> lines;
    if (!KVStyleSheetTools::readTrimmedLines(path, lines)) return {};
    // Marked only after a successful read, so an unreadable file leaves no mark behind.
    inProgress_.insert(id);
    std::vector<std::string> list;
    for (const auto& line : lines) {
        std::string imported = importNameFromLine(line);
        if (imported.empty()) continue;
        for (auto& file : parse(imported, name)) {
            importFilesDict_[identityOf(file)] = file;
            list.push_back(std::move(file));
        }
    }
    inProgress_.erase(id);
    // Added after its imports: if a imports b, the list is b, a.
    list.push_back(path);
    return list;
}
