#pragma once
// Display texts of the converters and formatters: the localized-text lookup, and filling
// their placeholders without handing a (possibly downloaded) text to printf.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The text for key; the comment only guides translators.
std::string KVLocalizedString(std::string_view key, std::string_view comment);

struct KVFormatArg {
    KVFormatArg(int v) : number(v) {}
    KVFormatArg(long v) : number(v) {}
    KVFormatArg(long long v) : number(v) {}
    KVFormatArg(std::string_view v) : text(v), isText(true) {}
    KVFormatArg(const std::string& v) : text(v), isText(true) {}
    KVFormatArg(const char* v) : text(v), isText(true) {}
    long long number = 0;
    std::string_view text;
    bool isText = false;
};

// Fills "%d", "%i", "%ld", "%@" (and positional "%1$d", "%2$@") in order and turns "%%" into "%".
// Any other conversion, or one without an argument, is copied as it stands: a translation can
// never make this read memory it was not given.
std::string KVFillFormat(std::string_view format, std::initializer_list<KVFormatArg> args);
void KVAppendFormat(std::string& out, std::string_view format, std::initializer_list<KVFormatArg> args);
