#pragma once
// Query-string encoding as the backend reads it: the server turns "+" into a blank and then
// percent-decodes, so every byte outside the unreserved set travels as %XX (a blank as %20). That
// keeps "&", "=", "+", "%", "#" and quotes inside a value from changing the query's structure.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::url_encoding {

// Encodes every byte except A–Z a–z 0–9 - . _ ~
std::string encode(std::string_view value);
// "+" becomes a blank, then %XX sequences are decoded; a malformed % sequence stays as written.
std::string decode(std::string_view value);
// The strict reading of a URI component: every %XX decoded and "+" kept as it is; nothing when an
// escape is malformed or the decoded bytes are not UTF-8 (for links that must be read exactly or
// not at all).
std::optional<std::string> decodeStrict(std::string_view value);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;
// "a=1&b&c=x%20y" → {a,1} {b,""} {c,"x y"}; empty pieces are skipped.
QueryPairs parseQuery(std::string_view query);
// The first value of key, if present.
const std::string* findValue(const QueryPairs& pairs, std::string_view key);
// key=value pairs, both encoded, joined by "&".
std::string buildQuery(const QueryPairs& pairs);

}  // namespace vantrel::url_encoding
