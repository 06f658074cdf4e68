#include "framework/voice/VoiceManager.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/voice/LanguageWordGender.h"
#include "framework/voice/VoiceResources.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/audio/AudioSource.h"
#include "platform/zip/ZipArchive.h"

namespace {

std::string withTrailingSlash(std::string url) {
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}

std::string replaceFirst(std::string text, const std::string& what, const std::string& with) {
    if (auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// A word file the players can sound: it decodes to at least one frame. A name ending in
// ".mp3" over text or an empty file is no word.
bool isSound(const std::string& path) {
    const auto length = platform::measureAudioFile(path);
    return length && length->frames > 0;
}

// Whether the voice's folder holds at least one recorded word that sounds: an earlier build
// recorded the voices of its own packs as on the device before their words were unpacked, and
// took packs whose words were no sound. A bounded look, since the folder is ours but its content
// is not.
bool hasWordFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    std::size_t looked = 0;
    for (; !ec && it != fs::directory_iterator() && looked <= VoiceManager::kMaxPackEntries; it.increment(ec), ++looked) {
        std::error_code statusError;
        if (it->symlink_status(statusError).type() == fs::file_type::regular && it->path().extension() == ".mp3" &&
            isSound(it->path().string()))
            return true;
    }
    return false;
}

// Why an unpacked pack may not go into the voice's folder; empty when it may. A whole pack
// brings at least one word of the voice's language (a word it lacks is left out when spoken, and
// reported); an update may bring none. Either way each word file it brings must sound, or it
// would silence the word it stands for.
std::string refusedPack(int language, bool update, const std::string& folder, const std::vector<std::string>& files) {
    const std::vector<std::string> words = VoiceResources::wordsOfLanguage(language);
    if (words.empty()) return "no word list for the voice's language " + std::to_string(language);
    const std::set<std::string> packed(files.begin(), files.end());
    std::size_t brought = 0;
    for (const std::string& word : words) {
        const std::string file = word + ".mp3";
        if (!packed.count(file)) continue;
        if (!isSound(platform::files::join(folder, file))) return "the word file \"" + file + "\" is no sound";
        ++brought;
    }
    if (update || brought > 0) return {};
    return "the pack holds none of the voice's " + std::to_string(words.size()) + " words";
}

}  // namespace

std::shared_ptr<VoiceManager> VoiceManager::create(std::shared_ptr<KVFrameworkSettings> settings) {
    std::shared_ptr<VoiceManager> manager(new VoiceManager(std::move(settings)));
    manager->init();
    return manager;
}

VoiceManager::VoiceManager(std::shared_ptr<KVFrameworkSettings> settings)
    : settings_(std::move(settings)),
      baseUrl_(withTrailingSlash(platform::Config::shared().value("vfbVoicesBaseUrl", kDefaultAssetServerBaseUrl))) {}

VoiceManager::~VoiceManager() {
    if (updateAlert_) updateAlert_->setDelegate(nullptr);
}

void VoiceManager::init() {
    reloadVoices();
    initializeLanguages();
    std::weak_ptr<VoiceManager> weak = weak_from_this();
    settingsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyVoiceSettingsChanged, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->notifyVoiceSettingsChanged();
        });
    checkForVoicesToUpdate();
}

void VoiceManager::reloadVoices() {
    VoiceResources::forgetKnownFiles();  // a pack came, went or changed
    auto storage = KVFramework::sharedKVFramework()->storage();
    std::vector<VoiceRef> loaded = storage ? storage->allVoices() : std::vector<VoiceRef>{};
    // Recorded as on the device but without its words: downloadable again, so the chooser
    // offers the pack instead of a voice that speaks nothing.
    for (const VoiceRef& v : loaded)
        if (v && !v->isBuiltIn() && v->isAvailableLocally() && !hasWordFiles(v->path())) v->setIsAvailableLocally(false);
    std::lock_guard lock(mutex_);
    voices_ = std::move(loaded);
}

void VoiceManager::initializeLanguages() {
    // English, German, Spanish and Italian share one table; French counts miles as masculine.
    auto shared = std::make_shared<const LanguageWordGender>(
        std::vector<std::string>{"kilometer", "kilometers"},
        std::vector<std::string>{"second", "seconds", "mile", "miles", "minute", "minutes", "kCal", "hour", "hours"});
    auto french = std::make_shared<const LanguageWordGender>(
        std::vector<std::string>{"kilometer", "kilometers", "mile", "miles"},
        std::vector<std::string>{"second", "seconds", "minute", "minutes", "kCal", "hour", "hours"});
    genders_ = {{0, shared}, {1, shared}, {2, shared}, {3, shared}, {4, french}};
}

std::vector<VoiceRef> VoiceManager::voices() const {
    std::lock_guard lock(mutex_);
    return voices_;
}

VoiceRef VoiceManager::currentVoice() {
    {
        std::lock_guard lock(mutex_);
        if (currentVoice_) return currentVoice_;
    }
    // Storage always lists voices: none means they could not be read (tables a full disk kept
    // from being made at the start). Read again, so the next word is spoken once there is room.
    if (voices().empty()) reloadVoices();
    VoiceRef found = findCurrentVoice();
    std::lock_guard lock(mutex_);
    currentVoice_ = found;
    return found;
}

VoiceRef VoiceManager::findCurrentVoice() const {
    const std::int32_t wanted = settings_ ? settings_->vfbVoiceId() : 0;
    std::lock_guard lock(mutex_);
    for (const VoiceRef& v : voices_)
        if (v->voiceId() == wanted) return v;
    return voices_.empty() ? nullptr : voices_.front();
}

std::shared_ptr<const LanguageWordGender> VoiceManager::currentLanguageWordGender() {
    VoiceRef voice = currentVoice();
    if (!voice) return nullptr;
    auto it = genders_.find(voice->language());
    return it == genders_.end() ? nullptr : it->second;
}

std::vector<VoiceRef> VoiceManager::locallyAvaialableVoices() const {
    std::vector<VoiceRef> list;
    for (const VoiceRef& v : voices())
        if (v->isAvailableLocally()) list.push_back(v);
    return list;
}

std::vector<VoiceRef> VoiceManager::downloadableVoices() const {
    std::vector<VoiceRef> list;
    for (const VoiceRef& v : voices())
        if (!v->isAvailableLocally()) list.push_back(v);
    return list;
}

void VoiceManager::notifyVoiceSettingsChanged() {
    reloadVoices();
    {
        std::lock_guard lock(mutex_);
        currentVoice_.reset();
    }
    platform::NotificationCenter::defaultCenter().post(kNotifySettingsData, this);
}

std::string VoiceManager::downloadURLForVoice(const Voice& voice) const {
    const std::string& ext = KVFramework::sharedKVFramework()->vfbVoicesDownloadURLExtension();
    const std::string& name = voice.systemName();
    return assetServerBaseUrl() + "voices/ios" + ext + "/" + name + "/" + name + "_v" +
           std::to_string(voice.currentMaxVersion()) + ".zip";
}

std::vector<std::string> VoiceManager::updateURLsForVoice(const Voice& voice) const {
    const std::string& ext = KVFramework::sharedKVFramework()->vfbVoicesDownloadURLExtension();
    const std::string& name = voice.systemName();
    const std::string base = assetServerBaseUrl();
    std::vector<std::string> urls;
    for (std::int32_t v = voice.version(); v < voice.currentMaxVersion(); ++v)
        urls.push_back(base + "voices/ios" + ext + "/" + name + "/" + name + "_u" + std::to_string(v) + "_" +
                       std::to_string(v + 1) + ".zip");
    return urls;
}

bool VoiceManager::unzipVoiceFromZip(const VoiceRef& voice, const std::string& zipName) {
    if (!voice) return false;
    const std::string zipPath = platform::files::join(voice->path(), zipName);
    const bool safeName = zipName.find('/') == std::string::npos && zipName != "..";
    if (voice->isBuiltIn() || !safeName) {
        std::lock_guard lock(mutex_);
        lastUnpackError_ = "not a downloaded voice pack";
        return false;
    }
    const bool ok = unpackVoice(voice, zipPath);
    platform::files::remove(zipPath);
    return ok;
}

bool VoiceManager::unpackVoice(const VoiceRef& voice, const std::string& zipPath) {
    platform::zip::UnpackLimits limits;
    limits.maxEntries = kMaxPackEntries;
    limits.maxTotalBytes = kMaxPackBytes;
    // An update is for a voice on the device; any other voice gets its whole pack.
    bool update = voice->isAvailableLocally();
    for (const VoiceRef& v : voices())
        if (v->voiceId() == voice->voiceId()) update = v->isAvailableLocally();
    const int language = voice->language();
    const platform::zip::UnpackResult result = platform::zip::unpack(
        zipPath, voice->path(), limits, [language, update](const std::string& folder, const std::vector<std::string>& files) {
            return refusedPack(language, update, folder, files);
        });
    VoiceResources::forgetKnownFiles();
    {
        std::lock_guard lock(mutex_);
        lastUnpackError_ = result.ok ? std::string() : result.error;
    }
    if (!result.ok) return false;
    finishedDownloadingVoice(voice);
    // A pack the voice table could not record is not on the device: it is offered again.
    for (const VoiceRef& v : voices())
        if (v->voiceId() == voice->voiceId() && !v->isAvailableLocally()) {
            std::lock_guard lock(mutex_);
            lastUnpackError_ = "the voice could not be recorded as on the device in the ride database";
            return false;
        }
    return true;
}

void VoiceManager::finishedDownloadingVoice(const VoiceRef& voice) {
    if (auto storage = KVFramework::sharedKVFramework()->storage()) storage->setVoiceLocallyAvailable(voice);
    reloadVoices();
    std::lock_guard lock(mutex_);
    currentVoice_.reset();
}

std::vector<VoiceRef> VoiceManager::findVoicesThatNeedUpdates() const {
    std::vector<VoiceRef> list;
    for (const VoiceRef& v : voices())
        if (v->isAvailableLocally() && !v->isBuiltIn() && v->version() < v->currentMaxVersion()) list.push_back(v);
    return list;
}

void VoiceManager::checkForVoicesToUpdate() {
    auto list = findVoicesThatNeedUpdates();
    if (list.empty()) return;
    std::weak_ptr<VoiceManager> weak = weak_from_this();
    platform::MainLoop::main().post([weak, list] {
        if (auto self = weak.lock()) self->askToUpdateVoices(list);
    });
}

void VoiceManager::askToUpdateVoices(const std::vector<VoiceRef>& voices) {
    setVoicesToUpdate(voices);
    const std::string title =
        replaceFirst(KVLocalizedStringWithComment("%d Voices Need an Update",
                                                  "Displayed when voice feedback voices need to be updated"),
                     "%d", std::to_string(voices.size()));
    const std::string message = KVLocalizedStringWithComment(
        "You can update the voices now or later but you might not have the full voice feedback functionality "
        "available to you until you update. If you choose later you have to go to voice feedback settings and "
        "manually start the update.",
        "Ask the user if he wants to update voices now or later.");
    auto alert = KVAlertView::make(kUpdateAlertTag, title, message,
                                   {KVLocalizedStringWithComment("Update Later", "Update Later"),
                                    KVLocalizedStringWithComment("Update Now", "Update Now")},
                                   this);
    updateAlert_ = alert;
    alert->show();
}

void VoiceManager::alertViewClickedButtonAtIndex(KVAlertView&, int buttonIndex) {
    updateAlert_.reset();
    if (buttonIndex != 1) return;
    platform::Value payload{platform::Array{}};
    for (const VoiceRef& v : voicesToUpdate()) payload.append(platform::Value::object(v));
    postNotificationNameObjectUserObject(kNotifyUpdateVoicesWithObject, this, payload);
    setVoicesToUpdate({});
}

std::vector<VoiceRef> VoiceManager::voicesToUpdate() const {
    std::lock_guard lock(mutex_);
    return voicesToUpdate_;
}

void VoiceManager::setVoicesToUpdate(std::vector<VoiceRef> v) {
    std::lock_guard lock(mutex_);
    voicesToUpdate_ = std::move(v);
}

std::string VoiceManager::assetServerBaseUrl() const {
    std::lock_guard lock(mutex_);
    return baseUrl_;
}

void VoiceManager::setAssetServerBaseUrl(std::string url) {
    std::lock_guard lock(mutex_);
    baseUrl_ = withTrailingSlash(std::move(url));
}

std::string VoiceManager::lastUnpackError() const {
    std::lock_guard lock(mutex_);
    return lastUnpackError_;
}
