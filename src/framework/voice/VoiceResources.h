#pragma once
// The sounds that ship with the program, made at build time from the word tables in
// resources/voicewords: "beep.mp3" and "pause.mp3" and the word files of the built-in voices in
// "vfb/<system name>". (The build's "packs" folder beside them holds the packs of the other
// languages, which come to the program only by download.) The folder is the build's, unless
// FENNOWLARK_VOICE_RESOURCES_DIR or setFolder names another.
#include <cstdint>
#include <string>
#include <vector>

class VoiceResources {
public:
    static std::string folder();
    // Empty: back to the environment or the build's folder.
    static void setFolder(std::string folder);
    // "<folder>/<subfolder>/<name>.<type>" when that file exists, else "". A file found is
    // known to be there until the packs change: the words of every sentence are not looked
    // for again.
    static std::string pathForResource(const std::string& name, const std::string& type,
                                       const std::string& subfolder = {});
    // The voice packs changed (installed, unpacked, updated): files found before are looked for
    // again, and what was read of them is read anew.
    static void forgetKnownFiles();
    // Changes with each forgetKnownFiles: what was learnt of a voice file holds while it stays.
    static std::uint64_t knownFilesGeneration();

    // The words every voice of a language (0 English to 5 Japanese) records, one file each:
    // the keys of the language's word table (the resources' "voicewords/<code>.tsv", from which
    // the voices are recorded) and the numbers 0 to 99; sorted. Empty for a language without a
    // table.
    static std::vector<std::string> wordsOfLanguage(int language);
};
