/*
 * Loads YAML style files into one table of raw `$` variables and one of named styles, then applies
 * those styles to elements property by property. A load takes the files in the order the import
 * reader lists them, so a later file replaces variables and refines styles of an earlier one; it
 * ends by building a processor over the new variables. Styling looks up a name, copies its
 * properties and passes them to that processor, which converts the texts and reaches the element
 * through the property registry. The mutex covers the process-wide sheet pointer, not the tables
 * inside a sheet.
 */
#include "app/stylesheet/KVStyleSheet.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "app/stylesheet/KVDefaultStyleSheet.h"
#include "app/stylesheet/KVStyleSheetEnumLoader.h"
#include "app/stylesheet/KVStyleSheetImportReader.h"
#include "app/stylesheet/KVStyleSheetLoader.h"
#include "app/stylesheet/KVStyleSheetLogger.h"
#include "app/stylesheet/KVStyleSheetTools.h"

namespace {

std::mutex g_globalMutex;
std::shared_ptr<KVStyleSheet> g_global;
// Set by the first globalStyleSheet() call. From then on a null sheet set by the application stays
// null; before it, null still leads to the default sheet.
bool g_globalAsked = false;

// The ordered form of a style: a list of one-key mappings becomes one mapping, later keys win.
KVStyleNode mappingFromSequence(const KVStyleNode& sequence) {
    KVStyleNode mapping = KVStyleNode::mapping();
    for (const auto& item : sequence.items) {
        // Non-mappings and empty items are skipped, and just the first entry of an item counts:
        // [{a: 1}, {b: 2}, {a: 3}] leaves a at 3 and b at 2.
        if (!item.isMapping() || item.entries.empty()) continue;
        mapping.set(item.entries.front().first, item.entries.front().second);
    }
    return mapping;
}

}  // namespace

KVStyleSheet::KVStyleSheet() : variables_(std::make_shared<Variables>()) {
    // The logger is shared, so building another sheet puts back level 1 even after
    // setCurrentLogLevel() chose a different one.
    KVStyleSheetLogger::defaultLogger().setCurrentLogLevel(1);
    processor_ = std::make_unique<KVStyleSheetArgumentProcessor>(enums_, variables_);
}

KVStyleSheet::KVStyleSheet(const std::string& fileNameOrPath) : KVStyleSheet() {
    configurationFilename_ = fileNameOrPath;
    // Must come before reload(): the processor built at the end of the load takes its own copy of
    // the enums, so names added to enums_ afterwards would not resolve.
    enums_ = KVStyleSheetEnumLoader::loadSupportedEnums();
    reload();
}

std::shared_ptr<KVStyleSheet> KVStyleSheet::styleSheetWithContentsOfFile(const std::string& fileNameOrPath) {
    return std::make_shared<KVStyleSheet>(fileNameOrPath);
}

std::shared_ptr<KVStyleSheet> KVStyleSheet::globalStyleSheet() {
    std::lock_guard lock(g_globalMutex);
    // The default sheet is built while the lock is held and the mutex is not recursive, so its
    // constructor must not ask for the global sheet.
    if (!g_global && !g_globalAsked) g_global = std::make_shared<KVDefaultStyleSheet>();
    g_globalAsked = true;
    return g_global;
}

void KVStyleSheet::setGlobalStyleSheet(std::shared_ptr<KVStyleSheet> sheet) {
    std::lock_guard lock(g_globalMutex);
    g_global = std::move(sheet);
}

void KVStyleSheet::setCurrentLogLevel(int level) { KVStyleSheetLogger::defaultLogger().setCurrentLogLevel(level); }

void KVStyleSheet::reload() { loadContentsOfFile(configurationFilename_); }

void KVStyleSheet::loadContentsOfFile(const std::string& fileNameOrPath) {
    auto started = std::chrono::steady_clock::now();
    auto& logger = KVStyleSheetLogger::defaultLogger();
    configurationFilename_ = fileNameOrPath;
    KVStyleSheetImportReader importReader;
    KVStyleSheetLoader loader;
    // A new table instead of clearing the old one, because the current processor still shares the
    // old one until it is replaced below. The converted objects go too, since they were made from
    // the old variables.
    variables_ = std::make_shared<Variables>();
    styles_.clear();
    convertedVariables_.clear();
    loadErrors_.clear();

    for (const auto& file : importReader.parseImports(fileNameOrPath)) {
        std::string path = KVStyleSheetTools::getFullFilePath(file);
        // An import whose full path comes back empty is passed over and leaves no entry in
        // loadErrors_.
        if (path.empty()) continue;
        auto result = loader.loadYamlFile(path);
        if (!result.error.empty()) {
            loadErrors_.push_back(path + ": " + result.error);
            logger.log("Style > cannot read " + path + ": " + result.error);
            continue;
        }
        if (result.firstDocument) split(*result.firstDocument, path);
    }
    for (const auto& cycle : importReader.cycles()) {
        loadErrors_.push_back("import cycle: " + cycle);
        logger.log("Style > import cycle: " + cycle + "; not followed");
    }
    // Done after the last file, so during merging a style written as a list is still a list. A
    // second definition of it, even another list, is then reported as not mergeable.
    for (auto& [name, value] : styles_)
        if (value.isSequence()) value = mappingFromSequence(value);

    // The previous processor points at the previous variables; without a new one, `$` names would
    // go on resolving to values from before the load.
    processor_ = std::make_unique<KVStyleSheetArgumentProcessor>(enums_, variables_);

    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char line[160];
    std::snprintf(line, sizeof line, "Style > parsed %d variables and %d styles (%.1f ms)",
                  static_cast<int>(variables_->size()), static_cast<int>(styles_.size()), ms);
    logger.log(line);
}

void KVStyleSheet::split(const KVStyleNode& document, const std::string& file) {
    // The pointers lead into `document`, which outlives this list; the values are copied once,
    // when they are stored below.
    std::vector<std::pair<std::string, const KVStyleNode*>> entries;
    if (document.isMapping()) {
        for (const auto& [k, v] : document.entries) entries.emplace_back(k, &v);
    } else if (document.isSequence()) {
        for (const auto& item : document.items)
            if (item.isMapping() && !item.entries.empty())
                entries.emplace_back(item.entries.front().first, &item.entries.front().second);
    } else {
        return;
    }
    // Gathering the file's styles first means that a name repeated inside one file replaces its
    // earlier definition whole. Merging property by property happens just between files.
    std::map<std::string, KVStyleNode> fileStyles;
    for (const auto& [key, value] : entries) {
        if (!key.empty() && key.front() == '$')
            (*variables_)[key] = *value;
        else
            fileStyles[key] = *value;
    }
    mergeDictionaryWithDictionary(fileStyles, file);
}

void KVStyleSheet::mergeDictionaryWithDictionary(const std::map<std::string, KVStyleNode>& fileStyles,
                                                 const std::string& file) {
    for (const auto& [name, value] : fileStyles) {
        auto it = styles_.find(name);
        if (it == styles_.end()) {
            styles_[name] = value;
        } else if (it->second.isMapping() && value.isMapping()) {
            // Properties missing from the later file survive: {font: a, color: b} followed by
            // {color: c} ends as font a, color c.
            for (const auto& [key, property] : value.entries) it->second.set(key, property);
        } else {
            // A mapping cannot be combined with a list or text: the stored style stays.
            loadErrors_.push_back(file + ": style \"" + name + "\" cannot be merged with its earlier definition");
            KVStyleSheetLogger::defaultLogger().log("Style > " + file + ": style \"" + name +
                                                    "\" cannot be merged with its earlier definition; kept the earlier one");
        }
    }
}

// The result points into styles_ and is good until the next load clears that table, so callers
// that run foreign code in between should copy it.
const KVStyleNode* KVStyleSheet::getStyleObject(const std::string& style) {
    auto it = styles_.find(style);
    if (it == styles_.end()) return nullptr;
    if (it->second.isMapping()) return &it->second;
    if (it->second.isScalar() && !it->second.text.empty()) styles_.erase(it);
    return nullptr;
}

void KVStyleSheet::styleElementWithStyles(ui::Responder& element, const std::string& styles) {
    std::string text = styles;
    auto b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return;
    auto e = text.find_last_not_of(" \t");
    text = text.substr(b, e - b + 1);
    std::size_t start = 0;
    while (start <= text.size()) {
        // Splits at single spaces, so "a  b" yields "a", an empty name that is skipped, and "b".
        // Later names are applied on top of earlier ones.
        auto blank = text.find(' ', start);
        std::string name = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (!name.empty()) styleElementWithSingleStyle(element, name);
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
}

void KVStyleSheet::styleElementWithSingleStyle(ui::Responder& element, const std::string& style) {
    const KVStyleNode* properties = getStyleObject(style);
    if (!properties) return;
    // Copy: a setter may restyle and so reach this table again.
    const KVStyleNode mapping = *properties;
    for (const auto& [key, value] : mapping.entries) {
        // The order of these tests matters. A frame is a list, which the property call refuses, so
        // it is taken out first. A key with a colon is a method called once per argument list.
        // Other keys are tried as a property, then as the one-argument method of that name, which
        // is also how a list or mapping value reaches a setter.
        if (key == "frame" || key.ends_with(".frame")) {
            processor_->setFrameForKeyPath(key, value, element);
        } else if (KVStyleSheetArgumentProcessor::isSelectorWithMultipleArguments(key)) {
            processor_->invokeSelectorNameWithArgumentsOnElement(key, value, element);
        } else if (!processor_->invokePropertyKeyPathNameWithArgumentOnElement(key, value, element)) {
            processor_->invokeSelectorNameWithArgumentOnElement(key, value, element);
        }
    }
}

std::shared_ptr<const KVStyleObject> KVStyleSheet::objectForVariableName(const std::string& name) {
    // `name` includes its "$", as split() stores it. A nil result is not cached, so such a
    // variable is converted again at the next request, and an image that was missing before can
    // still be found.
    if (auto it = convertedVariables_.find(name); it != convertedVariables_.end()) return it->second;
    auto raw = variables_->find(name);
    if (raw == variables_->end() || !raw->second.isScalar()) return nullptr;
    KVStyleObject converted = processor_->convertArgumentToObject(raw->second.text);
    if (converted.isNil()) return nullptr;
    auto object = std::make_shared<const KVStyleObject>(std::move(converted));
    convertedVariables_[name] = object;
    return object;
}
