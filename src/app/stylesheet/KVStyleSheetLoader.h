#pragma once
// Reads one style-sheet file with libyaml into the first document's tree.
#include <optional>
#include <string>

#include "app/stylesheet/KVStyleNode.h"

class KVStyleSheetLoader {
public:
    struct Result {
        std::optional<KVStyleNode> firstDocument;  // none for an empty or unreadable file
        std::string error;                         // why the file gave nothing, when it failed
    };

    Result loadYamlFile(const std::string& path) const;
    Result loadYamlString(const std::string& text) const;

    // Aliases can multiply a small file into a huge tree; beyond these the file is refused.
    static constexpr std::size_t kMaxNodes = 200000;
    static constexpr int kMaxDepth = 128;
};
