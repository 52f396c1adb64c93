/*
 * Builds the random values and digests the auth service hands out and compares. randomBytes draws
 * from OpenSSL's generator and throws when it cannot deliver, and randomToken and randomUuid
 * format those bytes as base64url or UUID text. sha256Hex and pkceS256Challenge share one raw
 * SHA-256 helper and differ only in encoding, hex versus base64url. pkceVerifierMatches chains the
 * verifier format check, the S256 hash and a length-then-CRYPTO_memcmp comparison.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace local_backend::auth {

std::string base64UrlEncode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Reserves the padded length; the unpadded output never exceeds it.
  out.reserve((bytes.size() + 2) / 3 * 4);
  unsigned acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    // acc keeps shifting left, and unsigned overflow discards its high bits. That is harmless
    // because at most 13 pending low bits are ever read.
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // Leftover bits are padded with zeros on the right. One byte 0xFF yields 63 ('_') in the loop,
  // then (0xFF << 4) & 63 = 48 ('w'), giving "_w" with no '=' padding.
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  // A zero count skips OpenSSL and returns an empty string.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("random source unavailable");
  }
  return out;
}

std::string randomToken(std::size_t bytes) {
  return base64UrlEncode(randomBytes(bytes));
}

std::string randomUuid() {
  std::string b = randomBytes(16);
  // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, the RFC 4122
  // variant.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    const auto v = static_cast<unsigned char>(b[i]);
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

namespace {
std::string sha256(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}
}  // namespace

std::string sha256Hex(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : sha256(data)) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Unequal lengths return at once, so only equal-length inputs reach the constant-time compare.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isValidPkceVerifier(std::string_view verifier) {
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  for (char c : verifier) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~';
    if (!ok) return false;
  }
  return true;
}

std::string pkceS256Challenge(std::string_view verifier) {
  return base64UrlEncode(sha256(verifier));
}

bool pkceVerifierMatches(std::string_view verifier, std::string_view challenge) {
  if (!isValidPkceVerifier(verifier)) return false;
  return constantTimeEquals(pkceS256Challenge(verifier), challenge);
}

}  // namespace local_backend::auth
