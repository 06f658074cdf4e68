/*
 * Applies one key and value of a style to an element, either as a key path, a method call or a
 * frame, by converting the value and passing it to the property registry. The caller picks the
 * form from the key and falls back to the one-argument method when the property call answers
 * false. Enums are a private copy, while variables are the sheet's shared table, which the
 * converter reads back through this object.
 */
#include "app/stylesheet/KVStyleSheetArgumentProcessor.h"

#include <cmath>
#include <cstdlib>

#include "app/stylesheet/KVStylePropertyRegistry.h"
#include "app/stylesheet/KVStyleSheetArgumentHelper.h"

KVStyleSheetArgumentProcessor::KVStyleSheetArgumentProcessor(std::map<std::string, std::int64_t> enums,
                                                             std::shared_ptr<const Variables> variables,
                                                             const KVStylePropertyRegistry* registry)
    : enums_(std::move(enums)), variables_(std::move(variables)), registry_(registry), converter_(this) {}

const KVStylePropertyRegistry& KVStyleSheetArgumentProcessor::registry() const {
    // Resolved at each call, so the shared registry is not needed until a property is first
    // applied.
    return registry_ ? *registry_ : KVStylePropertyRegistry::shared();
}

bool KVStyleSheetArgumentProcessor::isSelectorWithMultipleArguments(const std::string& key) {
    // One colon anywhere is enough, so "setTitleColor:forState" counts even without its last
    // colon.
    return key.find(':') != std::string::npos;
}

std::optional<std::int64_t> KVStyleSheetArgumentProcessor::enumValue(const std::string& name) const {
    auto it = enums_.find(name);
    if (it == enums_.end()) return std::nullopt;
    return it->second;
}

const KVStyleNode* KVStyleSheetArgumentProcessor::variableNamed(const std::string& name) const {
    if (!variables_) return nullptr;
    auto it = variables_->find(name);
    // Points into the shared table; null means that there is no such variable.
    return it == variables_->end() ? nullptr : &it->second;
}

KVStyleObject KVStyleSheetArgumentProcessor::methodArgument(const KVStyleNode& value) const {
    if (!value.isScalar()) return KVStyleObject::fromNode(value);
    // Looked up ahead of the converter's own rules, so an enum name wins here even over "nil" or
    // an image name.
    if (auto e = enumValue(value.text)) return KVStyleObject::fromNumber(static_cast<double>(*e));
    return convertArgumentToObject(value.text);
}

bool KVStyleSheetArgumentProcessor::invokePropertyKeyPathNameWithArgumentOnElement(
    const std::string& key, const KVStyleNode& value, ui::Responder& element) const {
    // A list or mapping has no converted form as a property; false sends the caller on to the
    // method, which receives it as a node.
    if (!value.isScalar()) return false;
    return registry().setValueForKeyPath(element, key, convertArgumentToObject(value.text));
}

void KVStyleSheetArgumentProcessor::invokeSelectorNameWithArgumentOnElement(const std::string& key,
                                                                            const KVStyleNode& value,
                                                                            ui::Responder& element) const {
    std::string name = KVStyleSheetArgumentHelper::postProcessSelectorName(key);
    // Asked first so that no argument is converted, and no image loaded, for a method the element
    // lacks.
    if (!registry().respondsTo(element, name)) return;
    registry().call(element, name, {methodArgument(value)});
}

void KVStyleSheetArgumentProcessor::invokeSelectorNameWithArgumentsOnElement(const std::string& key,
                                                                             const KVStyleNode& value,
                                                                             ui::Responder& element) const {
    // The value is a list of argument lists: [[a, b], [c, d]] calls the method twice, with a, b
    // and then c, d. Items that are not lists are skipped, and the registry fills missing
    // arguments with nil.
    if (!value.isSequence()) return;
    // Written unquoted in YAML, "setTitleColor:forState:" loses its last colon to the
    // mapping; a method name with arguments always ends with one, so it is put back.
    const std::string name = key.back() == ':' ? key : key + ":";
    if (!registry().respondsTo(element, name)) return;
    for (const auto& item : value.items) {
        if (!item.isSequence()) continue;
        std::vector<KVStyleObject> args;
        args.reserve(item.items.size());
        for (const auto& entry : item.items) args.push_back(methodArgument(entry));
        registry().call(element, name, args);
    }
}

void KVStyleSheetArgumentProcessor::setFrameForKeyPath(const std::string& key, const KVStyleNode& value,
                                                       ui::Responder& element) const {
    if (!value.isSequence() || value.items.size() != 4) return;
    // The four numbers are collected before anything is set, so a bad item leaves the element's
    // frame as it was.
    float v[4];
    for (int i = 0; i < 4; ++i) {
        const KVStyleNode& item = value.items[i];
        if (!item.isScalar()) return;  // a list where a number belongs: the setting fails
        // The text's number, 0 when it is none; variables are not resolved here.
        v[i] = std::strtof(item.text.c_str(), nullptr);
        // strtof also accepts "inf" and "nan", and very large numbers become infinite; these count
        // as 0 and stay out of the layout.
        if (!std::isfinite(v[i])) v[i] = 0;
    }
    registry().setValueForKeyPath(element, key, KVStyleObject::fromRect(ui::Rect(v[0], v[1], v[2], v[3])));
}
