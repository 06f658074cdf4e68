// Texts for the voice coach come from outside too (the live-tracking cheerings name built-in
// words): every language's rules must turn any text into words without a crash, and no word
// may name a file outside its voice's folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/records/Voice.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Voice voice;
    voice.setSystemName("xx1");
    for (int language = 0; language <= 5; ++language) {
        KVFVoiceFeedbackWordProcessor processor(nullptr, language);
        for (const auto& c : processor.audioCommandsForString(text)) {
            if (c->type() != AudioCommand::kTypeWord || *c->audioText() == "beep") continue;  // the program's own sound
            const std::string path = voice.soundFilePathForText(*c->audioText());
            if (path.empty()) continue;
            const std::string folder = voice.path() + "/";
            // A plain file name inside the folder: nothing after the folder names another folder.
            if (path.compare(0, folder.size(), folder) != 0 || path.find('/', folder.size()) != std::string::npos) std::abort();
        }
    }
    return 0;
}
