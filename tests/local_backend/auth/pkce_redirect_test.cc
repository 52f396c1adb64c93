#include <gtest/gtest.h>

#include <set>
#include <string>

#include "local_backend/gateway/auth/crypto.h"
#include "local_backend/gateway/auth/pages.h"
#include "local_backend/gateway/auth/redirect.h"

namespace local_backend::auth {
namespace {

// RFC 7636, appendix B: the verifier is the base64url of the 32 octets listed there
// (116, 24, 223, …, 121) and the challenge its S256 transform.
constexpr char kRfcVerifier[] = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr char kRfcChallenge[] = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

TEST(PkceTest, RfcAppendixBVector) {
  EXPECT_EQ(pkceS256Challenge(kRfcVerifier), kRfcChallenge);
  EXPECT_TRUE(pkceVerifierMatches(kRfcVerifier, kRfcChallenge));
}

TEST(PkceTest, RefusesWrongOrMalformedVerifiers) {
  const std::string verifier = kRfcVerifier;
  std::string changed = verifier;
  changed[0] = 'e';
  EXPECT_FALSE(pkceVerifierMatches(changed, kRfcChallenge));
  // Comparing against the challenge itself (a "plain" exchange) must not pass.
  EXPECT_FALSE(pkceVerifierMatches(kRfcChallenge, kRfcChallenge));
  EXPECT_FALSE(pkceVerifierMatches(verifier, ""));
  EXPECT_FALSE(pkceVerifierMatches(verifier, std::string(kRfcChallenge) + "="));
}

TEST(PkceTest, VerifierShape) {
  struct Case {
    std::string verifier;
    bool valid;
  };
  const Case cases[] = {
      {std::string(42, 'a'), false},         {std::string(43, 'a'), true},
      {std::string(128, 'Z'), true},         {std::string(129, 'Z'), false},
      {std::string(40, 'a') + "._~-", true}, {std::string(42, 'a') + "+", false},
      {std::string(42, 'a') + "/", false},   {std::string(42, 'a') + "=", false},
      {std::string(42, 'a') + " ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidPkceVerifier(c.verifier), c.valid) << c.verifier;
    // A malformed verifier is refused even when its hash is the stored challenge.
    EXPECT_EQ(pkceVerifierMatches(c.verifier, pkceS256Challenge(c.verifier)), c.valid)
        << c.verifier;
  }
}

TEST(CryptoTest, Base64UrlHasNoPaddingAndUrlAlphabet) {
  EXPECT_EQ(base64UrlEncode(""), "");
  EXPECT_EQ(base64UrlEncode("f"), "Zg");
  EXPECT_EQ(base64UrlEncode("fo"), "Zm8");
  EXPECT_EQ(base64UrlEncode("foo"), "Zm9v");
  EXPECT_EQ(base64UrlEncode("\xfb\xff\xfe"), "-__-");
}

TEST(CryptoTest, Sha256HexKnownValue) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoTest, RandomValuesHaveTheirShapeAndDiffer) {
  std::set<std::string> tokens;
  for (int i = 0; i < 50; ++i) {
    const auto token = randomToken(32);
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    tokens.insert(token);

    const auto uuid = randomUuid();
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[14], '4');                                                  // version 4
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;  // RFC variant
  }
  EXPECT_EQ(tokens.size(), 50u);
}

TEST(RedirectTest, AllowListMatching) {
  const std::vector<std::string> allow = {"vantrel://login-callback", "http://127.0.0.1:54321/*"};
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"vantrel://login-callback", true},
      {"vantrel://login-callback?next=feed", true},
      {"vantrel://login-callback#x=1", true},
      {"vantrel://login-callback/extra", false},
      {"vantrel://login-callbackx", false},
      {"vantrel://login-callback.evil.example", false},
      {"VANTREL://login-callback", false},
      {"http://127.0.0.1:54321/", true},
      {"http://127.0.0.1:54321/auth/v1/outbox.html", true},
      {"http://127.0.0.1:54321", false},
      {"http://127.0.0.1:543210/", false},
      {"http://127.0.0.1:54321.evil.example/", false},
      {"http://127.0.0.1:54321@evil.example/", false},
      {"https://evil.example/?r=vantrel://login-callback", false},
      {"http://127.0.0.1:54321/\\evil.example", false},
      {"vantrel://login-callback\n", false},
      {"vantrel://login-callback x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAllowedRedirect(c.url, allow), c.allowed) << c.url;
}

TEST(RedirectTest, ChooseFallsBackToSiteUrl) {
  GatewayConfig cfg;
  cfg.siteUrl = "http://127.0.0.1:5555";
  cfg.redirectAllowList = {"vantrel://login-callback"};
  EXPECT_EQ(chooseRedirect("vantrel://login-callback", cfg), "vantrel://login-callback");
  EXPECT_EQ(chooseRedirect("https://evil.example/", cfg), "http://127.0.0.1:5555");
  EXPECT_EQ(chooseRedirect("", cfg), "http://127.0.0.1:5555");
}

TEST(RedirectTest, BuildsQueriesAndFragments) {
  const Params p = {{"error", "access_denied"}, {"error_description", "a b&c=d/é"}};
  EXPECT_EQ(appendQuery("vantrel://login-callback", {{"code", "x"}}),
            "vantrel://login-callback?code=x");
  EXPECT_EQ(appendQuery("http://h/p?a=1#frag", {{"code", "x"}}), "http://h/p?a=1&code=x#frag");
  EXPECT_EQ(appendQuery("http://h/p?", {{"code", "x"}}), "http://h/p?code=x");
  EXPECT_EQ(encodeParams(p), "error=access_denied&error_description=a%20b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(withFragment("http://h/p?a=1#old", {{"k", "v"}}), "http://h/p?a=1#k=v");
}

}  // namespace
}  // namespace local_backend::auth

namespace local_backend::auth {
namespace {

TEST(FormTest, DecodesBrowserFormBodies) {
  const auto form = parseForm("state=abc&email=a%40b.cd&note=two+words&empty=&bare&state=second");
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(form->at("state"), "abc");  // the first value of a repeated field counts
  EXPECT_EQ(form->at("email"), "a@b.cd");
  EXPECT_EQ(form->at("note"), "two words");
  EXPECT_EQ(form->at("empty"), "");
  EXPECT_EQ(form->at("bare"), "");
  EXPECT_TRUE(parseForm("")->empty());
  for (const char* broken : {"a=%4", "a=%zz", "a=%", "%=1"}) {
    EXPECT_FALSE(parseForm(broken).has_value()) << broken;
  }
}

TEST(FormTest, HtmlEscapeCoversAttributeAndTextContexts) {
  EXPECT_EQ(htmlEscape(R"(<a href="x" onclick='y'>&</a>)"),
            "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
  const std::string page = renderConsentPage(
      {"Google", "/auth/v1/authorize/consent", "st\"ate", "\"><script>x</script>", ""});
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""), std::string::npos);
}

}  // namespace
}  // namespace local_backend::auth
