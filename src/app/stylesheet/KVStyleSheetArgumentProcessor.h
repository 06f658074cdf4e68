#pragma once
// Applies one property of a style to an element: a key path, a one-argument method, or a
// method with arguments called once per list of arguments.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/stylesheet/KVStyleNode.h"
#include "app/stylesheet/KVStyleObject.h"
#include "app/stylesheet/KVStyleSheetArgumentConverter.h"
#include "ui/Responder.h"

class KVStylePropertyRegistry;

class KVStyleSheetArgumentProcessor {
public:
    using Variables = std::map<std::string, KVStyleNode>;

    // `variables` is the style sheet's own table, shared, not copied.
    KVStyleSheetArgumentProcessor(std::map<std::string, std::int64_t> enums,
                                  std::shared_ptr<const Variables> variables,
                                  const KVStylePropertyRegistry* registry = nullptr);
    KVStyleSheetArgumentProcessor(const KVStyleSheetArgumentProcessor&) = delete;
    KVStyleSheetArgumentProcessor& operator=(const KVStyleSheetArgumentProcessor&) = delete;

    static bool isSelectorWithMultipleArguments(const std::string& key);
    // True when the value was set at the key path.
    bool invokePropertyKeyPathNameWithArgumentOnElement(const std::string& key, const KVStyleNode& value,
                                                        ui::Responder& element) const;
    void invokeSelectorNameWithArgumentOnElement(const std::string& key, const KVStyleNode& value,
                                                 ui::Responder& element) const;
    void invokeSelectorNameWithArgumentsOnElement(const std::string& key, const KVStyleNode& value,
                                                  ui::Responder& element) const;
    // "frame" or "*.frame" with a list of four numbers.
    void setFrameForKeyPath(const std::string& key, const KVStyleNode& value, ui::Responder& element) const;

    KVStyleObject convertArgumentToObject(const std::string& text) const {
        return converter_.convertArgumentToObject(text);
    }

    std::optional<std::int64_t> enumValue(const std::string& name) const;
    const KVStyleNode* variableNamed(const std::string& name) const;
    const std::map<std::string, std::int64_t>& enumsDict() const { return enums_; }

private:
    // One method argument: an enum name passes its integer, other texts convert, lists and
    // mappings pass as they are.
    KVStyleObject methodArgument(const KVStyleNode& value) const;
    const KVStylePropertyRegistry& registry() const;

    std::map<std::string, std::int64_t> enums_;
    std::shared_ptr<const Variables> variables_;
    const KVStylePropertyRegistry* registry_;
    KVStyleSheetArgumentConverter converter_;
};
