/*
 * Reads and writes mapping entries by a linear scan, which lets them stay in file order.
 */
#include "app/stylesheet/KVStyleNode.h"

// The result points into entries, so a later set that appends a key can invalidate it.
const KVStyleNode* KVStyleNode::find(const std::string& key) const {
    if (!isMapping()) return nullptr;
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

// The node's kind is left as it is, so call this on a mapping; on another kind find would still
// answer nullptr.
void KVStyleNode::set(const std::string& key, KVStyleNode value) {
    for (auto& [k, v] : entries) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries.emplace_back(key, std::move(value));
}
