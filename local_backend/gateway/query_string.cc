/*
 * Decoding here covers URL query components and path segments, plus splitting a raw query into
 * key/value pairs. The two decoders differ only in whether '+' means a blank. A malformed escape
 * anywhere makes parseQueryString reject the whole query instead of skipping that pair.
 */
#include "query_string.h"

namespace local_backend {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsBlank) {
      out += ' ';
    } else if (c == '%') {
      // Two characters must follow '%': "%41" decodes to 'A', while "%4" or a final "%" is
      // refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // The decoded byte can be any value, NUL and invalid UTF-8 included; callers must check it.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> decodeQueryComponent(std::string_view text) {
  return percentDecode(text, true);
}

std::optional<std::string> decodePathSegment(std::string_view text) {
  return percentDecode(text, false);
}

std::optional<std::multimap<std::string, std::string>> parseQueryString(std::string_view raw) {
  std::multimap<std::string, std::string> out;
  std::size_t start = 0;
  // The <= bound lets the piece after the last '&' be read, and empty pieces from "&&" or a
  // trailing '&' are skipped. Example: "a=1&&b" gives {a: "1", b: ""}.
  while (start <= raw.size()) {
    std::size_t end = raw.find('&', start);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view piece = raw.substr(start, end - start);
    if (!piece.empty()) {
      // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; a piece without '='
      // gets an empty value.
      const std::size_t eq = piece.find('=');
      const auto key = decodeQueryComponent(piece.substr(0, eq));
      const auto value = decodeQueryComponent(eq == std::string_view::npos ? std::string_view{}
                                                                           : piece.substr(eq + 1));
      if (!key || !value) return std::nullopt;
      // A multimap keeps repeated keys, such as "id=1&id=2", as separate entries.
      out.emplace(*key, *value);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace local_backend
