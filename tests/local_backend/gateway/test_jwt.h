#pragma once
// Signs HS256 tokens for tests with OpenSSL directly, independent of the gateway's own token code,
// so a fault there cannot hide behind a matching fault in the test's signer.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace local_backend::testing {

inline std::string base64Url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 63];
    }
  }
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 63];
  return out;
}

inline std::string signToken(const nlohmann::json& claims, const std::string& secret,
                             const nlohmann::json& header = {{"alg", "HS256"}, {"typ", "JWT"}}) {
  const std::string input = base64Url(header.dump()) + "." + base64Url(claims.dump());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &length);
  return input + "." + base64Url(std::string_view(reinterpret_cast<const char*>(mac), length));
}

}  // namespace local_backend::testing
