/*
 * Lists voices in two sections and fetches voice packs over a serial queue. Both a tap on a
 * downloadable row and the update sequence end in download(); the downloader then calls back on
 * the queue, and onMain carries each result to the main thread, where unpacked() either chooses
 * the new voice or moves on to the next pack. currentFileDownloader_ marks the transfer in
 * progress, while currentVoiceToUpdate_ and currentUrlToUpdate_ hold the place in the update
 * sequence. Rows aren't cached: each table call asks the voice manager again.
 */
#include "app/settingsscreens/VoiceFBVoicePickerTableViewController.h"

#include <atomic>
#include <cstdio>

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/settingskit/SettingChange.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/Voice.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {
// Downloads and unpacking, one at a time, off the main thread.
platform::SerialQueue& voiceQueue() {
    // One queue for all pickers, made on first use, so a download started from a second picker
    // waits behind the first one's.
    static platform::SerialQueue queue("voice downloads");
    return queue;
}

// The voice travels with the downloader as its context, so the callbacks needn't read the
// controller's members from the download thread.
std::shared_ptr<Voice> voiceOf(const LargeFileDownloader& d) { return d.context().asObject<Voice>(); }

// Atomic because setDownloadTimeouts may run on another thread than download(), which reads them.
std::atomic<double> gConnectTimeout{0}, gStallTimeout{0};
}  // namespace

// The queued job holds its own reference to the downloader, so dropping ours wouldn't stop the
// transfer. The overlay sits in the window, not in this controller's view, and would stay on
// screen if it weren't removed here.
VoiceFBVoicePickerTableViewController::~VoiceFBVoicePickerTableViewController() {
    if (currentFileDownloader_) currentFileDownloader_->cancel();
    if (outerProgressView_) outerProgressView_->removeFromSuperview();
}

// Posts `f` with only a weak reference: a waiting call doesn't keep a closed screen alive, and it
// does nothing once the controller is gone. While `f` runs, the locked pointer holds the
// controller.
template <class F> void VoiceFBVoicePickerTableViewController::onMain(F f) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::MainLoop::main().post([weak, f = std::move(f)]() mutable {
        if (auto self = weak.lock()) f(static_cast<VoiceFBVoicePickerTableViewController&>(*self));
    });
}

// The array position is the language number: 1 gives "flagImage_DE.png", while 6 or -1 gives an
// empty string, for which the cell shows no picture.
std::string VoiceFBVoicePickerTableViewController::flagImageForLanguage(int language) {
    static const char* const flags[] = {"flagImage_EN.png", "flagImage_DE.png", "flagImage_ES.png",
                                        "flagImage_IT.png", "flagImage_FR.png", "flagImage_JP.png"};
    return language >= 0 && language < 6 ? flags[language] : "";
}

// Null when there is no voice feedback module, so callers check the result before using it.
std::shared_ptr<VoiceManager> VoiceFBVoicePickerTableViewController::voiceManager() const {
    auto module = VoiceFeedbackModule::sharedVoiceFeedbackModule();
    return module ? module->voiceManager() : nullptr;
}

// Returns a fresh list on each call, so its length can differ from the one the table last counted.
// Without a manager both sections are empty.
std::vector<std::shared_ptr<Voice>> VoiceFBVoicePickerTableViewController::voicesIn(int section) const {
    auto manager = voiceManager();
    if (!manager) return {};
    return section == 0 ? manager->locallyAvaialableVoices() : manager->downloadableVoices();
}

// ---- view ----

void VoiceFBVoicePickerTableViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    root->setAutoresizesSubviews(true);
    tableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    auto self = std::static_pointer_cast<VoiceFBVoicePickerTableViewController>(ui::ViewController::shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    root->addSubview(tableView_);

    // Built here but not added to root: showOverlay puts it in the window, so that it covers more
    // than this screen's own view. That is why it is 480 points high and root only 416.
    outerProgressView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
    outerProgressView_->setBackgroundColor(ui::Color(0, 0, 0, 0.5f));
    innerProgressView_ = std::make_shared<ui::View>(ui::Rect{30, 150, 260, 170});
    innerProgressView_->setBackgroundColor(ui::Color(0.1f, 0.1f, 0.1f, 0.9f));
    outerProgressView_->addSubview(innerProgressView_);
    progressDownloadLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 14, 240, 22});
    progressVoiceLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 40, 240, 22});
    for (auto& label : {progressDownloadLabel_, progressVoiceLabel_}) {
        label->setTextColor(ui::Color::white());
        label->setBackgroundColor(std::nullopt);
        label->setTextAlignment(ui::TextAlignment::Center);
        innerProgressView_->addSubview(label);
    }
    progressDownloadLabel_->setFont(ui::Font::bold(17));
    progressActivityIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    // Centred in the 260-point panel: 120 plus half of 20 is 130. The progress bar (20 + 110) and
    // the Cancel button (60 + 70) share that centre.
    progressActivityIndicator_->setFrame({120, 68, 20, 20});
    innerProgressView_->addSubview(progressActivityIndicator_);
    progressView_ = std::make_shared<ui::ProgressView>(ui::ProgressView::Style::Bar);
    progressView_->setFrame({20, 96, 220, 10});
    innerProgressView_->addSubview(progressView_);
    progressCancelButton_ = ui::Button::make(ui::Button::Type::Custom, {60, 118, 140, 38});
    progressCancelButton_->addTarget([this](ui::Control&) { cancelDownload(); }, ui::TouchUpInside);
    innerProgressView_->addSubview(progressCancelButton_);
    setView(root);
}

void VoiceFBVoicePickerTableViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (auto sheet = KVStyleSheet::globalStyleSheet())
        sheet->styleElementWithStyles(*this, "VoiceFBVoicePickerTableViewController");
    tableView_->setBackgroundColor(ui::Color::clear());
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setSeparatorColor(ui::Color::clear());
    // A picture given through setBackgroundImage wins. The default depends on voicesToUpdate_, so
    // update mode must be set before the view loads.
    if (backgroundImage_.isNull())
        backgroundImage_ = ui::Image::named(voicesToUpdate_.isNull() ? "default_bg.png" : "default_bg_plus_50px.png");
    auto background = std::make_shared<ui::ImageView>(view()->bounds());
    // A small tile (the plain background) repeats: stretched, its dots would smear into grey
    // smudges. A picture the size of the screen stretches.
    if (backgroundImage_.size().width * 2 < view()->bounds().width()) {
        // In a view 320 points wide, a picture 159 wide is tiled, and one 160 wide is stretched.
        background->setBackgroundColor(ui::Color::withPattern(backgroundImage_));
    } else {
        background->setImage(backgroundImage_);
        background->setContentMode(ui::ContentMode::ScaleToFill);
    }
    background->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Index 0 puts the picture behind the table added in loadView, whose clear background lets it
    // show through.
    view()->insertSubview(background, 0);
    // The grey look of the glass-style buttons.
    progressCancelButton_->setBackgroundColor(ui::Color(0.45f, 0.45f, 0.45f, 1));
    progressCancelButton_->setCornerRadius(8);
    progressCancelButton_->setTitleColor(ui::Color::white());
    progressDownloadLabel_->setText(KVLocalizedString("Downloading", "Downloading"));
    progressCancelButton_->setTitle(KVLocalizedString("Cancel", "Cancel"));
    setTitle(KVLocalizedString("Language", "Language"));
}

// The update starts here and not in viewDidLoad because showOverlay needs the view's window. The
// screen can appear more than once; without updateStarted_, a second appearance would step to the
// next voice while a pack is still on its way.
void VoiceFBVoicePickerTableViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (voicesToUpdate_.isNull()) tellIfNoVoices();
    if (voicesToUpdate_.isNull() || updateStarted_) return;
    updateStarted_ = true;
    nextVoiceToUpdate();
}

// ---- list ----

int VoiceFBVoicePickerTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return int(voicesIn(section).size());
}

std::shared_ptr<ui::TableViewCell> VoiceFBVoicePickerTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tv, const ui::IndexPath& ip) {
    auto cell = tv.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    }
    cell->setBackgroundColor(ui::Color::white());
    const auto voices = voicesIn(ip.section);
    // The list is read anew and may have become shorter since the table counted its rows. The cast
    // also turns a negative row into a huge number, so this one test covers both ends.
    if (std::size_t(ip.row) >= voices.size()) return cell;
    const auto& voice = voices[std::size_t(ip.row)];
    cell->textLabel().setText(KVLocalizedString(voice->name(), ""));
    cell->textLabel().setTextColor(ui::Color(0.15f, 0.15f, 0.15f, 1));
    const std::string flag = flagImageForLanguage(voice->language());
    // The empty image clears the flag a reused cell may still carry.
    cell->imageView().setImage(flag.empty() ? ui::Image() : ui::Image::named(flag));
    auto manager = voiceManager();
    // The current voice is matched by voiceId, so the checkmark doesn't depend on the manager
    // handing out the same object in both places.
    auto current = manager ? manager->currentVoice() : nullptr;
    cell->setAccessoryType(current && current->voiceId() == voice->voiceId() ? ui::TableViewCellAccessory::Checkmark
                                                                              : ui::TableViewCellAccessory::None);
    if (auto sheet = KVStyleSheet::globalStyleSheet())
        sheet->styleElementWithStyles(*cell, ip.row % 2 == 0 ? "General.tableView.cell"
                                                             : "General.tableView.cell General.tableView.cell2");
    return cell;
}

void VoiceFBVoicePickerTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    const auto voices = voicesIn(ip.section);
    if (std::size_t(ip.row) >= voices.size()) return;
    const auto voice = voices[std::size_t(ip.row)];
    if (ip.section == 0) {
        chooseVoice(voice);
    } else if (auto manager = voiceManager(); manager && !currentFileDownloader_) {
        // Reached only when no download is running. That test is needed because the overlay
        // appears only after downloadingWillStart has come through the main loop, and until then
        // the rows can still be tapped.
        download(voice, manager->downloadURLForVoice(*voice));
    }
}

// changeSettings returns an empty string on success and the reason otherwise. The reload comes
// after the save and the notice because the cells take the checkmark from the manager's
// currentVoice(), not from `voice`.
void VoiceFBVoicePickerTableViewController::chooseVoice(const std::shared_ptr<Voice>& voice) {
    // A choice that could not be saved leaves the checkmark where it was.
    const std::string why = changeSettings(this, platform::Dictionary{{"vfbVoiceId", voice->voiceId()}});
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceSettingsChanged, this);
    if (tableView_) tableView_->reloadData();
    if (!why.empty()) makeSettingNotSavedAlert(why)->show();
}

void VoiceFBVoicePickerTableViewController::tellIfNoVoices() {
    auto manager = voiceManager();
    if (!manager || !manager->voices().empty()) return;
    // Storage always lists the voices: none means they could not be read. Read again, in case
    // what kept them (a full disk at the start) has gone.
    manager->notifyVoiceSettingsChanged();
    // Reloads before the second check, so voices that have come back show up at once and no alert
    // follows.
    if (tableView_) tableView_->reloadData();
    if (!manager->voices().empty()) return;
    std::string why;
    // Called only for the reason it writes to `why`. If none comes back, or there is no database
    // to ask, the fixed text below is used.
    if (auto db = DBModule::globalDBModule()) db->readVoices(&why);
    if (why.empty()) why = "the ride database holds no voices";
    makeVoicesUnreadableAlert(why)->show();
}

// ---- downloads ----

void VoiceFBVoicePickerTableViewController::setDownloadTimeouts(double connectSeconds, double stallSeconds) {
    // Takes effect with the next download, not the running one. download() uses the pair only if
    // both are above 0: 5 and 0 leave the downloader's own limits in force.
    gConnectTimeout = connectSeconds;
    gStallTimeout = stallSeconds;
}

// `voice` must not be null. The pack goes to download.zip in the voice's own folder, the name
// downloadingDidEnd later passes on for unpacking. Several packs for one voice share that file, so
// the next may start only once the previous one is unpacked.
void VoiceFBVoicePickerTableViewController::download(const std::shared_ptr<Voice>& voice, const std::string& url) {
    auto downloader = LargeFileDownloader::initWithUrlAndFileName(url, voice->path() + "/" + kDownloadFileName);
    downloader->setMaxBytes(VoiceManager::kMaxVoicePackBytes);
    if (gConnectTimeout > 0 && gStallTimeout > 0) downloader->setTimeouts(gConnectTimeout, gStallTimeout);
    downloader->setContext(platform::Value::object(voice));
    // This pointer shares ownership with the controller but points to its
    // LargeFileDownloaderDelegate part.
    downloader->setDelegate(
        std::shared_ptr<LargeFileDownloaderDelegate>(ui::ViewController::shared_from_this(), this));
    // Set before the job is queued, so cancelDownload can also reach a downloader that is still
    // waiting its turn.
    currentFileDownloader_ = downloader;
    // The lambda's copy keeps the downloader alive for the whole transfer, even after
    // currentFileDownloader_ has been reset.
    voiceQueue().async([downloader] { downloader->startDownloading(); });
}

// The voice is taken out here, on the download's thread, because `d` is only a reference and the
// posted call runs later.
void VoiceFBVoicePickerTableViewController::downloadingWillStart(LargeFileDownloader& d) {
    auto voice = voiceOf(d);
    onMain([voice](VoiceFBVoicePickerTableViewController& self) { self.showOverlay(voice); });
}

void VoiceFBVoicePickerTableViewController::downloadProgressForUpdatedTo(LargeFileDownloader&, float progress) {
    onMain([progress](VoiceFBVoicePickerTableViewController& self) { self.progressView_->setProgress(progress); });
}

void VoiceFBVoicePickerTableViewController::downloadingDidEnd(LargeFileDownloader& d) {
    auto voice = voiceOf(d);
    auto manager = voiceManager();
    // Must be posted before the call to unpacked(). In update mode unpacked() starts the next
    // download, and a reset coming after it would drop the new downloader. isDownloading() is
    // therefore already false while the pack is being unpacked, though the overlay stays up.
    onMain([](VoiceFBVoicePickerTableViewController& self) {
        self.progressView_->setProgress(1.0f);
        self.currentFileDownloader_.reset();
    });
    // Still on the download's queue: unpacking stays off the main thread.
    std::string why;
    // An empty `why` means success to unpacked(). lastUnpackError() is read straight after the
    // failed call, before this queue can start on another pack.
    if (!manager || !voice) why = "no voice to unpack";
    else if (!manager->unzipVoiceFromZip(voice, kDownloadFileName)) why = manager->lastUnpackError();
    onMain([voice, why](VoiceFBVoicePickerTableViewController& self) { self.unpacked(voice, why); });
}

void VoiceFBVoicePickerTableViewController::downloadingForFailedWithError(LargeFileDownloader&,
                                                                          const LargeFileDownloadError& error) {
    // The rider reads the plain words; the transfer's own account goes to the log.
    std::fprintf(stderr, "voice pack download failed: %s\n", error.domain.c_str());
    // Copied because `error` is a reference and the posted call runs after this callback has
    // returned.
    const std::string why = error.description;
    // The overlay stays up with the failure mark until the rider presses Cancel. In update mode
    // nothing moves on to the next pack, so the sequence stops here.
    onMain([why](VoiceFBVoicePickerTableViewController& self) {
        self.showFailure(why);
        self.currentFileDownloader_.reset();
    });
}

// Ends in one of three ways: a failure leaves the marked overlay on screen, update mode goes on to
// the next pack without changing the chosen voice, and a single download closes the overlay and
// chooses its voice.
void VoiceFBVoicePickerTableViewController::unpacked(const std::shared_ptr<Voice>& voice, const std::string& why) {
    if (!why.empty()) {
        showFailure(why);
        return;
    }
    if (!voicesToUpdate_.isNull()) {
        nextUrlToUpdate();
        return;
    }
    if (tableView_) tableView_->reloadData();
    hideOverlay();
    chooseVoice(voice);
}

// Also dismisses the overlay after a failure, when there may be no downloader left to cancel. In
// update mode it gives up the remaining voices too; the one in progress isn't recorded as updated,
// since that happens only after its last pack.
void VoiceFBVoicePickerTableViewController::cancelDownload() {
    if (currentFileDownloader_) currentFileDownloader_->cancel();
    currentFileDownloader_.reset();
    hideOverlay();
    if (!voicesToUpdate_.isNull()) close();
}

// ---- overlay ----

void VoiceFBVoicePickerTableViewController::showOverlay(const std::shared_ptr<Voice>& voice) {
    if (!outerProgressView_) return;
    // Added to the window once; hideOverlay only hides it, so later calls just show it again. A
    // view that isn't in a window has nowhere to put it, and the overlay stays detached.
    if (!outerProgressView_->superview())
        if (auto* window = view()->window()) window->addSubview(outerProgressView_);
    innerProgressView_->setCornerRadius(kInnerCornerRadius);
    outerProgressView_->setHidden(false);
    // Undoes showFailure, which hides the bar. Update mode comes through here for each pack, so
    // progress starts again from 0 every time.
    progressView_->setHidden(false);
    progressView_->setProgress(0);
    progressActivityIndicator_->startAnimating();
    progressVoiceLabel_->setText(voice ? KVLocalizedString(voice->name(), "") : std::string());
}

void VoiceFBVoicePickerTableViewController::hideOverlay() {
    if (!outerProgressView_) return;
    outerProgressView_->setHidden(true);
    progressActivityIndicator_->stopAnimating();
}

void VoiceFBVoicePickerTableViewController::showFailure(const std::string& why) {
    // Read before the label changes, so the alert gets the plain name: the label goes from
    // "English" to "English ... Failed", the alert still says "English".
    const std::string voice = progressVoiceLabel_->text();
    progressVoiceLabel_->setText(voice + " ... " + KVLocalizedString("Failed", "Failed"));
    progressActivityIndicator_->stopAnimating();
    progressView_->setHidden(true);
    makeVoiceNotDownloadedAlert(voice, why.empty() ? KVLocalizedString("Failed", "Failed") : why)->show();
}

// ---- update mode ----

std::shared_ptr<Voice> VoiceFBVoicePickerTableViewController::voiceAt(std::size_t index) const {
    return voicesToUpdate_.at(index).asObject<Voice>();
}

// Starts from -1, so the first call takes voice 0. With two voices the calls use 0 and 1, and the
// third finds 2 and closes the screen. A missing manager closes it as well.
void VoiceFBVoicePickerTableViewController::nextVoiceToUpdate() {
    ++currentVoiceToUpdate_;
    auto manager = voiceManager();
    if (std::size_t(currentVoiceToUpdate_) >= voicesToUpdate_.size() || !manager) {
        close();
        return;
    }
    auto voice = voiceAt(std::size_t(currentVoiceToUpdate_));
    if (!voice) {  // not a voice record: nothing to update
        nextVoiceToUpdate();
        return;
    }
    showOverlay(voice);
    urlsNeededToUpdate_ = manager->updateURLsForVoice(*voice);
    // nextUrlToUpdate adds one before it reads, so -1 makes it begin with the first address of the
    // new list.
    currentUrlToUpdate_ = -1;
    nextUrlToUpdate();
}

// Called once to begin a voice and again after each unpacked pack. With two addresses, calls one
// and two download, and the third records the voice as updated and moves on. An empty list goes
// straight to recording.
void VoiceFBVoicePickerTableViewController::nextUrlToUpdate() {
    ++currentUrlToUpdate_;
    auto voice = voiceAt(std::size_t(currentVoiceToUpdate_));
    if (std::size_t(currentUrlToUpdate_) < urlsNeededToUpdate_.size()) {
        download(voice, urlsNeededToUpdate_[std::size_t(currentUrlToUpdate_)]);
        return;
    }
    // Reached only when every pack of this voice has been unpacked, because unpacked() returns
    // early on a failure. Without a database the version isn't recorded, but the sequence still
    // continues.
    if (auto db = DBModule::globalDBModule(); db && voice) db->updatedVoiceToVersion(voice, voice->currentMaxVersion());
    nextVoiceToUpdate();
}

// Posts the notice after a cancel too, since packs unpacked before it have already changed voices
// on the phone. The overlay has to be hidden explicitly because it belongs to the window and
// wouldn't leave with this view.
void VoiceFBVoicePickerTableViewController::close() {
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceSettingsChanged, this);
    hideOverlay();
    // The flag must match how the screen was opened: dismissed if presented by the voice update,
    // otherwise popped from its navigation controller.
    if (didShownFromUpdateVoices_) {
        dismissViewController(true);
    } else if (auto* nav = navigationController()) {
        nav->popViewController(true);
    }
}
