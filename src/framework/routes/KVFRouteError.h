#pragma once
// A failure handed to a route caller's error block: domain, code and description.
#include <string>

struct KVFRouteError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
};
