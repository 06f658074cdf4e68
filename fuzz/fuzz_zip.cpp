// Downloaded zip archives (localization bundles, voice packs): refused whole, or unpacked only
// below the destination folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "platform/zip/ZipArchive.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder scratch((fs::temp_directory_path() / "fuzz_zip.XXXXXX").string());
    const fs::path root = scratch.path();
    const fs::path archive = root / "in.zip";
    const fs::path dest = root / "box" / "dest";
    fs::remove_all(root);
    fs::create_directories(root / "box");
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::zip::UnpackLimits limits;
    limits.maxEntries = 64;
    limits.maxTotalBytes = 1 << 20;
    const auto r = platform::zip::unpack(archive.string(), dest.string(), limits);
    // Nothing may appear beside the destination, whatever the archive said.
    for (const auto& e : fs::directory_iterator(root / "box"))
        if (e.path().filename() != "dest") std::abort();
    if (r.ok) {
        for (const auto& f : r.files) {
            const auto p = fs::weakly_canonical(dest / f).string();
            if (p.rfind(fs::weakly_canonical(dest).string(), 0) != 0) std::abort();
        }
    } else if (r.error.empty() || (fs::exists(dest) && !fs::is_empty(dest))) {
        std::abort();  // a refused archive leaves nothing behind
    }
    return 0;
}
