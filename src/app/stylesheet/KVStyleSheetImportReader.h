#pragma once
// Lists the files of one style-sheet load: each file's imports first, depth-first in the order
// of its "#import " lines, every file once, at its first place.
#include <map>
#include <set>
#include <string>
#include <vector>

class KVStyleSheetImportReader {
public:
    // The ordered list of resolved file paths; empty when the name resolves to no file.
    std::vector<std::string> parseImports(const std::string& name);

    // The name an import line names, or empty when the line is no import line.
    static std::string importNameFromLine(const std::string& trimmedLine);

    // Files listed so far in this load (resolved path -> same).
    const std::map<std::string, std::string>& importFilesDict() const { return importFilesDict_; }
    // Import cycles met in this load, as "a imports b, which is still being read".
    const std::vector<std::string>& cycles() const { return cycles_; }

private:
    std::vector<std::string> parse(const std::string& name, const std::string& importer);

    std::map<std::string, std::string> importFilesDict_;
    std::set<std::string> inProgress_;  // files whose imports are still being listed
    std::vector<std::string> cycles_;
};
