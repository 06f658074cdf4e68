// zlib streams of the web service's bodies: what compress writes, zlib itself reads back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/Deflate.h"

namespace {

// zlib itself is the judge, so a mistake shared by compress and decompress can't hide. got goes in
// as the room in out and comes back as the length written; output beyond size fails and gives the
// marker text.
std::string inflatedByZlib(const std::string& stream, std::size_t size) {
    std::string out(size, '\0');
    uLongf got = static_cast<uLongf>(size);
    if (::uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(stream.data()),
                     static_cast<uLong>(stream.size())) != Z_OK)
        return "<not a zlib stream>";
    out.resize(got);
    return out;
}

TEST(Deflate, CompressWritesAZlibStreamThatZlibReads) {
    std::string text;
    // The values repeat after 1000 lines, so the text holds the same block 20 times and has to
    // shrink well.
    for (int i = 0; i < 20000; ++i) text += "{\"t\":" + std::to_string(i * 7919 % 1000) + "}\n";
    for (const std::string& input : {std::string(), std::string("x"), text}) {
        const std::string stream = platform::zlib::compress(input);
        ASSERT_GE(stream.size(), 6u);  // header, data, Adler-32
        EXPECT_EQ(static_cast<unsigned char>(stream[0]) & 0x0F, 8);  // deflate
        // The first two bytes, read as one big-endian number, must divide by 31: 0x789C is 30876,
        // or 31 * 996.
        EXPECT_EQ(((static_cast<unsigned char>(stream[0]) << 8) | static_cast<unsigned char>(stream[1])) % 31, 0);
        EXPECT_EQ(inflatedByZlib(stream, input.size() + 1), input);
        EXPECT_EQ(platform::zlib::decompress(stream), input);
    }
    EXPECT_LT(platform::zlib::compress(text).size(), text.size() / 4);
    // A cut stream or a limit exceeded reads as nothing.
    const std::string stream = platform::zlib::compress(text);
    // Three bytes less cuts into the four-byte checksum only, so complete data with an incomplete
    // trailer must fail too.
    EXPECT_FALSE(platform::zlib::decompress(stream.substr(0, stream.size() - 3)));
    EXPECT_FALSE(platform::zlib::decompress(stream, text.size() - 1));
}

}  // namespace
