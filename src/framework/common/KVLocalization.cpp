#include "framework/common/KVLocalization.h"

#include <filesystem>

#include "framework/common/KVHelper.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

std::shared_ptr<KVLocalization> KVLocalization::sharedLocalization() {
    static std::shared_ptr<KVLocalization>* instance = new std::shared_ptr<KVLocalization>(std::make_shared<KVLocalization>());
    return *instance;
}

KVLocalization::KVLocalization() {
    setLocalizationBundlePath((fs::path(KVHelper::getDocumentDirectoryPath()) / "Localization.bundle").string());
    bundleExists_ = localizationBundlePathExists();
}

void KVLocalization::setLocalizationBundlePath(std::string path) {
    localizationBundlePath_ = std::move(path);
    setLocalizationBundle(nullptr);
}

void KVLocalization::setLocalizationBundle(std::shared_ptr<platform::Bundle> bundle) {
    localizationBundle_ = std::move(bundle);
}

bool KVLocalization::localizationBundlePathExists() const {
    std::error_code ec;
    return !localizationBundlePath_.empty() && fs::exists(localizationBundlePath_, ec);
}

std::shared_ptr<platform::Bundle> KVLocalization::localizationBundle() {
    if (!localizationBundle_ && bundleExists_) {
        auto bundle = std::make_shared<platform::Bundle>(localizationBundlePath_);
        // A path that vanished or is no folder counts as no bundle.
        std::error_code ec;
        if (fs::is_directory(localizationBundlePath_, ec)) localizationBundle_ = std::move(bundle);
    }
    return localizationBundle_;
}

std::shared_ptr<platform::Bundle> KVLocalization::appBundle() {
    if (!appBundleLoaded_) {
        appBundle_ = std::make_shared<platform::Bundle>((fs::path(platform::Paths::resources()) / "strings").string());
        appBundleLoaded_ = true;
    }
    return appBundle_;
}

void KVLocalization::setAppBundle(std::shared_ptr<platform::Bundle> bundle) {
    appBundle_ = std::move(bundle);
    appBundleLoaded_ = true;
}

std::optional<std::string> KVLocalization::versionStringOfLocalizationBundle() {
    auto bundle = localizationBundle();
    if (!bundle) return std::nullopt;
    const platform::Value version = bundle->infoValue("CFBundleShortVersionString");
    if (!version.isString()) return std::nullopt;
    return *version.asString();
}

std::string KVLocalization::localizedStringWithKeyComment(const std::string& key, std::string_view comment) {
    return localizedStringWithKeyTableComment(key, defaultLocalizationTable_, comment);
}

std::string KVLocalization::localizedStringWithKeyTableComment(const std::string& key, const std::string& table,
                                                               std::string_view) {
    const std::string& tableName = table.empty() ? kDefaultTable : table;
    if (auto bundle = localizationBundle()) {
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
