/*
 * Answers questions about one settings entry from its dictionary: texts, keyboard traits, on/off
 * and multiple-choice values. Texts pass through the reader's strings table while that reader
 * exists and come back raw otherwise. A process-wide registry maps class and action names to
 * button functions. An entry's screen or button class name is returned just when it is registered,
 * so registration has to come before the lookup.
 */
#include "app/settingskit/VESKSpecifier.h"

#include <map>
#include <mutex>

#include "app/settingskit/VESKSettingsReader.h"
#include "ui/ControllerRegistry.h"

using platform::Value;

namespace vesk {
// A bool and a number compare by numeric value, so a stored true matches a 1 in the file; other
// pairs use the plain comparison.
bool valuesEqual(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber() && (a.isBool() || b.isBool())) return a.toDouble() == b.toDouble();
    return a == b;
}
}  // namespace vesk

namespace {
struct ButtonRegistry {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, VESKSpecifier::ButtonAction>> actions;
};
// Built on first use, so static initialisers in other files can register actions whatever the
// order in which they run.
ButtonRegistry& buttons() {
    static ButtonRegistry r;
    return r;
}
}  // namespace

VESKSpecifier::VESKSpecifier(platform::Dictionary specifierDict) : dict_(std::move(specifierDict)) {
    const std::string t = type();
    if (t == vesk::kMultiValue || t == vesk::kTitleValue || t == vesk::kTextWithIconAndSegmentedControl) {
        for (const char* k : {"Values", "Titles", "Icons"})
            if (auto it = dict_.find(k); it != dict_.end()) multiple_[k] = it->second;
    }
}

Value VESKSpecifier::value(const std::string& key) const {
    auto it = dict_.find(key);
    return it == dict_.end() ? Value() : it->second;
}

std::string VESKSpecifier::string(const std::string& key) const { return value(key).toString(); }

const platform::Array& VESKSpecifier::array(const platform::Dictionary& d, const char* key) {
    // The result is a reference, so the fallback must outlive the call; hence one static empty
    // array.
    static const platform::Array empty;
    auto it = d.find(key);
    if (it == d.end() || !it->second.asArray()) return empty;
    return *it->second.asArray();
}

std::string VESKSpecifier::localizedObjectForKey(const std::string& key) const {
    std::string text = string(key);
    if (text.empty()) return text;
    // The link is weak because the reader owns its entries; a shared pointer back would keep both
    // alive forever.
    auto reader = reader_.lock();
    return reader ? reader->titleForStringId(text) : text;
}

// Null means nothing is stored and takes the default, while a stored false is kept. With true
// value "yes" and false value "no", a stored "no" fails the first test, matches the second and
// gives false. A value matching neither is converted by toBool.
bool VESKSpecifier::boolValueFor(const Value& stored) const {
    const Value v = stored.isNull() ? defaultValue() : stored;
    const Value t = trueValue(), f = falseValue();
    if (!t.isNull() && vesk::valuesEqual(v, t)) return true;
    if (!f.isNull() && vesk::valuesEqual(v, f)) return false;
    return v.toBool();
}

ui::KeyboardType VESKSpecifier::keyboardType() const {
    static const std::map<std::string, ui::KeyboardType> types = {
        {"Alphabet", ui::KeyboardType::ASCIICapable},
        {"NumbersAndPunctuation", ui::KeyboardType::NumbersAndPunctuation},
        {"NumberPad", ui::KeyboardType::NumberPad},
        {"DecimalPad", ui::KeyboardType::DecimalPad},
        {"URL", ui::KeyboardType::URL},
        {"EmailAddress", ui::KeyboardType::EmailAddress}};
    auto it = types.find(string("KeyboardType"));
    return it == types.end() ? ui::KeyboardType::Default : it->second;
}

ui::AutocapitalizationType VESKSpecifier::autocapitalizationType() const {
    const std::string v = string("AutocapitalizationType");
    if (v == "Sentences") return ui::AutocapitalizationType::Sentences;
    if (v == "Words") return ui::AutocapitalizationType::Words;
    if (v == "AllCharacters") return ui::AutocapitalizationType::AllCharacters;
    // A missing or unrecognised name gives None here, while the keyboard and autocorrection
    // lookups fall back to Default.
    return ui::AutocapitalizationType::None;
}

ui::AutocorrectionType VESKSpecifier::autoCorrectionType() const {
    const std::string v = string("AutocorrectionType");
    if (v == "No") return ui::AutocorrectionType::No;
    if (v == "Yes") return ui::AutocorrectionType::Yes;
    return ui::AutocorrectionType::Default;
}

std::string VESKSpecifier::viewControllerClass() const {
    std::string name = string("VESKViewControllerClass");
    return !name.empty() && ui::ControllerRegistry::shared().has(name) ? name : std::string();
}

std::string VESKSpecifier::buttonClass() const {
    std::string name = string("VESKButtonClass");
    auto& r = buttons();
    std::lock_guard lock(r.mutex);
    return r.actions.count(name) ? name : std::string();
}

// The first match wins when a value is repeated; -1 means that no value matches.
int VESKSpecifier::indexOfValue(const Value& v) const {
    const auto& values = multipleValues();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (vesk::valuesEqual(values[i], v)) return int(i);
    return -1;
}

std::optional<std::string> VESKSpecifier::titleForCurrentValue(const Value& v) const {
    const auto& titles = multipleTitles();
    // Equal lengths make an index found in the values valid for the titles: values 0, 1, 2 with
    // titles Off, Low, High give Low for 1.
    if (titles.size() != multipleValues().size()) return std::nullopt;
    const int i = indexOfValue(v);
    if (i < 0 || !titles[std::size_t(i)].isString()) return std::nullopt;
    const std::string& text = *titles[std::size_t(i)].asString();
    auto reader = reader_.lock();
    return reader ? reader->titleForStringId(text) : text;
}

void VESKSpecifier::registerButtonAction(const std::string& className, const std::string& action, ButtonAction fn) {
    auto& r = buttons();
    std::lock_guard lock(r.mutex);
    // Registering the same pair of names again replaces the earlier function.
    r.actions[className][action] = std::move(fn);
}

VESKSpecifier::ButtonAction VESKSpecifier::buttonActionFor(const std::string& className, const std::string& action) {
    auto& r = buttons();
    std::lock_guard lock(r.mutex);
    auto c = r.actions.find(className);
    if (c == r.actions.end()) return {};
    auto a = c->second.find(action);
    // The function is returned by value, so the caller runs it after the lock is released and an
    // action may itself use the registry without deadlock.
    return a == c->second.end() ? ButtonAction() : a->second;
}
