/*
 * HS256 tokens are handled here. sign base64url-encodes a fixed header and the claims, takes the
 * HMAC-SHA256 of "header.payload" with the secret, and appends the encoded MAC. verify splits the
 * token on dots and checks that the header names HS256. It then recomputes the MAC over the
 * token's own first two segments, compares it in constant time, and only then decodes the claims
 * and checks "exp". All encoding is unpadded base64url, and the decoder refuses anything a strict
 * encoder would not produce.
 */
#include "jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <string_view>
#include <vector>

namespace local_backend::jwt {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Each 3 bytes become 4 characters; a tail of 1 byte gives 2 characters and a tail of 2 bytes
// gives 3, with no '=' padding. Example: "M" (0x4D) gives v = 0x4D0000, indices 19 and 16, so
// "TQ".
std::string base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (rest == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// This is the inverse of kAlphabet. Every character outside it maps to -1, which the decoder
// treats as malformed.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Strict decoder: the unpadded URL alphabet only. Padding, '+', '/', blanks or a dangling single
// character make the whole token malformed rather than being skipped.
std::optional<std::string> base64UrlDecode(std::string_view text) {
  // A length of 4n+1 leaves one character of 6 bits, too few for a byte, so no encoder produces
  // it.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = sextet(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    // Every 8 bits gathered yield one byte, so each 4 characters give 3 bytes. acc keeps shifting
    // and may wrap, but only its low bits are read, so the wrap does not change the output.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero, otherwise two different texts would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

// Returns an empty string if HMAC fails, and verify treats an empty MAC as a bad signature.
std::string hmacSha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(),
           &len) == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(mac.data()), len);
}

// Example: "a.b.c" gives three parts, "a..b" gives three with an empty middle, and text with no
// dot gives one part.
std::vector<std::string_view> splitDots(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = token.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(token.substr(start));
      return parts;
    }
    parts.push_back(token.substr(start, dot - start));
    start = dot + 1;
  }
}

// Arrays, scalars, invalid JSON and bad base64url all give nullopt. An empty segment decodes to ""
// and fails the parse.
std::optional<nlohmann::json> parseObject(std::string_view segment) {
  auto decoded = base64UrlDecode(segment);
  if (!decoded) return std::nullopt;
  auto parsed = nlohmann::json::parse(*decoded, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

std::string sign(const nlohmann::json& claims, const std::string& secret) {
  // The header text is fixed, so it is encoded once and reused by every call.
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signingInput = header + "." + base64UrlEncode(claims.dump());
  const std::string mac = hmacSha256(secret, signingInput);
  return signingInput + "." + base64UrlEncode(mac);
}

Verified verify(const std::string& token, const std::string& secret, long long nowUnixSeconds) {
  Verified result;
  // Every early return below reports malformed unless a more specific error is set first.
  result.error = VerifyError::malformed;

  const auto parts = splitDots(token);
  if (parts.size() != 3) return result;

  const auto header = parseObject(parts[0]);
  if (!header) return result;
  // Only HS256: "none" or any other algorithm named by the token itself is refused, so a forged
  // header cannot pick a weaker check.
  const auto alg = header->find("alg");
  if (alg == header->end() || !alg->is_string() || alg->get<std::string>() != "HS256") {
    return result;
  }

  const auto signature = base64UrlDecode(parts[2]);
  if (!signature) return result;

  // The MAC is computed over the exact bytes received rather than a re-encoding, so any change to
  // them breaks the match.
  const std::string_view signingInput(token.data(), parts[0].size() + 1 + parts[1].size());
  const std::string expected = hmacSha256(secret, signingInput);
  if (expected.empty() || signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    result.error = VerifyError::badSignature;
    return result;
  }

  // The payload is decoded only after its MAC has matched.
  auto claims = parseObject(parts[1]);
  if (!claims) return result;

  // A token without "exp" passes this check. Time equal to exp already counts as expired: with now
  // = 100 and exp = 100, verify returns expired.
  const auto exp = claims->find("exp");
  if (exp != claims->end()) {
    if (!exp->is_number()) return result;
    if (nowUnixSeconds >= exp->get<double>()) {
      result.error = VerifyError::expired;
      return result;
    }
  }

  result.error = VerifyError::none;
  result.claims = std::move(*claims);
  return result;
}

}  // namespace local_backend::jwt
