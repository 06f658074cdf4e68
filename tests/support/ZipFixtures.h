#pragma once
// Zip archives made in the test (minizip), with the entry kinds a hostile archive may hold:
// any name, a unix mode (a link, a folder), stored or deflated data.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <string>
#include <vector>

namespace zipfixtures {

struct Entry {
    std::string name;
    std::string data;
    unsigned unixMode = 0100644;  // regular file
    bool stored = false;          // no compression (bytes appear as they are)
};

inline void writeZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& e : entries) {
        zip_fileinfo fi{};
        fi.external_fa = static_cast<uLong>(e.unixMode) << 16;
        ASSERT_EQ(zipOpenNewFileInZip4_64(z, e.name.c_str(), &fi, nullptr, 0, nullptr, 0, nullptr,
                                          e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                          -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                          (3 << 8) | 20, 0, 0),
                  ZIP_OK);
        if (!e.data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

}  // namespace zipfixtures
