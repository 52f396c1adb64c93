/*
 * Tests the HS256 token signer and verifier. Good tokens must round-trip their claims and match a
 * MAC computed outside this code. A parameterised suite feeds verify() a table of broken tokens,
 * each paired with the VerifyError it must produce. The broken cases are built in one of two ways:
 * by swapping one dot-separated segment of a good token, or by signing arbitrary header and
 * payload text with the same secret. The second way lets a rejection be pinned on the malformed
 * part rather than on the MAC. Every verify call uses the fixed clock kNow, so expiry checks never
 * depend on the wall clock.
 */
#include "local_backend/gateway/jwt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "local_backend/gateway/auth/crypto.h"

namespace local_backend::jwt {
namespace {

// Fixed verification time; baseClaims() sets iat 10 s before it and exp 3600 s after it.
constexpr long long kNow = 1'800'000'000;
const std::string kSecret = "test-secret-0123456789abcdef0123456789abcdef";

std::string b64(const std::string& text) {
  return auth::base64UrlEncode(text);
}

// Replaces one segment of a token, keeping the others.
std::string replaceSegment(const std::string& token, int index, const std::string& segment) {
  // For "a.b.c" first is 1 and second is 3, giving parts a, b, c; the last part runs to the end,
  // so any extra dots stay inside parts[2].
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  std::string parts[3] = {token.substr(0, first), token.substr(first + 1, second - first - 1),
                          token.substr(second + 1)};
  parts[index] = segment;
  return parts[0] + "." + parts[1] + "." + parts[2];
}

// Signs arbitrary segments, so that a well-signed but otherwise broken token can be built.
std::string signRaw(const std::string& header, const std::string& payload) {
  const std::string input = header + "." + payload;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Computes the MAC with OpenSSL directly rather than through sign(), so a header naming another
  // algorithm can still carry a MAC that is correct for kSecret.
  HMAC(EVP_sha256(), kSecret.data(), static_cast<int>(kSecret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &len);
  return input + "." + b64(std::string(reinterpret_cast<const char*>(mac), len));
}

// verify() results are compared against a fresh copy of this object, so any claim added here must
// survive the round trip unchanged.
nlohmann::json baseClaims() {
  return {{"sub", "8d0c7f59-2d1b-4c59-9a3e-0d0f3b7f1a11"},
          {"role", "authenticated"},
          {"iat", kNow - 10},
          {"exp", kNow + 3600}};
}

TEST(JwtTest, SignedTokenVerifiesAndKeepsClaims) {
  const auto token = sign(baseClaims(), kSecret);
  const auto result = verify(token, kSecret, kNow);
  ASSERT_EQ(result.error, VerifyError::none);
  // The whole claim object must come back equal, not just selected fields.
  EXPECT_EQ(result.claims, baseClaims());
  // The header names HS256; tokens are three unpadded base64url segments.
  EXPECT_EQ(token.substr(0, token.find('.')), b64(R"({"alg":"HS256","typ":"JWT"})"));
  EXPECT_EQ(token.find('='), std::string::npos);
}

TEST(JwtTest, MatchesAnIndependentlyComputedSignature) {
  // HMAC-SHA256 of "a.b" under key "k", as computed by `openssl dgst -sha256 -hmac k`.
  // This pins the signing input and the signature encoding, not just sign/verify agreeing.
  const std::string token = sign(nlohmann::json::object(), "k");
  // Everything before the last dot is the signing input that the MAC covers.
  const std::string input = token.substr(0, token.rfind('.'));
  EXPECT_EQ(input, b64(R"({"alg":"HS256","typ":"JWT"})") + "." + b64("{}"));
  EXPECT_EQ(token.substr(token.rfind('.') + 1), "sdq8hlcnGupCQofW8T3WXS8lMHPKjY78f7plDHoTsoI");
}

TEST(JwtTest, WrongSecretIsABadSignature) {
  const auto token = sign(baseClaims(), kSecret);
  // One extra character in the secret changes the MAC; the token itself is well formed, so the
  // error must be badSignature, not malformed.
  EXPECT_EQ(verify(token, kSecret + "x", kNow).error, VerifyError::badSignature);
}

// One row of the rejection table: the name becomes the test suffix, and verify() on the token must
// yield the expected error.
struct BadTokenCase {
  const char* name;
  std::string token;
  VerifyError expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const BadTokenCase& c, std::ostream* os) {
  *os << c.name;
}

class JwtRejectTest : public ::testing::TestWithParam<BadTokenCase> {};

TEST_P(JwtRejectTest, IsRefused) {
  const auto result = verify(GetParam().token, kSecret, kNow);
  // A refused token must also yield null claims, so a caller cannot read claims from a rejected
  // token.
  EXPECT_EQ(result.error, GetParam().expected);
  EXPECT_TRUE(result.claims.is_null());
}

std::vector<BadTokenCase> badTokens() {
  const std::string good = sign(baseClaims(), kSecret);
  auto claims = baseClaims();
  claims["role"] = "service_role";
  const std::string otherPayload = b64(claims.dump());
  const std::string goodSig = good.substr(good.rfind('.') + 1);
  std::string flippedSig = goodSig;
  // Turns the fourth character into a different letter ('A' becomes 'B', anything else becomes
  // 'A'), so length and alphabet stay valid and only the MAC comparison can catch it.
  flippedSig[3] = flippedSig[3] == 'A' ? 'B' : 'A';

  auto expiredClaims = baseClaims();
  expiredClaims["exp"] = kNow;  // expiry is exclusive: at exp the token is already dead
  auto stringExp = baseClaims();
  stringExp["exp"] = "later";

  const std::string noneHeader = b64(R"({"alg":"none","typ":"JWT"})");
  const std::string hs512Header = b64(R"({"alg":"HS512","typ":"JWT"})");
  const std::string payload = b64(baseClaims().dump());
  // The header is copied from a real signed token, so the signRaw cases below differ from a good
  // token only in the payload.
  const std::string header = good.substr(0, good.find('.'));

  // The alg cases expect malformed even when the MAC is valid for kSecret. In the trailing-bits
  // case, "{}" encodes to three characters whose last one has two unused low bits; '1' sets one of
  // them, and the verifier must refuse that encoding rather than ignore the bits.
  return {
      {"tampered_payload", replaceSegment(good, 1, otherPayload), VerifyError::badSignature},
      {"tampered_signature", replaceSegment(good, 2, flippedSig), VerifyError::badSignature},
      {"truncated_signature", replaceSegment(good, 2, goodSig.substr(0, 20)),
       VerifyError::badSignature},
      {"alg_none_empty_signature", noneHeader + "." + payload + ".", VerifyError::malformed},
      {"alg_none_with_valid_hs256_mac", signRaw(noneHeader, payload), VerifyError::malformed},
      {"alg_hs512", signRaw(hs512Header, payload), VerifyError::malformed},
      {"alg_missing", signRaw(b64(R"({"typ":"JWT"})"), payload), VerifyError::malformed},
      {"expired", sign(expiredClaims, kSecret), VerifyError::expired},
      {"exp_not_a_number", sign(stringExp, kSecret), VerifyError::malformed},
      {"payload_not_json", signRaw(header, b64("{x")), VerifyError::malformed},
      {"payload_not_object", signRaw(header, b64("[1,2]")), VerifyError::malformed},
      {"malformed_base64_payload", signRaw(header, "eyJ*"), VerifyError::malformed},
      {"payload_with_nonzero_trailing_bits", signRaw(header, b64("{}").substr(0, 2) + "1"),
       VerifyError::malformed},
      {"padded_base64_signature", replaceSegment(good, 2, goodSig + "="), VerifyError::malformed},
      {"standard_alphabet_header", replaceSegment(good, 0, "eyJ+bGci"), VerifyError::malformed},
      {"two_segments", good.substr(0, good.rfind('.')), VerifyError::malformed},
      {"four_segments", good + ".extra", VerifyError::malformed},
      {"empty", "", VerifyError::malformed},
      {"header_not_object", replaceSegment(good, 0, b64("[1]")), VerifyError::malformed},
  };
}

// The name lambda turns each case name into the test's parameter suffix, so names must stay unique
// and made of identifier characters.
INSTANTIATE_TEST_SUITE_P(Cases, JwtRejectTest, ::testing::ValuesIn(badTokens()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JwtTest, TokenWithoutExpiryIsAccepted) {
  // Keys such as the anon key may carry no "exp"; the claim is optional, its check is not.
  const auto token = sign({{"role", "anon"}}, kSecret);
  // The token has no exp claim, and verify() still accepts it at kNow.
  EXPECT_EQ(verify(token, kSecret, kNow).error, VerifyError::none);
}

}  // namespace
}  // namespace local_backend::jwt
