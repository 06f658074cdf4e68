#pragma once
// The voices of the voice coach: the list from storage (the voice table), the voice in use
// (the setting vfbVoiceId, else the first of the list), the word-gender tables of the number
// rules, the download and update addresses of voice packs below the asset server's base
// address (the configuration's "vfbVoicesBaseUrl"), the unpacking of a downloaded pack, and the
// question at start-up whether to update packs older than the current pack version.
//
// Two voices are built in (their words are resources); every other voice is on the device only
// once its pack was downloaded and unpacked into its folder of the documents folder. A pack is
// taken when it holds words of the voice's language (VoiceResources::wordsOfLanguage), each a
// sound the players decode; a word it lacks is left out when spoken. An update is taken when
// each word it brings is a sound. A voice the voice table records as on the device whose folder
// holds no word that sounds (an earlier build recorded the voices of its own packs so before
// unpacking them, and took packs of no sound) is taken as not on the device, so it can be
// downloaded again; the table itself is left as it is.
//
// Main thread, except unzipVoiceFromZip (the voice chooser unpacks on a background thread):
// the list and the current voice are guarded.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/records/Voice.h"
#include "framework/session/KVAlertView.h"
#include "platform/NotificationCenter.h"

class KVFrameworkSettings;
class LanguageWordGender;

using VoiceRef = std::shared_ptr<Voice>;

class VoiceManager : public KVAlertViewDelegate, public std::enable_shared_from_this<VoiceManager> {
public:
    static constexpr char kDefaultAssetServerBaseUrl[] = "https://assets.fennowlark.com/";
    // A voice pack's archive is a few megabytes of short sounds; far more is no voice pack.
    static constexpr std::int64_t kMaxVoicePackBytes = 64ll << 20;
    static constexpr char kDownloadZipName[] = "download.zip";
    static constexpr int kUpdateAlertTag = 4711;
    // A pack larger than this is refused: recorded words are a few kilobytes each.
    static constexpr std::size_t kMaxPackEntries = 2000;
    static constexpr std::uint64_t kMaxPackBytes = 64ull * 1024 * 1024;

    // Loads the voices, builds the gender tables, observes "kNotifyVoiceSettingsChanged" and
    // checks for voices to update.
    static std::shared_ptr<VoiceManager> create(std::shared_ptr<KVFrameworkSettings> settings = nullptr);
    ~VoiceManager() override;
    VoiceManager(const VoiceManager&) = delete;
    VoiceManager& operator=(const VoiceManager&) = delete;

    std::vector<VoiceRef> voices() const;
    // Cached until the voice settings change or a pack was unpacked.
    VoiceRef currentVoice();
    VoiceRef findCurrentVoice() const;
    std::shared_ptr<const LanguageWordGender> currentLanguageWordGender();
    const std::map<int, std::shared_ptr<const LanguageWordGender>>& genderWordDictionary() const { return genders_; }
    std::vector<VoiceRef> locallyAvaialableVoices() const;
    std::vector<VoiceRef> downloadableVoices() const;
    void notifyVoiceSettingsChanged();

    std::string downloadURLForVoice(const Voice& voice) const;
    // Oldest step first; empty when the voice is current.
    std::vector<std::string> updateURLsForVoice(const Voice& voice) const;
    // Unpacks `zipName` in the voice's folder into that folder (checked entries, capped sizes,
    // into a temporary folder first, the words checked there), records the voice as on the
    // device when it came out whole, and always deletes the zip. False when the pack was
    // refused; the folder is then as it was.
    bool unzipVoiceFromZip(const VoiceRef& voice, const std::string& zipName);
    void finishedDownloadingVoice(const VoiceRef& voice);
    std::vector<VoiceRef> findVoicesThatNeedUpdates() const;
    void checkForVoicesToUpdate();
    void askToUpdateVoices(const std::vector<VoiceRef>& voices);
    void alertViewClickedButtonAtIndex(KVAlertView& alert, int buttonIndex) override;

    const std::shared_ptr<KVFrameworkSettings>& settings() const { return settings_; }
    void setSettings(std::shared_ptr<KVFrameworkSettings> s) { settings_ = std::move(s); }
    std::vector<VoiceRef> voicesToUpdate() const;
    void setVoicesToUpdate(std::vector<VoiceRef> v);
    // Ends in "/".
    std::string assetServerBaseUrl() const;
    void setAssetServerBaseUrl(std::string url);
    // Why the last unpacking failed; empty after a success.
    std::string lastUnpackError() const;

private:
    // Unpacks a pack into the voice's folder and records the voice when it came out whole.
    bool unpackVoice(const VoiceRef& voice, const std::string& zipPath);
    explicit VoiceManager(std::shared_ptr<KVFrameworkSettings> settings);
    void init();
    void reloadVoices();
    void initializeLanguages();

    std::shared_ptr<KVFrameworkSettings> settings_;
    mutable std::mutex mutex_;
    std::vector<VoiceRef> voices_;
    VoiceRef currentVoice_;
    std::vector<VoiceRef> voicesToUpdate_;
    std::string baseUrl_;
    std::string lastUnpackError_;
    std::map<int, std::shared_ptr<const LanguageWordGender>> genders_;
    // Held while shown: the alert answers its buttons only while someone holds it.
    std::shared_ptr<KVAlertView> updateAlert_;
    platform::ObserverToken settingsObserver_;
};
