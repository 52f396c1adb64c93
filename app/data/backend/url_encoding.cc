/*
 * Percent-encoding helpers for query strings. encode escapes every byte outside the unreserved set
 * (letters, digits, - . _ ~) as uppercase %XX. decode is lenient: it turns "+" into a space and
 * keeps malformed escapes as they are, while decodeStrict rejects malformed escapes and results
 * that are not UTF-8. parseQuery splits a query into ordered pairs, keeping duplicates, and
 * buildQuery joins pairs back, encoding both sides.
 */
#include "app/data/backend/url_encoding.h"

#include <glib.h>

namespace vantrel::url_encoding {

namespace {
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string encode(std::string_view value) {
  // Example: a space (0x20) becomes "%20"; UTF-8 bytes C3 A9 become "%C3%A9". Three output bytes
  // per input byte is the worst case reserved above.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string decode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Example: "a+b" gives "a b"; "%4" at the end and "%zz" are copied through unchanged.
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
               hexValue(value[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> decodeStrict(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out.push_back(value[i]);
      continue;
    }
    // "+" is kept as "+" here. "%4" at the end or "%g1" gives nullopt, and so does a lone "%C3",
    // whose decoded byte is not valid UTF-8.
    if (i + 2 >= value.size()) return std::nullopt;
    const int hi = hexValue(value[i + 1]);
    const int lo = hexValue(value[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) return std::nullopt;
  return out;
}

QueryPairs parseQuery(std::string_view query) {
  QueryPairs out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pieces, as in "a&&b" or a trailing "&", are skipped.
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    // Splits at the first "=": "flag" gives ("flag", "") and "a=b=c" gives ("a", "b=c").
    if (eq == std::string_view::npos) {
      out.emplace_back(decode(piece), "");
    } else {
      out.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
    }
  }
  return out;
}

// With duplicate keys the first pair wins; the pointer stays valid only while pairs is unchanged.
const std::string* findValue(const QueryPairs& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::string buildQuery(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    // Always writes "=", so ("flag", "") comes back as "flag="; spaces become "%20", never "+".
    if (!out.empty()) out.push_back('&');
    out += encode(k);
    out.push_back('=');
    out += encode(v);
  }
  return out;
}

}  // namespace vantrel::url_encoding
