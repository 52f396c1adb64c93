/*
 * Decides which addresses a browser may be redirected to, and builds those addresses with encoded
 * parameters. isAllowedRedirect rejects addresses containing blanks, control bytes, DEL or
 * backslashes, then matches the rest against the allow list. chooseRedirect falls back to the site
 * URL on any miss. urlEncode, encodeParams, appendQuery and withFragment build on one another to
 * add parameters to the query or replace the fragment.
 */
#include "redirect.h"

namespace local_backend::auth {

namespace {

bool hasUnsafeCharacter(std::string_view url) {
  for (unsigned char c : url) {
    // Bytes are read as unsigned, so UTF-8 bytes at 0x80 and above pass. The 0x20-and-below range
    // covers the space and every C0 control.
    if (c <= 0x20 || c == 0x7F || c == '\\') return true;
  }
  return false;
}

std::string_view withoutQueryOrFragment(std::string_view url) {
  const auto cut = url.find_first_of("?#");
  return cut == std::string_view::npos ? url : url.substr(0, cut);
}

}  // namespace

bool isAllowedRedirect(std::string_view url, const std::vector<std::string>& allowList) {
  if (url.empty() || hasUnsafeCharacter(url)) return false;
  const std::string_view base = withoutQueryOrFragment(url);
  for (const std::string& entry : allowList) {
    if (entry.empty()) continue;
    if (entry.back() == '*') {
      const std::string_view prefix(entry.data(), entry.size() - 1);
      if (url.substr(0, prefix.size()) == prefix) return true;
    } else if (base == entry) {
      return true;
    }
  }
  return false;
}

std::string chooseRedirect(std::string_view requested, const GatewayConfig& cfg) {
  if (isAllowedRedirect(requested, cfg.redirectAllowList)) return std::string(requested);
  return cfg.siteUrl;
}

std::string urlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Uses upper-case hex: a space becomes %20 and '/' becomes %2F.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string encodeParams(const Params& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += urlEncode(key);
    out += '=';
    out += urlEncode(value);
  }
  return out;
}

std::string appendQuery(std::string_view url, const Params& params) {
  const auto hash = url.find('#');
  std::string head(url.substr(0, hash));
  const std::string tail = hash == std::string_view::npos ? "" : std::string(url.substr(hash));
  if (params.empty()) return head + tail;
  const auto q = head.find('?');
  if (q == std::string::npos) {
    head += '?';
  } else if (q + 1 != head.size() && head.back() != '&') {
    head += '&';
  }
  return head + encodeParams(params) + tail;
}

// Any existing fragment is dropped, and '#' is added even when params is empty.
std::string withFragment(std::string_view url, const Params& params) {
  const auto hash = url.find('#');
  return std::string(url.substr(0, hash)) + "#" + encodeParams(params);
}

}  // namespace local_backend::auth
