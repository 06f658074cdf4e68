#include "platform/Deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace platform::zlib {

namespace {
constexpr int kDefaultLevel = 6;  // zlib's and libdeflate's default
}  // namespace

std::string compress(std::string_view data) {
    // libdeflate writes the same zlib stream at the same default level (6) several times faster
    // than zlib, with a smaller result: a 10-hour ride's upload body in well under 100 ms. One
    // compressor per thread, kept (it holds its tables).
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    thread_local std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(kDefaultLevel));
    if (!compressor) return {};
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), data.size()), '\0');
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
    if (size == 0) return {};
    out.resize(size);
    return out;
}

std::optional<std::string> decompress(std::string_view data, std::size_t maxBytes) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) return std::nullopt;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(buf, sizeof buf - s.avail_out);
        if (out.size() > maxBytes) rc = Z_MEM_ERROR;
        if (rc == Z_BUF_ERROR && s.avail_in == 0) break;  // input ended before the stream did
    }
    const bool whole = rc == Z_STREAM_END && s.avail_in == 0;
    inflateEnd(&s);
    if (!whole) return std::nullopt;
    return out;
}

}  // namespace platform::zlib
