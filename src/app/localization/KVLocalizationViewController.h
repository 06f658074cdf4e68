/*
 * One object serves as the table's data source, the table's delegate and the alerts' delegate, so
 * row taps and alert answers come back to the controller that holds the state. That state is two
 * versions, two addresses and three progress flags. The optionals keep "not known" apart from an
 * empty text, so test them before reading. The screen shares ownership of its module, while the
 * quit handler is static and so common to all instances.
 */
#pragma once
// The localization version screen: the version on the server and the installed one, and a row
// that downloads and installs a version by hand. Its texts are fixed English texts.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

// A forward declaration is enough here, because this header only stores and passes shared pointers
// to the module; code that calls into it needs the full header.
class KVLocalizationModule;

class KVLocalizationViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::AlertViewDelegate {
public:
    KVLocalizationViewController();
    ~KVLocalizationViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<KVLocalizationModule>& localizationModule() const { return localizationModule_; }
    void setLocalizationModule(std::shared_ptr<KVLocalizationModule> module);
    void registerNotifications();

    bool viewPresentedAsSubview() const { return viewPresentedAsSubview_; }
    void setViewPresentedAsSubview(bool v) { viewPresentedAsSubview_ = v; }
    const std::optional<std::string>& remoteVersion() const { return remoteVersion_; }
    void setRemoteVersion(std::optional<std::string> v) { remoteVersion_ = std::move(v); }
    // Unlike the remote version this has no setter, so outside code can read the installed version
    // but not change it.
    const std::optional<std::string>& localVersion() const { return localVersion_; }
    const std::optional<std::string>& downloadURL() const { return downloadURL_; }
    void setDownloadURL(std::optional<std::string> v) { downloadURL_ = std::move(v); }
    const std::optional<std::string>& versionDownloadURL() const { return versionDownloadURL_; }
    void setVersionDownloadURL(std::optional<std::string> v) { versionDownloadURL_ = std::move(v); }
    // The three flags are read-only from outside as well; a caller cannot start or end a load by
    // setting them.
    bool loadingVersion() const { return loadingVersion_; }
    bool loadingFile() const { return loadingFile_; }
    bool restartApp() const { return restartApp_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::BarButtonItem>& doneButton() const { return doneButton_; }

    void doneButtonPressed();
    // What ends the process after an installation (exit status 1); tests replace it.
    static void setQuitHandler(std::function<void(int)> quit);

    // Table.
    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView& tv, int section) override;
    std::string tableViewTitleForFooterInSection(ui::TableView& tv, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    // Alerts.
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override;

private:
    void reload();
    void reloadDownloadRow();

    // Shared ownership: the module stays alive at least as long as this screen holds it.
    std::shared_ptr<KVLocalizationModule> localizationModule_;
    bool viewPresentedAsSubview_ = false;
    std::optional<std::string> remoteVersion_;
    std::optional<std::string> localVersion_;
    std::optional<std::string> downloadURL_;
    std::optional<std::string> versionDownloadURL_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> doneButton_;
    bool loadingVersion_ = false, loadingFile_ = false, restartApp_ = false;
    // Declared last, so it is destroyed first, while the fields above still exist.
    platform::ObserverBag observers_;
};
