#pragma once
// How a call to a social-network or microblogging service failed: the HTTP status it was
// answered with (0 when no answer came: no connection, time-out, an address refused before
// sending), how the transfer failed when no answer came, and what the service said.
#include <string>

#include "platform/Value.h"
#include "platform/net/HttpClient.h"

namespace platform::social {

struct RequestError {
    int code = 0;          // HTTP status; 0 without an answer
    std::string message;   // for the console: never a token, a password or a body
    Value body;            // the parsed answer, as the service's callers inspect it
    HttpError transfer = HttpError::None;  // without an answer: why none came
};

}  // namespace platform::social
