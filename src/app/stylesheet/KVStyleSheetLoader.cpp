/*
 * Turns YAML text into a KVStyleNode tree by pulling libyaml events one at a time. loadYamlFile
 * reads the bytes and hands them to loadYamlString, which owns the parser and lets a TreeBuilder
 * run over it. Inside the builder, run handles the stream and its documents, while buildFrom and
 * next call each other to descend through lists and mappings. The anchor table and the node total
 * are shared by the whole descent, and the first error ends it.
 */
#include "app/stylesheet/KVStyleSheetLoader.h"

#include <yaml.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// Builds nodes from the parser's events; tracks anchors so aliases copy what they name.
class TreeBuilder {
public:
    explicit TreeBuilder(yaml_parser_t* parser) : parser_(parser) {}

    // Parses the whole stream (so a fault anywhere is reported) and keeps the first document.
    bool run(std::optional<KVStyleNode>& first, std::string& error) {
        // Stays false from the second document on: later ones are still built in full, so their
        // faults and sizes count, but the tree is dropped.
        bool inFirst = false;
        int documents = 0;
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(parser_, &event)) {
                error = parserError();
                return false;
            }
            // A parsed event owns memory inside libyaml, and the guard frees it on each way out.
            // It is made only after a successful parse, when there is an event to free.
            std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> guard(&event, yaml_event_delete);
            switch (event.type) {
                case YAML_STREAM_END_EVENT:
                    return true;
                case YAML_DOCUMENT_START_EVENT:
                    inFirst = (documents++ == 0);
                    // Anchors are valid within one document, so an alias cannot reach back into an
                    // earlier one.
                    anchors_.clear();
                    break;
                case YAML_DOCUMENT_END_EVENT:
                    break;
                case YAML_SCALAR_EVENT:
                case YAML_SEQUENCE_START_EVENT:
                case YAML_MAPPING_START_EVENT:
                case YAML_ALIAS_EVENT: {
                    KVStyleNode root;
                    if (!buildFrom(event, root, 0, error)) return false;
                    if (inFirst) first = std::move(root);
                    break;
                }
                default:
                    break;
            }
        }
    }

private:
    std::string parserError() const {
        std::ostringstream os;
        os << (parser_->problem ? parser_->problem : "unreadable YAML");
        os << " at line " << parser_->problem_mark.line + 1 << ", column "
           << parser_->problem_mark.column + 1;
        if (parser_->context) os << " (" << parser_->context << ")";
        return os.str();
    }

    // Adds to a total that is not reset between documents. A total of exactly kMaxNodes still
    // passes; one more fails.
    bool count(std::size_t n, std::string& error) {
        nodes_ += n;
        if (nodes_ > KVStyleSheetLoader::kMaxNodes) {
            error = "style sheet too large (more than " +
                    std::to_string(KVStyleSheetLoader::kMaxNodes) + " values, aliases included)";
            return false;
        }
        return true;
    }

    // Counts the node itself and everything below it, without mapping keys: a list of two scalars
    // gives 3, and a mapping with one scalar value gives 2.
    static std::size_t sizeOf(const KVStyleNode& n) {
        std::size_t s = 1;
        for (const auto& i : n.items) s += sizeOf(i);
        for (const auto& [k, v] : n.entries) s += sizeOf(v);
        return s;
    }

    // Stores a copy, so later changes to the node do not reach its aliases. Using an anchor name
    // again replaces the earlier node.
    void remember(const yaml_char_t* anchor, const KVStyleNode& node) {
        if (anchor) anchors_[reinterpret_cast<const char*>(anchor)] = node;
    }

    // Reads one child. An end event also returns true, but with ended set and out untouched, so
    // callers must test ended before using out.
    bool next(KVStyleNode& out, int depth, std::string& error, bool& ended) {
        yaml_event_t event;
        if (!yaml_parser_parse(parser_, &event)) {
            error = parserError();
            return false;
        }
        std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> guard(&event, yaml_event_delete);
        if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) {
            ended = true;
            return true;
        }
        ended = false;
        return buildFrom(event, out, depth, error);
    }

    bool buildFrom(const yaml_event_t& event, KVStyleNode& out, int depth, std::string& error) {
        // The root is depth 0 and each list or mapping adds one, so depth 128 is accepted and 129
        // refused. This bounds the recursion between buildFrom and next.
        if (depth > KVStyleSheetLoader::kMaxDepth) {
            error = "style sheet nested deeper than " + std::to_string(KVStyleSheetLoader::kMaxDepth) +
                    " levels at line " + std::to_string(event.start_mark.line + 1);
            return false;
        }
        switch (event.type) {
            case YAML_SCALAR_EVENT: {
                if (!count(1, error)) return false;
                // Built with the explicit length, so a zero byte inside the scalar does not cut
                // the text short.
                out = KVStyleNode::scalar(std::string(
                    reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length));
                remember(event.data.scalar.anchor, out);
                return true;
            }
            case YAML_ALIAS_EVENT: {
                auto it = anchors_.find(reinterpret_cast<const char*>(event.data.alias.anchor));
                if (it == anchors_.end()) {
                    error = "unknown alias at line " + std::to_string(event.start_mark.line + 1);
                    return false;
                }
                // Charged before the copy is made, so an oversized expansion is refused without
                // allocating it. An anchored list of three scalars has size 4, so ten aliases to
                // it add 40.
                if (!count(sizeOf(it->second), error)) return false;
                out = it->second;
                return true;
            }
            case YAML_SEQUENCE_START_EVENT: {
                if (!count(1, error)) return false;
                std::string anchor = event.data.sequence_start.anchor
                                         ? reinterpret_cast<const char*>(event.data.sequence_start.anchor)
                                         : "";
                out = KVStyleNode::sequence();
                for (;;) {
                    KVStyleNode item;
                    bool ended = false;
                    if (!next(item, depth + 1, error, ended)) return false;
                    if (ended) break;
                    out.items.push_back(std::move(item));
                }
                // Recorded only once the list is complete. An alias to the list from inside itself
                // therefore finds no such anchor, or an earlier node of that name, and no endless
                // structure can arise.
                if (!anchor.empty()) anchors_[anchor] = out;
                return true;
            }
            case YAML_MAPPING_START_EVENT: {
                if (!count(1, error)) return false;
                std::string anchor = event.data.mapping_start.anchor
                                         ? reinterpret_cast<const char*>(event.data.mapping_start.anchor)
                                         : "";
                out = KVStyleNode::mapping();
                for (;;) {
                    KVStyleNode key;
                    bool ended = false;
                    if (!next(key, depth + 1, error, ended)) return false;
                    if (ended) break;
                    KVStyleNode value;
                    // Keys and values arrive as alternating events, so a value is read even when
                    // its key will be left out; skipping it would turn the value into the next
                    // key.
                    if (!next(value, depth + 1, error, ended)) return false;
                    if (ended) {
                        error = "mapping ends without a value";
                        return false;
                    }
                    // Keys are texts; a list or mapping as a key names nothing and is left out.
                    if (key.isScalar()) out.set(key.text, std::move(value));
                }
                if (!anchor.empty()) anchors_[anchor] = out;
                return true;
            }
            default:
                error = "unexpected YAML event";
                return false;
        }
    }

    yaml_parser_t* parser_;
    std::map<std::string, KVStyleNode> anchors_;
    std::size_t nodes_ = 0;
};

}  // namespace

KVStyleSheetLoader::Result KVStyleSheetLoader::loadYamlString(const std::string& text) const {
    Result result;
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        result.error = "cannot create the YAML reader";
        return result;
    }
    // libyaml keeps a pointer to these bytes rather than a copy, so text must stay alive until the
    // parser is deleted.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::optional<KVStyleNode> first;
    TreeBuilder builder(&parser);
    // run may have filled first before failing in a later document; moving it only on success
    // keeps a partial load out of the result. An empty stream succeeds with no document and no
    // error.
    if (builder.run(first, result.error)) result.firstDocument = std::move(first);
    yaml_parser_delete(&parser);
    return result;
}

KVStyleSheetLoader::Result KVStyleSheetLoader::loadYamlFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Result r;
        r.error = "cannot read " + path;
        return r;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return loadYamlString(text);
}
