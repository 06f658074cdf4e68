#pragma once
// What the YAML reader answers for a style-sheet file: every scalar is text, mappings keep the
// order in which their keys were written (a style's "first key" is the first one written).
#include <string>
#include <utility>
#include <vector>

struct KVStyleNode {
    enum class Kind { Scalar, Sequence, Mapping };

    Kind kind = Kind::Scalar;
    std::string text;                                       // Scalar
    std::vector<KVStyleNode> items;                         // Sequence
    std::vector<std::pair<std::string, KVStyleNode>> entries;  // Mapping, in file order

    static KVStyleNode scalar(std::string t) {
        KVStyleNode n;
        n.text = std::move(t);
        return n;
    }
    static KVStyleNode sequence(std::vector<KVStyleNode> v = {}) {
        KVStyleNode n;
        n.kind = Kind::Sequence;
        n.items = std::move(v);
        return n;
    }
    static KVStyleNode mapping() {
        KVStyleNode n;
        n.kind = Kind::Mapping;
        return n;
    }

    bool isScalar() const { return kind == Kind::Scalar; }
    bool isSequence() const { return kind == Kind::Sequence; }
    bool isMapping() const { return kind == Kind::Mapping; }

    // Mapping access; nullptr when absent or not a mapping.
    const KVStyleNode* find(const std::string& key) const;
    // Writes key: value, replacing an existing key in place (so its position stays).
    void set(const std::string& key, KVStyleNode value);
};
