/*
 * Looks up display texts and fills their placeholders by hand, in one left-to-right scan with no
 * call into printf. KVFillFormat reserves a new string and hands it to KVAppendFormat, which adds
 * to whatever the caller's string already holds. Each argument carries its own kind, number or
 * text, and a placeholder is filled if the kind fits.
 */
#include "framework/formatter/KVLocalizedText.h"

#include <charconv>

#include "framework/common/KVLocalization.h"

std::string KVLocalizedString(std::string_view key, std::string_view comment) {
    return KVLocalization::sharedLocalization()->localizedStringWithKeyComment(std::string(key), comment);
}

void KVAppendFormat(std::string& out, std::string_view f, std::initializer_list<KVFormatArg> args) {
    const KVFormatArg* argv = args.begin();
    const std::size_t argc = args.size();
    std::size_t next = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        std::size_t j = i + 1;
        if (f[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Optional position "n$".
        std::size_t index = next;
        bool positional = false;
        std::size_t k = j;
        while (k < f.size() && f[k] >= '0' && f[k] <= '9') ++k;
        // Digits count as a position if '$' follows; a position of 0, or one too large to parse,
        // leaves pos at 0 and is not used.
        if (k > j && k < f.size() && f[k] == '$') {
            std::size_t pos = 0;
            std::from_chars(f.data() + j, f.data() + k, pos);
            if (pos >= 1) {
                index = pos - 1;
                positional = true;
                j = k + 1;
            }
        }
        if (j < f.size() && f[j] == 'l') {
            ++j;
            if (j < f.size() && f[j] == 'l') ++j;
        }
        // Copying just the '%' is enough: later passes copy the rest, so "%5d" comes out
        // unchanged.
        if (j >= f.size() || index >= argc) {
            out += f[i];
            continue;
        }
        char conv = f[j];
        const KVFormatArg& a = argv[index];
        if ((conv == 'd' || conv == 'i') && !a.isText) {
            char buf[24];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, a.number);
            (void)ec;
            out.append(buf, end);
        } else if (conv == '@' && a.isText) {
            out += a.text;
        } else {
            out += f[i];
            continue;
        }
        // Positional placeholders leave the running index alone: in "%2$@ %d" the "%d" still takes
        // the first argument.
        if (!positional) ++next;
        i = j;
    }
}

std::string KVFillFormat(std::string_view format, std::initializer_list<KVFormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    KVAppendFormat(out, format, args);
    return out;
}
