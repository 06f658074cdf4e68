/*
 * Turns the bytes of a strings table into a key-to-value map in three steps: read the file,
 * convert its text to UTF-8, parse that text. The parser makes one forward pass over the text, and
 * its helpers share a single cursor, i_. Inside it a problem is thrown as a TableFailure, which
 * parse() turns into nullopt plus a message. parse() does not decode: text that still carries a
 * byte-order mark fails there with "expected a key", so it has to go through decodeText() first.
 */
#include "platform/StringsTable.h"

#include <cstdint>

#include "platform/Files.h"

namespace platform {

namespace {

struct TableFailure {
    std::string what;
};

// Puts six payload bits in each trailing byte: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3
// A9. Surrogates are not checked here, so callers must combine or reject them first.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The top bits of the lead byte tell how many continuation bytes follow: 0xC3 >> 5 is 6, so one
// more byte of the form 10xxxxxx is needed.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        if (c < 0x80) n = 0;
        else if ((c >> 5) == 6) n = 1;
        else if ((c >> 4) == 14) n = 2;
        else if ((c >> 3) == 30) n = 3;
        else return false;
        // Rejects a sequence cut off by the end of the text, and keeps the reads of s[i + k] below
        // in range.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

// Keeps only a view, so the text must outlive the parser. The cursor is never rewound, which makes
// an instance good for one run().
class Parser {
public:
    explicit Parser(std::string_view t) : s_(t) {}

    // Each round reads one entry. The input may end only where a key would start, so empty text
    // gives an empty map; an end anywhere else fails in token() or expect().
    StringsTable::Map run() {
        StringsTable::Map map;
        while (true) {
            skipSpace();
            if (i_ >= s_.size()) return map;
            std::string key = token("a key");
            skipSpace();
            if (peek() == ';') {  // "key"; stands for "key" = "key";
                ++i_;
                map[key] = key;
                continue;
            }
            expect('=');
            skipSpace();
            std::string value = token("a value");
            skipSpace();
            expect(';');
            map[std::move(key)] = std::move(value);
        }
    }

private:
    // Answers '\0' at the end of the text, which matches no expected character, so callers need no
    // bounds check of their own.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    // Counts the newlines before the cursor, so the line reported is where i_ stands at the time
    // of the call, not where the entry began.
    [[noreturn]] void fail(const std::string& what) const {
        int line = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) line += s_[k] == '\n';
        throw TableFailure{"line " + std::to_string(line) + ": " + what};
    }

    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++i_;
    }

    void skipSpace() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                std::size_t end = s_.find("*/", i_ + 2);
                // The cursor has not moved yet, so the message names the line on which the comment
                // opens.
                if (end == std::string_view::npos) fail("unterminated comment");
                i_ = end + 2;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                std::size_t end = s_.find('\n', i_);
                // A line comment may end the file without a newline.
                i_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    static bool bareChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '$' || c == ':' || c == '/' || c == '-';
    }

    // Unquoted tokens may contain '/', and comments are recognised only between tokens: a//b is
    // read as one token, while // after a space starts a comment.
    std::string token(const char* what) {
        if (peek() == '"') return quoted();
        std::size_t start = i_;
        while (i_ < s_.size() && bareChar(s_[i_])) ++i_;
        if (i_ == start) fail(std::string("expected ") + what);
        return std::string(s_.substr(start, i_ - start));
    }

    // Reads exactly four digits, shifting in four bits each: 00E9 gives 0xE9.
    unsigned hex4() {
        if (i_ + 4 > s_.size()) fail("short \\U escape");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail("bad hex digit in \\U escape");
        }
        return v;
    }

    // The cursor must be on the opening quote; on return it is just past the closing one. Raw
    // newlines are kept as part of the string.
    std::string quoted() {
        ++i_;  // opening quote
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) fail("unterminated string");
            char e = s_[i_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'U':
            case 'u': {
                unsigned u = hex4();
                if (u >= 0xD800 && u < 0xDC00) {  // high surrogate: its low half must follow
                    // The second escape takes six characters, a backslash, the letter and four
                    // digits, so all six must be there before looking at them.
                    if (i_ + 6 <= s_.size() && s_[i_] == '\\' && (s_[i_ + 1] == 'U' || s_[i_ + 1] == 'u')) {
                        i_ += 2;
                        unsigned lo = hex4();
                        if (lo < 0xDC00 || lo > 0xDFFF) fail("unpaired surrogate in \\U escape");
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                    } else {
                        fail("unpaired surrogate in \\U escape");
                    }
                } else if (u >= 0xDC00 && u <= 0xDFFF) {
                    fail("unpaired surrogate in \\U escape");
                } else {
                    appendUtf8(out, u);
                }
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned v = static_cast<unsigned>(e - '0');
                    // Takes at most two further digits, so \101 is 65, "A", and a fourth digit is
                    // ordinary text. The number is used as a code point: \351 is 0xE9 and comes
                    // out as two bytes.
                    for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                        v = v * 8 + static_cast<unsigned>(s_[i_++] - '0');
                    appendUtf8(out, v);
                } else {
                    out += e;  // \" \\ \' and anything else stand for themselves
                }
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// The UTF-16 marks are tested first; neither FE nor FF can occur in UTF-8, so the test cannot
// misread such text.
std::optional<std::string> StringsTable::decodeText(std::string_view b) {
    bool le = b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE;
    bool be = b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE && static_cast<unsigned char>(b[1]) == 0xFF;
    if (!le && !be) {
        if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
        if (!validUtf8(b)) return std::nullopt;
        return std::string(b);
    }
    if (b.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(b.size());
    // Joins two bytes in the order the mark announced: E9 00 is 0x00E9 in little-endian. Needs k +
    // 1 within b, which the even size ensures.
    auto unit = [&](std::size_t k) -> unsigned {
        auto x = static_cast<unsigned char>(b[k]), y = static_cast<unsigned char>(b[k + 1]);
        return le ? (y << 8 | x) : (x << 8 | y);
    };
    // Starts behind the two-byte mark.
    for (std::size_t k = 2; k < b.size(); k += 2) {
        unsigned u = unit(k);
        if (u >= 0xD800 && u < 0xDC00) {
            if (k + 3 >= b.size()) return std::nullopt;
            unsigned lo = unit(k + 2);
            if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
            // Skips the low half just used; the loop itself steps over the high one.
            k += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// Writes error only on failure, and error may be null.
std::optional<StringsTable::Map> StringsTable::parse(std::string_view text, std::string* error) {
    try {
        return Parser(text).run();
    } catch (const TableFailure& f) {
        if (error) *error = f.what;
        return std::nullopt;
    }
}

std::optional<StringsTable::Map> StringsTable::readFile(const std::string& path, std::string* error) {
    auto bytes = files::read(path, error);
    if (!bytes) return std::nullopt;
    auto text = decodeText(*bytes);
    if (!text) {
        if (error) *error = path + ": not UTF-8 or UTF-16 text";
        return std::nullopt;
    }
    auto map = parse(*text, error);
    if (!map && error) *error = path + ": " + *error;
    return map;
}

}  // namespace platform
