#pragma once
// What a settings screen hands to its delegate: its end, section headers by section key,
// custom rows, the mail body and presenter, and button taps. Optional operations answer
// "not given" by default (nullopt or null), and the screen then does its own.
#include <memory>
#include <optional>
#include <string>

namespace ui {
class TableView;
class TableViewCell;
class View;
class ViewController;
}  // namespace ui
class VESKAppSettingsViewController;
class VESKSpecifier;

class VESKSettingsDelegate {
public:
    virtual ~VESKSettingsDelegate() = default;
    virtual void settingsViewControllerDidEnd(VESKAppSettingsViewController& sender) = 0;
    virtual std::optional<float> tableViewHeightForHeaderForKey(ui::TableView& tv, const std::string& key) {
        (void)tv, (void)key;
        return std::nullopt;
    }
    virtual std::shared_ptr<ui::View> tableViewViewForHeaderForKey(ui::TableView& tv, const std::string& key) {
        (void)tv, (void)key;
        return nullptr;
    }
    virtual std::optional<float> tableViewHeightForSpecifier(ui::TableView& tv, VESKSpecifier& specifier) {
        (void)tv, (void)specifier;
        return std::nullopt;
    }
    virtual std::shared_ptr<ui::TableViewCell> tableViewCellForSpecifier(ui::TableView& tv, VESKSpecifier& specifier) {
        (void)tv, (void)specifier;
        return nullptr;
    }
    virtual std::optional<std::string> mailComposeBody() { return std::nullopt; }
    virtual ui::ViewController* viewControllerForMailComposeView() { return nullptr; }
    // Button rows go to settingsViewControllerButtonTappedForKey only when this answers true.
    virtual bool handlesButtonTaps() const { return false; }
    virtual void settingsViewControllerButtonTappedForKey(VESKAppSettingsViewController& sender, const std::string& key) {
        (void)sender, (void)key;
    }
};

class VESKSettingsStore;

// Child screens that the kit creates by class name take the screen's delegate and store when
// they implement these.
class VESKSettingsDelegateTaker {
public:
    virtual ~VESKSettingsDelegateTaker() = default;
    virtual void setSettingsDelegate(std::weak_ptr<VESKSettingsDelegate> delegate) = 0;
};
class VESKSettingsStoreTaker {
public:
    virtual ~VESKSettingsStoreTaker() = default;
    virtual void setSettingsStore(std::shared_ptr<VESKSettingsStore> store) = 0;
};
// The initializer named by "VESKViewControllerSelector", given the entry's "File" and "Key";
// false when the screen has no initializer of that name.
class VESKFileKeyInitializable {
public:
    virtual ~VESKFileKeyInitializable() = default;
    virtual bool initWithSelectorFileKey(const std::string& selector, const std::string& file, const std::string& key) = 0;
};
