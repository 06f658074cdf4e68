/*
 * Answers text lookups from a cache filled out of two bundles, the downloaded one before the
 * application's own. A lookup checks the cache under the lock, asks the bundles without it, then
 * locks again to store the answer. Setters that change a bundle, its path or its flag empty the
 * cache and advance two counters: one per object, which keeps lookups already under way from
 * storing stale texts, and one for the process, which outside callers compare. The mutex is not
 * recursive, so code holding it must not call a method that locks.
 */
#include "framework/common/KVLocalization.h"

#include <atomic>
#include <filesystem>

#include "framework/common/KVHelper.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {
// Shared by all objects, unlike generation_, and starts at 1.
std::atomic<std::uint64_t> gTextsGeneration{1};
}  // namespace

std::uint64_t KVLocalization::textsGeneration() { return gTextsGeneration.load(std::memory_order_acquire); }

std::shared_ptr<KVLocalization> KVLocalization::sharedLocalization() {
    // Allocated once and never destroyed, so threads that still look texts up while the program
    // ends find a live object.
    static std::shared_ptr<KVLocalization>* instance = new std::shared_ptr<KVLocalization>(std::make_shared<KVLocalization>());
    return *instance;
}

// The path has to be set first, because the existence check reads it. The check runs once here; a
// folder that appears later counts only after setBundleExists(true).
KVLocalization::KVLocalization() {
    setLocalizationBundlePath((fs::path(KVHelper::getDocumentDirectoryPath()) / "Localization.bundle").string());
    setBundleExists(localizationBundlePathExists());
}

std::string KVLocalization::localizationBundlePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return localizationBundlePath_;
}

// Dropping the bundle makes the next localizationBundle() load from the new path. The bundleExists
// flag is left alone, so a caller moving to another folder sets it separately.
void KVLocalization::setLocalizationBundlePath(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    localizationBundlePath_ = std::move(path);
    localizationBundle_.reset();
    forgetTextsLocked();
}

// With null, the next localizationBundle() loads from the path again if the flag is set.
void KVLocalization::setLocalizationBundle(std::shared_ptr<platform::Bundle> bundle) {
    std::lock_guard<std::mutex> lock(mutex_);
    localizationBundle_ = std::move(bundle);
    forgetTextsLocked();
}

// Call with mutex_ held. Clearing the cache alone would not be enough: a lookup now waiting on the
// old bundle could still store its text, and the changed generation_ prevents that.
void KVLocalization::forgetTextsLocked() {
    kept_.clear();
    keptCount_ = 0;
    ++generation_;
    gTextsGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool KVLocalization::bundleExists() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bundleExists_;
}

void KVLocalization::setBundleExists(bool exists) {
    std::lock_guard<std::mutex> lock(mutex_);
    bundleExists_ = exists;
    forgetTextsLocked();
}

std::string KVLocalization::defaultLocalizationTable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return defaultLocalizationTable_;
}

// The cache can stay, since answers are filed under the table name they came from.
void KVLocalization::setDefaultLocalizationTable(std::string table) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultLocalizationTable_ = std::move(table);
}

// Uses the error-code form of exists, so an unreadable path counts as missing instead of throwing.
bool KVLocalization::localizationBundlePathExists() const {
    const std::string path = localizationBundlePath();
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// Loads under the lock, so two threads cannot load two bundles. A failed load is not remembered
// and the next call tries again. A bundle handed in through the setter is returned whatever the
// flag says.
std::shared_ptr<platform::Bundle> KVLocalization::localizationBundle() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!localizationBundle_ && bundleExists_) {
        auto bundle = std::make_shared<platform::Bundle>(localizationBundlePath_);
        // A path that vanished or is no folder counts as no bundle.
        std::error_code ec;
        if (fs::is_directory(localizationBundlePath_, ec)) localizationBundle_ = std::move(bundle);
    }
    return localizationBundle_;
}

std::shared_ptr<platform::Bundle> KVLocalization::appBundle() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag, not the pointer, tells whether loading is done, so a null bundle set through
    // setAppBundle stays null.
    if (!appBundleLoaded_) {
        appBundle_ = std::make_shared<platform::Bundle>((fs::path(platform::Paths::resources()) / "strings").string());
        appBundleLoaded_ = true;
    }
    return appBundle_;
}

void KVLocalization::setAppBundle(std::shared_ptr<platform::Bundle> bundle) {
    std::lock_guard<std::mutex> lock(mutex_);
    appBundle_ = std::move(bundle);
    appBundleLoaded_ = true;
    forgetTextsLocked();
}

std::optional<std::string> KVLocalization::versionStringOfLocalizationBundle() {
    auto bundle = localizationBundle();
    if (!bundle) return std::nullopt;
    const platform::Value version = bundle->infoValue("CFBundleShortVersionString");
    if (!version.isString()) return std::nullopt;
    return *version.asString();
}

std::string KVLocalization::localizedStringWithKeyComment(const std::string& key, std::string_view) {
    return lookUp(key, nullptr);
}

std::string KVLocalization::localizedStringWithKeyTableComment(const std::string& key, const std::string& table,
                                                               std::string_view) {
    return lookUp(key, &table);
}

// A null table means the default one, whose name is read here under the lock. Cached answers
// return at once; others take the slow way through the bundles.
std::string KVLocalization::lookUp(const std::string& key, const std::string* table) {
    std::string tableName;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string& named = table ? *table : defaultLocalizationTable_;
        const std::string_view t = named.empty() ? std::string_view(kDefaultTable) : std::string_view(named);
        if (auto texts = kept_.find(t); texts != kept_.end())
            if (auto text = texts->second.find(std::string_view(key)); text != texts->second.end()) return text->second;
        // Copied because t may point into a member that another thread can change once the lock is
        // released.
        tableName = t;
        generation = generation_;
    }
    // Must run unlocked: it calls localizationBundle() and appBundle(), which take the same mutex
    // and would deadlock.
    std::string text = lookUpInBundles(key, tableName);
    std::lock_guard<std::mutex> lock(mutex_);
    // A downloaded bundle flagged but not loadable yet (its folder not there) is asked again next
    // time, as before: nothing is kept meanwhile.
    const bool settled = !(bundleExists_ && !localizationBundle_);
    if (!settled) gTextsGeneration.fetch_add(1, std::memory_order_acq_rel);
    // A different generation means a setter ran during the lookup. The text is still returned, but
    // not kept.
    if (generation == generation_ && settled) {
        // A full cache is emptied as a whole, and this text becomes its first new entry.
        if (keptCount_ >= kKeptTexts) forgetTextsLocked();
        auto texts = kept_.find(std::string_view(tableName));
        if (texts == kept_.end()) texts = kept_.emplace(tableName, Texts{}).first;
        // Another thread may have stored the same key meanwhile. Counting only real insertions
        // keeps keptCount_ equal to the number of texts held.
        if (texts->second.emplace(key, text).second) ++keptCount_;
    }
    return text;
}

std::string KVLocalization::lookUpInBundles(const std::string& key, const std::string& tableName) {
    if (auto bundle = localizationBundle()) {
        // The marker is passed as the fallback, so getting it back means the entry is missing and
        // the application's tables are asked.
        std::string text = bundle->localizedString(key, tableName, kNotFound);
        if (text != kNotFound) return text;
    }
    auto app = appBundle();
    // The key stands when the application has no entry either.
    return app ? app->localizedString(key, tableName, "") : key;
}

std::string KVLocalizedStringWithComment(const std::string& key, std::string_view comment) {
    return KVLocalization::sharedLocalization()->localizedStringWithKeyComment(key, comment);
}
