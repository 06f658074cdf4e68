#pragma once
// File names of style sheets: a name is a path when a file exists there, otherwise the name of
// a "yaml" resource in the application's resource folders ("bundle").
#include <string>
#include <vector>

class KVStyleSheetTools {
public:
    // The resolved path, or empty when the name is neither a file nor a resource.
    static std::string getFullFilePath(const std::string& name);

    // The folders searched for resources: the application's resources and its styles folder.
    static std::vector<std::string> bundleDirectories();
    static void setBundleDirectories(std::vector<std::string> dirs);  // tests

    // The import reader's line source: every line, trimmed of white space and line ends.
    // False when the file cannot be read.
    static bool readTrimmedLines(const std::string& path, std::vector<std::string>& lines);

    static std::string trim(const std::string& s);
};
