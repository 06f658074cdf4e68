/*
 * Shows the server's and the installed localization version and offers the archive for download
 * when they differ. Taps and the first appearance start work in the module; its notifications come
 * back to the callbacks, which change the state fields and reload the table, whose cells are built
 * from those fields alone. After a successful installation the Done button becomes Quit, because
 * the new texts are read at the next start. Observers are bound to one module, so changing the
 * module registers them anew.
 */
#include "app/localization/KVLocalizationViewController.h"

#include <cstdlib>
#include <mutex>

#include "app/localization/KVLocalizationModule.h"
#include "framework/common/KVLocalization.h"
#include "ui/Color.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace {

constexpr char kVersionCellId[] = "version cell id";
constexpr char kButtonCellId[] = "button cell id";
constexpr char kUnknown[] = "Unkown";  // the screen's own text, as the users know it

// A static inside a function is built at its first use, so a quit handler can be set even while
// other statics are being initialized.
std::mutex& quitMutex() {
    static std::mutex m;
    return m;
}
std::function<void(int)>& quitSlot() {
    static std::function<void(int)> q = [](int status) { std::exit(status); };
    return q;
}

}  // namespace

void KVLocalizationViewController::setQuitHandler(std::function<void(int)> quit) {
    std::lock_guard lock(quitMutex());
    // An empty function brings back the default, so the slot can be called without a test.
    quitSlot() = quit ? std::move(quit) : [](int status) { std::exit(status); };
}

KVLocalizationViewController::KVLocalizationViewController() = default;

// The callbacks hold a bare this, so they are dropped before the members they use are destroyed.
KVLocalizationViewController::~KVLocalizationViewController() { observers_.clear(); }

void KVLocalizationViewController::loadView() {
    ui::ViewController::loadView();
    tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    std::shared_ptr<ui::ViewController> self = shared_from_this();
    // Shares the controller's ownership count while pointing at its data source side. A shared_ptr
    // made from this alone would start a second count and delete the controller twice.
    tableView_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
    tableView_->setTableDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
    view()->addSubview(tableView_);
    // The controller owns the button, so a strong pointer in the button's action would keep both
    // alive for good.
    std::weak_ptr<ui::ViewController> weak = self;
    doneButton_ = std::make_shared<ui::BarButtonItem>("Done", ui::BarButtonItem::Style::Done, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) static_cast<KVLocalizationViewController&>(*s).doneButtonPressed();
    });
}

void KVLocalizationViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    navigationItem().setRightBarButtonItem(doneButton_);
    navigationItem().setTitle("Localization");
    loadingVersion_ = loadingFile_ = restartApp_ = false;
    // Must come before registerNotifications(), which does nothing without a module.
    if (!localizationModule_) localizationModule_ = KVLocalizationModule::create();
    localVersion_ = KVLocalization::sharedLocalization()->versionStringOfLocalizationBundle();
    // setLocalizationModule() may have registered already; registering replaces those observers,
    // so no reaction runs twice.
    registerNotifications();
}

void KVLocalizationViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Runs at each appearance, but asks only while no server version is known; a screen opened
    // with a version from a link sends nothing.
    if (!remoteVersion_ && versionDownloadURL_ && localizationModule_)
        localizationModule_->loadLocalizationFileVersionFromURL(*versionDownloadURL_);
}

void KVLocalizationViewController::setLocalizationModule(std::shared_ptr<KVLocalizationModule> module) {
    localizationModule_ = std::move(module);
    // The observers are tied to the old module's address and would miss the new one's
    // notifications.
    registerNotifications();
}

void KVLocalizationViewController::registerNotifications() {
    observers_.clear();
    if (!localizationModule_) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* sender = localizationModule_.get();
    auto on = [&](const char* name, std::function<void(const platform::Notification&)> fn) {
        observers_.add(center.addObserver(name, sender, std::move(fn)));
    };
    on(KVLocalizationDidStartDownloadingLocalizationVersionNotification, [this](const platform::Notification&) {
        loadingVersion_ = true;
        // Forgetting the old version makes the server row show "Loading..." until the answer
        // arrives.
        remoteVersion_.reset();
        reload();
    });
    on(KVLocalizationDidDownloadLocalizationVersionNotification, [this](const platform::Notification& n) {
        loadingVersion_ = false;
        remoteVersion_ = n.userInfo[KVLocalizationNotificationVersionKey].toString();
        // The module has stored the version before notifying, so this address belongs to the
        // version just received. Without an address the download section disappears.
        const std::string url = localizationModule_->localizationFileDownloadURL();
        downloadURL_ = url.empty() ? std::nullopt : std::optional<std::string>(url);
        reload();
    });
    on(KVLocalizationDidFailDownloadingLocalizationVersionNotification, [this](const platform::Notification& n) {
        loadingVersion_ = false;
        if (doneButton_) doneButton_->setEnabled(true);
        reload();
        std::weak_ptr<ui::ViewController> weak = shared_from_this();
        // Shares the controller's ownership as in loadView(), so that the alert can report its
        // button back here.
        auto delegate = std::shared_ptr<ui::AlertViewDelegate>(weak.lock(), this);
        ui::AlertView::make("Error contacting localization server",
                            n.userInfo[KVLocalizationNotificationErrorKey].toString(), delegate, "Cancel", {"Retry"})
            ->show();
    });
    on(KVLocalizationDidStartDownloadingLocalizationFileNotification, [this](const platform::Notification&) {
        loadingFile_ = true;
        // Done stays disabled through the unpacking too: the finish notification does not enable
        // it, only a failure or the completed update does.
        if (doneButton_) doneButton_->setEnabled(false);
        reloadDownloadRow();
    });
    on(KVLocalizationDidFailDownloadingLocalizationFileNotification, [this](const platform::Notification& n) {
        loadingFile_ = false;
        if (doneButton_) doneButton_->setEnabled(true);
        reloadDownloadRow();
        // No delegate and no retry button here; with loadingFile_ cleared, tapping the download
        // row starts another attempt.
        ui::AlertView::make("Error downloading localization file",
                            n.userInfo[KVLocalizationNotificationErrorKey].toString(), {}, "Cancel")
            ->show();
    });
    on(KVLocalizationDidFinishDownloadingLocalizationFileNotification, [this](const platform::Notification&) {
        loadingFile_ = false;
        reloadDownloadRow();
    });
    on(KVLocalizationDidFailUpdatingLocalizationNotification, [this](const platform::Notification&) {
        if (doneButton_) doneButton_->setEnabled(true);
    });
    on(KVLocalizationDidUpdateLocalizationNotification, [this](const platform::Notification&) {
        // Read again after the installation; once it equals the server's version, the download
        // section is no longer offered.
        localVersion_ = KVLocalization::sharedLocalization()->versionStringOfLocalizationBundle();
        if (doneButton_) {
            doneButton_->setEnabled(true);
            doneButton_->setTitle("Quit");
        }
        // From here on Done quits and the download row starts nothing more.
        restartApp_ = true;
        reload();
    });
}

void KVLocalizationViewController::reload() {
    // Observers can be registered before the view is loaded, so a notification may arrive while
    // there is no table yet.
    if (tableView_) tableView_->reloadData();
}

void KVLocalizationViewController::reloadDownloadRow() {
    // The row exists only while the table shows its second section; otherwise the whole table is
    // reloaded, which asks for the number of sections again.
    if (tableView_ && tableView_->numberOfSections() > 1)
        tableView_->reloadRowsAtIndexPaths({ui::IndexPath::forRow(0, 1)}, ui::TableViewRowAnimation::None);
    else
        reload();
}

void KVLocalizationViewController::doneButtonPressed() {
    if (restartApp_) {
        std::function<void(int)> quit;
        {
            std::lock_guard lock(quitMutex());
            // Copied under the lock and called after it is released, so a handler that itself
            // calls setQuitHandler() does not deadlock.
            quit = quitSlot();
        }
        quit(1);  // the next start loads the new texts
        return;
    }
    if (viewPresentedAsSubview_) {
        // A link adds the navigation controller's view to the window, so that view has to go;
        // removing only this screen's own would leave the bar behind.
        ui::ViewController* shown = navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
        shown->view()->removeFromSuperview();
    } else {
        dismissViewController(true);
    }
}

int KVLocalizationViewController::numberOfSectionsInTableView(ui::TableView&) {
    if (!downloadURL_) return 1;
    // The versions are compared as text: "12" and "12" hide the download section, "12" and "13"
    // show it, and so does a missing version on either side. "1.0" and "1.00" count as different.
    if (remoteVersion_ && localVersion_ && *remoteVersion_ == *localVersion_) return 1;
    return 2;
}

int KVLocalizationViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell> KVLocalizationViewController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                                const ui::IndexPath& ip) {
    if (ip.section == 0) {
        // A reused cell still carries its former texts, so both labels are set again below.
        auto cell = tv.dequeueReusableCellWithIdentifier(kVersionCellId);
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kVersionCellId);
        std::string value;
        if (ip.row == 0) {
            cell->textLabel().setText("On Server");
            // A known version comes first, then a request in progress, and "Unkown" only when
            // there is neither.
            value = remoteVersion_ ? *remoteVersion_ : loadingVersion_ ? "Loading..." : kUnknown;
        } else {
            cell->textLabel().setText("Local");
            value = localVersion_ ? *localVersion_ : kUnknown;
        }
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(value);
        return cell;
    }
    auto cell = tv.dequeueReusableCellWithIdentifier(kButtonCellId);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kButtonCellId);
    cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
    // Both branches set text, color and selection style, so a cell reused after a download does
    // not stay gray and unselectable.
    if (loadingFile_) {
        cell->textLabel().setText("Loading...");
        cell->textLabel().setTextColor(ui::Color::gray());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else {
        cell->textLabel().setText(remoteVersion_ ? "Download version " + *remoteVersion_ : "Download latest version");
        cell->textLabel().setTextColor(ui::Color::black());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    }
    return cell;
}

std::string KVLocalizationViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? "Localization version" : "";
}

std::string KVLocalizationViewController::tableViewTitleForFooterInSection(ui::TableView&, int section) {
    // The condition covers both tests together: the hint appears under the first section only, and
    // only after an installation.
    return section == 0 && restartApp_ ? "Restart the app to see the localization changes." : "";
}

void KVLocalizationViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    if (ip.section == 0 && ip.row == 0) {
        // Lets the user repeat a version request that gave no answer; a tap during a request or
        // with a known version sends nothing.
        if (!loadingVersion_ && !remoteVersion_ && versionDownloadURL_ && localizationModule_)
            localizationModule_->loadLocalizationFileVersionFromURL(*versionDownloadURL_);
    } else if (ip.section == 1) {
        // Guards against a second download while one is running, and against another installation
        // before the restart.
        if (!loadingFile_ && !restartApp_ && downloadURL_ && localizationModule_)
            localizationModule_->loadLocalizationZipFileFromURL(*downloadURL_);
    }
    // Done for each tap, including those that start nothing, so no row stays highlighted.
    tv.deselectRowAtIndexPath(ip, true);
}

void KVLocalizationViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) {
    // Any button but Cancel means Retry. The request's start notification then resets the screen
    // as for a first attempt.
    if (index != alert.cancelButtonIndex() && versionDownloadURL_ && localizationModule_)
        localizationModule_->loadLocalizationFileVersionFromURL(*versionDownloadURL_);
}
