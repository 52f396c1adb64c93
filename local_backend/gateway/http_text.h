#pragma once
// The small text jobs every handler has: a request header's value, trimming blanks, ASCII
// lower-casing. One copy, so the REST, auth and storage sides agree on what a blank is.

#include <string>
#include <string_view>

#include "http_types.h"

namespace local_backend {

// The header's value, or "" when the request has none. Names are looked up lower-case, as the
// server stores them.
std::string headerValue(const HttpRequest& req, const std::string& name);

// text without the leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string_view trimBlanks(std::string_view text);

// A-Z become a-z; every other byte, UTF-8 included, stays as it is.
std::string lowerAscii(std::string_view text);

}  // namespace local_backend
