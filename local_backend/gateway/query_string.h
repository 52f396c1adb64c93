#pragma once
// Query strings as the REST clients send them: '+' stands for a blank, then %XX escapes.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace local_backend {

// '+' becomes a blank, then each %XX becomes its byte. A '%' not followed by two hex digits makes
// the whole text invalid (nullopt) rather than being passed on half-decoded.
std::optional<std::string> decodeQueryComponent(std::string_view text);

// Percent-decoding only ('+' stays): the rule for URL path segments.
std::optional<std::string> decodePathSegment(std::string_view text);

// Splits "a=1&b=2&a=3" into decoded pairs; a key without '=' gets an empty value, empty pieces
// ("a=1&&b=2") are skipped. nullopt when any key or value has a broken escape.
std::optional<std::multimap<std::string, std::string>> parseQueryString(std::string_view raw);

}  // namespace local_backend
