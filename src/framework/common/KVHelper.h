#pragma once
// Class-level utilities shared by the engine and the application: file locations, the e-mail
// check, web-address texts, the per-installation identifier, SHA-1 text, byte counts, device
// traits and a few list and date utilities. Stateless; every operation answers at once on the
// caller's thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Value.h"

class KVUser;

class KVHelper {
public:
    KVHelper() = delete;

    // Folders. The image folder holds the photos taken during rides, by file name.
    static std::string getDocumentDirectoryPath();
    static std::string getImageDirectory();
    static std::string getImagePathForFileName(const std::string& fileName);
    // The temporary folder + "<prefix>-<new UUID>"; nothing is created.
    static std::string pathForTemporaryFileWithPrefix(const std::string& prefix);

    // The whole text is one address: local part of letters, digits and "._%+-", "@", a domain
    // of letters, digits, "." and "-", a dot and a top-level domain of 2 to 63 letters.
    static bool isEmailValid(const std::string& email);

    // "App vX / system version / platform (model) / language / country / carrier / FB yes|no /
    // profile link / " (user may be null).
    static std::string systemInfoStringWithAppNameUserUserProfileLinkStringFormat(
        const std::string& appName, const std::shared_ptr<KVUser>& user, const std::string& userProfileLinkFormat);

    // Percent-encoding of the UTF-8 bytes; letters, digits and "-._~" stay.
    static std::string urlencode(const std::string& text);
    // "{platform}" -> "iphone", "{app_key}" -> bundleIdentifierInWebsiteFormat().
    static std::string processRemoteUrls(const std::string& text);
    // The application identifier and short version with "." replaced by "_".
    static std::string bundleIdentifierInWebsiteFormat();
    static std::string appVersionInWebsiteFormat();
    // The application identifier and short version (set by the application at start-up).
    static std::string bundleIdentifier();
    static std::string appShortVersion();
    static void setBundleInfo(std::string bundleIdentifier, std::string shortVersion);

    // Dictionaries sorted by the value under key (numbers by value, texts by text; stable).
    static platform::Array sortedArrayWithArrayPropertyKeyAscending(const platform::Array& items,
                                                                    const std::string& key, bool ascending);

    static bool currentLocaleUsesMetric();

    // "1023 B", "1 KB", "1.5 MB", "1.0 GB", "2.00 TB" (no larger unit).
    static std::string stringForNumberOfBytes(std::int64_t bytes);

    // System version times 10, rounded (6.1 gives 61).
    static float iOSVersionAsFloat();
    static bool isBackgroundSupported();
    static bool runningOnSlowDevice();
    static bool isRetinaDisplay();
    static bool isReleaseBuild() { return true; }

    // Whole years from the birth date to today (local calendar).
    static int age(const platform::Date& birthday);
    static int ageOnDate(const platform::Date& birthday, const platform::Date& today);

    // The bracketed part of line n of the current call stack, the whole line without
    // brackets, "" beyond the stack.
    static std::string classNameInCallStackOnPosition(int position);

    // The per-installation identifier: a UUID text made on first use and kept in the user
    // defaults under "uniqueIdentifierForThisAppInstall".
    static std::string uniqueIdentifier();

    // 40 lower-case hex digits of the SHA-1 of the UTF-8 bytes.
    static std::string sha1(const std::string& text);

    // Same object, or both present with equal strings at every index.
    static bool isSameStringArrayArray(const std::vector<std::string>* a, const std::vector<std::string>* b);
};
