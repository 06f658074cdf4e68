#pragma once
// One entry of a specifier file: its dictionary, typed readers for its keys and its texts
// localized through the reader that handed it out. The value lists ("Values", "Titles",
// "Icons") of the list-like types are gathered once when the entry is made.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"
#include "ui/TextField.h"

class VESKSettingsReader;
class VESKAppSettingsViewController;

namespace vesk {
// Entry types of the specifier files.
inline constexpr const char* kGroup = "PSGroupSpecifier";
inline constexpr const char* kToggleSwitch = "PSToggleSwitchSpecifier";
inline constexpr const char* kMultiValue = "PSMultiValueSpecifier";
inline constexpr const char* kTitleValue = "PSTitleValueSpecifier";
inline constexpr const char* kTextField = "PSTextFieldSpecifier";
inline constexpr const char* kSlider = "PSSliderSpecifier";
inline constexpr const char* kChildPane = "PSChildPaneSpecifier";
inline constexpr const char* kOpenURL = "VESKOpenURLSpecifier";
inline constexpr const char* kButton = "VESKButtonSpecifier";
inline constexpr const char* kMailCompose = "VESKMailComposeSpecifier";
inline constexpr const char* kCustomView = "VESKCustomViewSpecifier";
inline constexpr const char* kTextWithIcon = "KVVESKTextWithIconSpecifier";
inline constexpr const char* kTextWithIconAndSegmentedControl = "KVVESKTextWithIconAndSegmentedControl";

// Equality as the phone's numbers have it: booleans and numbers compare by value.
bool valuesEqual(const platform::Value& a, const platform::Value& b);
}  // namespace vesk

class VESKSpecifier {
public:
    // A button entry's class action: called with the settings screen and the entry's key.
    using ButtonAction = std::function<void(VESKAppSettingsViewController&, const std::string& key)>;

    explicit VESKSpecifier(platform::Dictionary specifierDict);

    const platform::Dictionary& specifierDict() const { return dict_; }
    const platform::Dictionary& multipleValuesDict() const { return multiple_; }
    std::shared_ptr<VESKSettingsReader> settingsReader() const { return reader_.lock(); }
    void setSettingsReader(std::weak_ptr<VESKSettingsReader> reader) { reader_ = std::move(reader); }

    std::string type() const { return string("Type"); }
    std::string key() const { return string("Key"); }
    std::string file() const { return string("File"); }
    std::string title() const { return localizedObjectForKey("Title"); }
    std::string footerText() const { return localizedObjectForKey("FooterText"); }
    // The key's text looked up in the file's strings table; empty when the entry has no such key.
    std::string localizedObjectForKey(const std::string& key) const;
    bool has(const std::string& key) const { return dict_.count(key) != 0; }

    platform::Value defaultValue() const { return value("DefaultValue"); }
    std::string defaultStringValue() const { return defaultValue().toString(); }
    bool defaultBoolValue() const { return boolValueFor(platform::Value()); }
    // A switch's state for a stored value (null: nothing stored, the default counts).
    bool boolValueFor(const platform::Value& stored) const;
    platform::Value trueValue() const { return value("TrueValue"); }
    platform::Value falseValue() const { return value("FalseValue"); }
    float minimumValue() const { return float(value("MinimumValue").toDouble()); }
    float maximumValue() const { return float(value("MaximumValue").toDouble()); }
    std::string minimumValueImage() const { return string("MinimumValueImage"); }
    std::string maximumValueImage() const { return string("MaximumValueImage"); }
    bool isSecure() const { return value("IsSecure").toBool(); }
    ui::KeyboardType keyboardType() const;
    ui::AutocapitalizationType autocapitalizationType() const;
    ui::AutocorrectionType autoCorrectionType() const;

    // The screen class named by the entry when the program has one; empty otherwise.
    std::string viewControllerClass() const;
    std::string viewControllerSelector() const { return string("VESKViewControllerSelector"); }
    // The button class when it has any registered action; empty otherwise.
    std::string buttonClass() const;
    std::string buttonAction() const { return string("VESKButtonAction"); }

    const platform::Array& multipleValues() const { return array(multiple_, "Values"); }
    const platform::Array& multipleTitles() const { return array(multiple_, "Titles"); }
    const platform::Array& multipleIcons() const { return array(multiple_, "Icons"); }
    std::size_t multipleValuesCount() const { return multipleValues().size(); }
    // The localized title of `value` among "Values"; none when the lists differ in length or
    // the value is not among them.
    std::optional<std::string> titleForCurrentValue(const platform::Value& value) const;
    // The index of `value` among "Values"; -1 when absent.
    int indexOfValue(const platform::Value& value) const;

    std::string iconImage() const { return string("KVVESKIconImage"); }
    std::string detailDisclosureIcon() const { return string("KVVESKDetailDisclosureIcon"); }
    std::string vfbTextToSpeak() const { return string("KVVESKVfbTextToSpeak"); }
    std::string vfbTextToSpeakShort() const { return string("KVVESKVfbTextToSpeakShort"); }
    bool checkIfShouldBeVisible() const { return value("KVVESKCheckIfShouldBeVisible").toBool(); }

    // Class actions of button entries, by class and action name (the program's own buttons).
    static void registerButtonAction(const std::string& className, const std::string& action, ButtonAction fn);
    static ButtonAction buttonActionFor(const std::string& className, const std::string& action);

private:
    platform::Value value(const std::string& key) const;
    std::string string(const std::string& key) const;
    static const platform::Array& array(const platform::Dictionary& d, const char* key);

    platform::Dictionary dict_;
    platform::Dictionary multiple_;
    std::weak_ptr<VESKSettingsReader> reader_;
};
