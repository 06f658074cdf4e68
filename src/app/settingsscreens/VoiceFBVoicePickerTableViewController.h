#pragma once
// The voice of the spoken announcements: the voices on the phone (a tap chooses one) and the
// voices that can be downloaded (a tap downloads, unpacks and chooses one). In update mode,
// opened by the application with the voices whose packs are old, it downloads every update
// pack of every voice in turn and closes itself. Downloads and unpacking run on a background
// queue; everything they lead to comes back to the main thread. Main thread only otherwise.
#include <memory>
#include <string>
#include <vector>

#include "framework/common/LargeFileDownloader.h"
#include "platform/Value.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class Voice;
class VoiceManager;

class VoiceFBVoicePickerTableViewController : public ui::ViewController,
                                              public ui::TableViewDataSource,
                                              public ui::TableViewDelegate,
                                              public LargeFileDownloaderDelegate {
public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kDownloadFileName = "download.zip";
    static constexpr float kInnerCornerRadius = 20;  // points, the progress panel

    VoiceFBVoicePickerTableViewController() : ui::ViewController("VoiceFBVoicePickerTableViewController") {}
    ~VoiceFBVoicePickerTableViewController() override;
    std::string className() const override { return "VoiceFBVoicePickerTableViewController"; }

    // Update mode when set: the voices (objects of Voice) whose packs are to be updated.
    const platform::Value& voicesToUpdate() const { return voicesToUpdate_; }
    void setVoicesToUpdate(platform::Value voices) { voicesToUpdate_ = std::move(voices); }
    bool didShownFromUpdateVoices() const { return didShownFromUpdateVoices_; }
    void setDidShownFromUpdateVoices(bool on) { didShownFromUpdateVoices_ = on; }
    void setBackgroundImage(ui::Image image) { backgroundImage_ = std::move(image); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    // Download delegate: called on the download's thread, handed to the main thread.
    void downloadingWillStart(LargeFileDownloader& d) override;
    void downloadProgressForUpdatedTo(LargeFileDownloader& d, float progress) override;
    void downloadingDidEnd(LargeFileDownloader& d) override;
    void downloadingForFailedWithError(LargeFileDownloader& d, const LargeFileDownloadError& error) override;

    void cancelDownload();
    void chooseVoice(const std::shared_ptr<Voice>& voice);

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& outerProgressView() const { return outerProgressView_; }
    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<ui::Label>& progressVoiceLabel() const { return progressVoiceLabel_; }
    const std::shared_ptr<ui::Button>& progressCancelButton() const { return progressCancelButton_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& progressActivityIndicator() const { return progressActivityIndicator_; }
    bool isDownloading() const { return currentFileDownloader_ != nullptr; }
    // The flag picture of a voice language (0 English to 5 Japanese); empty for others.
    static std::string flagImageForLanguage(int language);
    // How long a download may wait for the connection and for each next byte (the downloader's
    // own limits when 0); tests shorten them so that a server that never answers ends quickly.
    static void setDownloadTimeouts(double connectSeconds, double stallSeconds);

private:
    std::shared_ptr<VoiceManager> voiceManager() const;
    std::vector<std::shared_ptr<Voice>> voicesIn(int section) const;
    std::shared_ptr<Voice> voiceAt(std::size_t index) const;
    void download(const std::shared_ptr<Voice>& voice, const std::string& url);
    // `why`: why the pack could not be unpacked and kept; empty when it was.
    void unpacked(const std::shared_ptr<Voice>& voice, const std::string& why);
    void showOverlay(const std::shared_ptr<Voice>& voice);
    void hideOverlay();
    // The overlay's failure mark, and why in an alert (the system's words).
    void showFailure(const std::string& why);
    // Voices that could not be read are told, not shown as an empty list.
    void tellIfNoVoices();
    void nextVoiceToUpdate();
    void nextUrlToUpdate();
    void close();
    template <class F> void onMain(F f);

    platform::Value voicesToUpdate_;
    int currentVoiceToUpdate_ = -1;
    std::vector<std::string> urlsNeededToUpdate_;
    int currentUrlToUpdate_ = -1;
    std::shared_ptr<LargeFileDownloader> currentFileDownloader_;
    bool didShownFromUpdateVoices_ = false;
    bool updateStarted_ = false;
    ui::Image backgroundImage_;

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> outerProgressView_, innerProgressView_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::shared_ptr<ui::ActivityIndicatorView> progressActivityIndicator_;
    std::shared_ptr<ui::Label> progressDownloadLabel_, progressVoiceLabel_;
    std::shared_ptr<ui::Button> progressCancelButton_;
};
