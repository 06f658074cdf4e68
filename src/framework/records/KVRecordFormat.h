#pragma once
// Log texts of the records.
#include <string>

#include "platform/Value.h"

// printf into a string; only for our own constant formats.
std::string kvFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "2012-05-01 12:00:00 +0000" (UTC).
std::string kvDateDescription(const platform::Date& date);
