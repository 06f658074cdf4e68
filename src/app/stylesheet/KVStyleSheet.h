#pragma once
// One loaded style sheet: variables and named styles from YAML files with their imports, and
// the application of style names to `ui` elements.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/stylesheet/KVStyleNode.h"
#include "app/stylesheet/KVStyleObject.h"
#include "app/stylesheet/KVStyleSheetArgumentProcessor.h"
#include "ui/Responder.h"

class KVStyleSheet {
public:
    using Variables = KVStyleSheetArgumentProcessor::Variables;

    KVStyleSheet();  // empty
    explicit KVStyleSheet(const std::string& fileNameOrPath);  // initWithContentsOfFile:
    virtual ~KVStyleSheet() = default;
    KVStyleSheet(const KVStyleSheet&) = delete;
    KVStyleSheet& operator=(const KVStyleSheet&) = delete;

    static std::shared_ptr<KVStyleSheet> styleSheetWithContentsOfFile(const std::string& fileNameOrPath);

    // The process's style sheet; an empty default one until the application sets its own.
    static std::shared_ptr<KVStyleSheet> globalStyleSheet();
    static void setGlobalStyleSheet(std::shared_ptr<KVStyleSheet> sheet);

    void reload();
    void loadContentsOfFile(const std::string& fileNameOrPath);

    // Applies the styles named in `styles` (separated by blanks) in order.
    void styleElementWithStyles(ui::Responder& element, const std::string& styles);
    void styleElementWithSingleStyle(ui::Responder& element, const std::string& style);
    // The style's properties; nullptr for an unknown, empty or scalar style (a scalar one is
    // also dropped from the table).
    const KVStyleNode* getStyleObject(const std::string& style);
    // A variable's converted value (cached per load); nullptr when it converts to nil.
    std::shared_ptr<const KVStyleObject> objectForVariableName(const std::string& name);

    void setCurrentLogLevel(int level);

    const std::string& configurationFilename() const { return configurationFilename_; }
    const Variables& variablesDict() const { return *variables_; }
    const std::map<std::string, KVStyleNode>& stylesDict() const { return styles_; }
    const std::map<std::string, std::int64_t>& enumsDict() const { return enums_; }
    const KVStyleSheetArgumentProcessor* argumentProcessor() const { return processor_.get(); }
    // Problems met by the last load: unreadable YAML, import cycles, styles that could not be
    // merged. The load goes on past each of them.
    const std::vector<std::string>& loadErrors() const { return loadErrors_; }

private:
    void mergeDictionaryWithDictionary(const std::map<std::string, KVStyleNode>& fileStyles,
                                       const std::string& file);
    void split(const KVStyleNode& document, const std::string& file);

    std::string configurationFilename_;
    std::shared_ptr<Variables> variables_;
    std::map<std::string, KVStyleNode> styles_;
    std::map<std::string, std::shared_ptr<const KVStyleObject>> convertedVariables_;
    std::map<std::string, std::int64_t> enums_;
    std::unique_ptr<KVStyleSheetArgumentProcessor> processor_;
    std::vector<std::string> loadErrors_;
};
