/*
 * Makes PKCE verifiers from OpenSSL's random bytes, derives their SHA-256 challenge in unpadded
 * base64url, and checks a verifier's length and alphabet.
 */
#include "app/data/backend/pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

namespace vantrel::pkce {

namespace {
constexpr std::string_view kAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr size_t kVerifierLength = 64;
}  // namespace

std::string generateVerifier() {
  std::string out;
  out.reserve(kVerifierLength);
  // 66 symbols: reject bytes above the largest multiple of 66 so every symbol is equally likely.
  constexpr unsigned kLimit = 256 - (256 % kAllowed.size());
  // kLimit is 256 − 58 = 198 = 3 × 66, so bytes 198–255 are dropped and each symbol has exactly
  // three byte values; a 96-byte batch keeps about 74 on average, and the loop draws again when
  // too few survive.
  while (out.size() < kVerifierLength) {
    std::array<unsigned char, 96> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
      throw std::runtime_error("The secure random source failed");
    }
    for (unsigned char b : bytes) {
      if (b >= kLimit) continue;
      out.push_back(kAllowed[b % kAllowed.size()]);
      if (out.size() == kVerifierLength) break;
    }
  }
  return out;
}

std::string challengeFor(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  // Only the low bits of buffer are ever read, so the bits shifted out of the unsigned value do no
  // harm.
  for (unsigned char byte : digest) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(buffer >> bits) & 0x3F]);
    }
  }
  // 32 digest bytes are 256 bits: 42 full groups leave 4 bits, which are padded with two zero bits
  // into a 43rd character, and no '=' follows.
  if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3F]);
  return out;
}

bool isValidVerifier(std::string_view verifier) {
  return verifier.size() >= 43 && verifier.size() <= 128 &&
         verifier.find_first_not_of(kAllowed) == std::string_view::npos;
}

}  // namespace vantrel::pkce
