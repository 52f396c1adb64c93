// End-to-end flows against a running gateway and database: what a client sees over HTTP, plus a
// few looks into the auth tables where the API alone cannot show a fault (tokens stored in the
// clear, a flow state that outlives its exchange).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>

#include "local_backend/gateway/auth/crypto.h"
#include "local_backend/gateway/auth/pages.h"
#include "local_backend/gateway/auth/redirect.h"
#include "local_backend/gateway/jwt.h"
#include "local_backend_harness.h"

namespace local_backend::testing {
namespace {

using json = nlohmann::json;

// Every flow below is expected to send the browser back here, so the gateways must accept this
// target; the tests use other targets to show they fall back to the site URL.
constexpr char kCallback[] = "vantrel://login-callback";

std::string uniqueEmail(const std::string& tag) {
  static std::atomic<int> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  return tag + "." + std::to_string(now % 100000000) + "." + std::to_string(counter++) +
         "@example.com";
}

// Reads key=value pairs from the query or the fragment of a redirect target.
std::map<std::string, std::string> paramsOf(const std::string& url, char separator) {
  // Returns an empty map when the separator is absent or the part does not parse; callers using
  // at() then throw std::out_of_range, while operator[] gives an empty string.
  std::map<std::string, std::string> out;
  const auto start = url.find(separator);
  if (start == std::string::npos) return out;
  std::string part = url.substr(start + 1);
  // The query ends where the fragment begins, so "cb?code=abc#x=1" gives only code=abc; for '#'
  // the rest of the URL is taken as it is.
  if (separator == '?') part = part.substr(0, part.find('#'));
  const auto form = auth::parseForm(part);
  if (form) out = *form;
  return out;
}

std::string lower(std::string text) {
  // The cast through unsigned char keeps std::tolower defined for bytes above 127.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Each instance makes a new random verifier. The challenge is derived from it, so the verifier
// must stay declared first: members are initialised in declaration order.
struct Pkce {
  std::string verifier = auth::randomToken(48);
  std::string challenge = auth::pkceS256Challenge(verifier);
};

class AuthFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no backend the test stops here, and the harness's error says why.
    backend_ = LocalBackend::instance();
    ASSERT_NE(backend_, nullptr) << LocalBackend::error();
  }

  std::string base(const Gateway& gw) const { return gw.baseUrl + "/auth/v1"; }
  // The gateway that confirms sign-ups at once and returns a session (mailer_autoconfirm true,
  // checked in HealthAndSettings).
  const Gateway& confirming() const { return backend_->confirming(); }
  // The gateway that sends a confirmation mail to its outbox instead and returns a bare user at
  // sign-up.
  const Gateway& mailing() const { return backend_->mailing(); }

  // The version header picks the error shape: with it, {code, message}; without it, the older
  // {code: status, error_code, msg}, as SignUpErrorsInBothErrorFormats checks.
  Headers api(const Gateway& gw, const std::string& bearer = "", bool versioned = true) const {
    Headers h = {{"apikey", gw.anonKey}};
    if (versioned) h.emplace_back("X-Supabase-Api-Version", "2024-01-01");
    if (!bearer.empty()) h.emplace_back("Authorization", "Bearer " + bearer);
    return h;
  }

  HttpResult post(const Gateway& gw, const std::string& path, const json& body,
                  const std::string& bearer = "") const {
    return request("POST", base(gw) + path, api(gw, bearer), body.dump());
  }

  // EXPECT rather than ASSERT, so a failed sign-up is reported and the test goes on with whatever
  // body came back. On the confirming gateway the body is a session; on the mailing gateway it is
  // the user.
  json signUp(const Gateway& gw, const std::string& email, const std::string& password = "secret1",
              const json& data = json::object()) const {
    const auto res =
        post(gw, "/signup", {{"email", email}, {"password", password}, {"data", data}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }

  json signIn(const std::string& email, const std::string& password) const {
    return signIn(confirming(), email, password);
  }
  // The password grant; a refusal is flagged here, and the returned error body then has no
  // access_token.
  json signIn(const Gateway& gw, const std::string& email, const std::string& password) const {
    const auto res =
        post(gw, "/token?grant_type=password", {{"email", email}, {"password", password}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }

  HttpResult getUser(const std::string& accessToken) const {
    return request("GET", base(confirming()) + "/user", api(confirming(), accessToken));
  }

  // The newest mail to an address, from the outbox.
  json latestMail(const Gateway& gw, const std::string& email) const {
    // The outbox is read without a project key. Mails come newest first (checked in
    // OutboxListsNewestFirstAndLinksInHtml), so element 0 is the latest.
    const auto res = request("GET", base(gw) + "/outbox?email=" + auth::urlEncode(email));
    EXPECT_EQ(res.status, 200);
    const json list = res.json();
    // A null json when nothing was sent, which is why callers check is_object before reading
    // fields.
    return list.is_array() && !list.empty() ? list[0] : json();
  }

  json claims(const std::string& accessToken) const { return claims(confirming(), accessToken); }
  json claims(const Gateway& gw, const std::string& accessToken) const {
    // Checks the signature with that gateway's secret against the current time, so an expired or
    // foreign token counts as a test failure; the claims are returned either way.
    const auto v = jwt::verify(accessToken, gw.jwtSecret,
                               std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
    EXPECT_EQ(v.error, jwt::VerifyError::none);
    return v.claims;
  }

  // Starts a provider sign-in and follows the redirect to the stand-in provider's page, as the
  // browser would; a refusal of the start itself is returned as it came.
  HttpResult authorizePage(const std::string& provider, const Pkce& pkce,
                           const std::string& redirectTo = kCallback) const {
    // The challenge method is sent in lower case as "s256"; ConsentPageLooksLikeTheProviderStandIn
    // shows a start without a challenge is refused.
    const auto start = request("GET", base(confirming()) + "/authorize?" +
                                          auth::encodeParams({{"provider", provider},
                                                              {"redirect_to", redirectTo},
                                                              {"code_challenge", pkce.challenge},
                                                              {"code_challenge_method", "s256"}}));
    // A refusal such as an unknown provider comes back as a 400 and is returned unchanged for the
    // caller to inspect.
    if (start.status != 302) return start;
    const std::string location = start.header("location");
    // The start must redirect to the gateway's own consent page carrying a state, not straight to
    // the callback.
    EXPECT_EQ(location.rfind(base(confirming()) + "/authorize/consent?state=", 0), 0u) << location;
    return request("GET", location);
  }

  // Submits the consent page's form like a browser: its action, its hidden state, the e-mail
  // field and the pressed button.
  HttpResult submitConsent(const HttpResult& page, const std::string& action,
                           const std::string& email) const {
    std::smatch m;
    std::string formAction;
    std::string state;
    // Both values are scraped from the served HTML; if the page layout changes, they stay empty
    // and the checks below flag it.
    if (std::regex_search(page.body, m, std::regex("<form method=\"post\" action=\"([^\"]+)\""))) {
      formAction = m[1];
    }
    if (std::regex_search(page.body, m, std::regex("name=\"state\" value=\"([^\"]+)\""))) {
      state = m[1];
    }
    EXPECT_FALSE(formAction.empty()) << page.body;
    EXPECT_FALSE(state.empty()) << page.body;
    // The form action is a path, so it is joined to the base URL. No API key or version header is
    // sent, as a browser would send none.
    return request("POST", confirming().baseUrl + formAction, {},
                   auth::encodeParams({{"state", state}, {"email", email}, {"action", action}}),
                   "application/x-www-form-urlencoded");
  }

  // Provider sign-in through the consent page up to the code exchange.
  json providerSession(const std::string& provider, const std::string& email) const {
    Pkce pkce;
    const auto page = authorizePage(provider, pkce);
    EXPECT_EQ(page.status, 200);
    const auto done = submitConsent(page, "continue", email);
    EXPECT_EQ(done.status, 302) << done.body;
    // The code comes back in the query of the 302 to the callback and is exchanged with the
    // verifier whose challenge started the flow.
    const auto code = paramsOf(done.header("location"), '?')["code"];
    const auto res = post(confirming(), "/token?grant_type=pkce",
                          {{"auth_code", code}, {"code_verifier", pkce.verifier}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }

  LocalBackend* backend_ = nullptr;
};

// --- service info --------------------------------------------------------------------------------

TEST_F(AuthFlowTest, HealthAndSettings) {
  // Health needs no project key, unlike settings.
  EXPECT_EQ(request("GET", base(confirming()) + "/health").status, 200);
  const auto on = request("GET", base(confirming()) + "/settings", api(confirming()));
  const auto off = request("GET", base(mailing()) + "/settings", api(mailing()));
  ASSERT_EQ(on.status, 200);
  // The two gateways differ only in whether sign-ups are confirmed at once.
  EXPECT_EQ(on.json()["mailer_autoconfirm"], true);
  EXPECT_EQ(off.json()["mailer_autoconfirm"], false);
  EXPECT_EQ(on.json()["external"]["google"], true);
  EXPECT_EQ(on.json()["external"]["apple"], true);
}

TEST_F(AuthFlowTest, ApiRequiresAProjectKey) {
  const std::string body = R"({"email":"x@example.com","password":"secret1"})";
  // No apikey header at all gives no_api_key; an unknown key gives invalid_api_key, both as 401.
  const auto none = request("POST", base(confirming()) + "/token?grant_type=password",
                            {{"X-Supabase-Api-Version", "2024-01-01"}}, body);
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.json()["code"], "no_api_key");
  const auto wrong =
      request("POST", base(confirming()) + "/token?grant_type=password",
              {{"apikey", "not-a-key"}, {"X-Supabase-Api-Version", "2024-01-01"}}, body);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.json()["code"], "invalid_api_key");
}

// --- sign-up
// ---------------------------------------------------------------------------------------

TEST_F(AuthFlowTest, AutoconfirmSignUpReturnsASessionWithTheDocumentedClaims) {
  const std::string email = uniqueEmail("Auto");
  const json session = signUp(confirming(), email, "secret1", {{"name", "Ann"}});
  ASSERT_TRUE(session.contains("access_token")) << session;
  EXPECT_EQ(session["token_type"], "bearer");
  EXPECT_EQ(session["expires_in"], 3600);
  EXPECT_FALSE(session["refresh_token"].get<std::string>().empty());

  const json& user = session["user"];
  // The tag "Auto" has capitals, so the stored address differs from the one sent.
  EXPECT_EQ(user["email"], lower(email));  // addresses are kept in lower case
  EXPECT_EQ(user["aud"], "authenticated");
  EXPECT_EQ(user["role"], "authenticated");
  EXPECT_EQ(user["app_metadata"], json({{"provider", "email"}, {"providers", {"email"}}}));
  EXPECT_EQ(user["user_metadata"], json({{"name", "Ann"}}));
  EXPECT_TRUE(user.contains("email_confirmed_at"));
  ASSERT_EQ(user["identities"].size(), 1u);
  EXPECT_EQ(user["identities"][0]["provider"], "email");
  EXPECT_EQ(user["identities"][0]["user_id"], user["id"]);

  const json c = claims(session["access_token"]);
  EXPECT_EQ(c["sub"], user["id"]);
  EXPECT_EQ(c["aud"], "authenticated");
  EXPECT_EQ(c["role"], "authenticated");
  EXPECT_EQ(c["email"], user["email"]);
  // The token lives for 3600 seconds, matching expires_in, and expires_at is its exp claim.
  EXPECT_EQ(c["exp"].get<long long>() - c["iat"].get<long long>(), 3600);
  EXPECT_EQ(c["exp"], session["expires_at"]);
  EXPECT_EQ(c["app_metadata"], user["app_metadata"]);
  EXPECT_EQ(c["user_metadata"], user["user_metadata"]);
  EXPECT_EQ(c["aal"], "aal1");
  EXPECT_EQ(c["amr"][0]["method"], "password");
  EXPECT_EQ(c["is_anonymous"], false);
  EXPECT_TRUE(c["session_id"].is_string());

  // The refresh token is stored only as its hash.
  const std::string refresh = session["refresh_token"];
  // The raw token is not found in the table, but its SHA-256 hex is found exactly once.
  EXPECT_TRUE(
      adminQuery(confirming(), "select 1 from auth.refresh_tokens where token_hash = $1", {refresh})
          .empty());
  EXPECT_EQ(adminQuery(confirming(), "select 1 from auth.refresh_tokens where token_hash = $1",
                       {auth::sha256Hex(refresh)})
                .size(),
            1u);
}

TEST_F(AuthFlowTest, SignUpErrorsInBothErrorFormats) {
  const std::string taken = uniqueEmail("taken");
  // Registers the address the first two cases clash with.
  signUp(confirming(), taken);
  struct Case {
    const char* name;
    json body;
    int status;
    const char* code;
    const char* message;
  };
  // The second case rebuilds the taken address with its five-letter tag "taken" upper-cased, so it
  // differs only by case and must still clash.
  const Case cases[] = {
      {"existing",
       {{"email", taken}, {"password", "secret1"}},
       422,
       "user_already_exists",
       "User already registered"},
      {"existing_other_case",
       {{"email", "TAKEN" + taken.substr(5)}, {"password", "secret1"}},
       422,
       "user_already_exists",
       "User already registered"},
      {"short_password",
       {{"email", uniqueEmail("weak")}, {"password", "12345"}},
       422,
       "weak_password",
       "Password should be at least 6 characters."},
      {"bad_email",
       {{"email", "not-an-address"}, {"password", "secret1"}},
       400,
       "validation_failed",
       "Unable to validate email address: invalid format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto versioned = post(confirming(), "/signup", c.body);
    EXPECT_EQ(versioned.status, c.status);
    EXPECT_EQ(versioned.json(), json({{"code", c.code}, {"message", c.message}}));
    // The same body is sent without the version header to get the older error shape.
    const auto legacy = request("POST", base(confirming()) + "/signup",
                                api(confirming(), "", false), c.body.dump());
    EXPECT_EQ(legacy.status, c.status);
    EXPECT_EQ(legacy.json(),
              json({{"code", c.status}, {"error_code", c.code}, {"msg", c.message}}));
  }
}

TEST_F(AuthFlowTest, SignUpWithoutAutoconfirmMailsALinkThatConfirmsOnce) {
  const std::string email = uniqueEmail("mail");
  const json user = signUp(mailing(), email);
  EXPECT_FALSE(user.contains("access_token"));
  EXPECT_TRUE(user.contains("confirmation_sent_at"));
  EXPECT_FALSE(user.contains("email_confirmed_at"));
  // The tag "mail" is already lower case, so no lower() is needed here.
  EXPECT_EQ(user["email"], email);

  // Until the mailed link is visited, the password grant is refused.
  const auto early =
      post(mailing(), "/token?grant_type=password", {{"email", email}, {"password", "secret1"}});
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(early.json(),
            json({{"code", "email_not_confirmed"}, {"message", "Email not confirmed"}}));

  const json mail = latestMail(mailing(), email);
  ASSERT_TRUE(mail.is_object());
  EXPECT_EQ(mail["kind"], "signup");
  const std::string link = mail["link"];
  EXPECT_EQ(link.rfind(mailing().baseUrl + "/auth/v1/verify?token=", 0), 0u) << link;
  EXPECT_NE(link.find("type=signup"), std::string::npos);
  EXPECT_NE(link.find("redirect_to="), std::string::npos);
  // The token in the link is not what the database holds.
  const std::string token = paramsOf(link, '?')["token"];
  // The link carries the raw token, and the table keeps only a derived value, so the raw one is
  // not found.
  EXPECT_TRUE(
      adminQuery(mailing(), "select 1 from auth.one_time_tokens where token_hash = $1", {token})
          .empty());

  const auto visit = request("GET", link);
  EXPECT_EQ(visit.status, 303);
  const std::string location = visit.header("location");
  // The sign-up gave no redirect_to, so the verify step sends the browser to the site URL, with
  // the tokens in the fragment.
  EXPECT_EQ(location.rfind(mailing().baseUrl, 0), 0u) << location;  // no redirect_to: site URL
  const auto fragment = paramsOf(location, '#');
  ASSERT_TRUE(fragment.count("access_token")) << location;
  EXPECT_EQ(fragment.at("token_type"), "bearer");
  EXPECT_EQ(fragment.at("type"), "signup");
  EXPECT_EQ(claims(mailing(), fragment.at("access_token"))["email"], email);

  // A second visit finds the token spent and redirects with the error instead.
  const auto again = request("GET", link);
  EXPECT_EQ(again.status, 303);
  EXPECT_EQ(paramsOf(again.header("location"), '?')["error_code"], "otp_expired");
  EXPECT_EQ(paramsOf(again.header("location"), '#')["error"], "access_denied");

  EXPECT_TRUE(signIn(mailing(), email, "secret1").contains("access_token"));
}

TEST_F(AuthFlowTest, SignUpWithAChallengeConfirmsIntoACode) {
  const std::string email = uniqueEmail("pkcesignup");
  Pkce pkce;
  // A challenge at sign-up makes the confirmation link end in a code for the callback instead of
  // tokens in a fragment.
  const auto res = request(
      "POST", base(mailing()) + "/signup?redirect_to=" + auth::urlEncode(kCallback), api(mailing()),
      json({{"email", email},
            {"password", "secret1"},
            {"code_challenge", pkce.challenge},
            {"code_challenge_method", "s256"}})
          .dump());
  ASSERT_EQ(res.status, 200) << res.body;
  const auto visit = request("GET", latestMail(mailing(), email)["link"].get<std::string>());
  EXPECT_EQ(visit.status, 303);
  const std::string location = visit.header("location");
  ASSERT_EQ(location.rfind(std::string(kCallback) + "?code=", 0), 0u) << location;
  EXPECT_EQ(location.find("access_token"), std::string::npos);
  const auto exchange =
      post(mailing(), "/token?grant_type=pkce",
           {{"auth_code", paramsOf(location, '?')["code"]}, {"code_verifier", pkce.verifier}});
  ASSERT_EQ(exchange.status, 200) << exchange.body;
  EXPECT_EQ(exchange.json()["user"]["email"], email);
  EXPECT_TRUE(exchange.json()["user"].contains("email_confirmed_at"));

  // Only s256 is accepted; "plain" is a validation error.
  const auto plain = post(mailing(), "/signup",
                          {{"email", uniqueEmail("plain")},
                           {"password", "secret1"},
                           {"code_challenge", pkce.challenge},
                           {"code_challenge_method", "plain"}});
  EXPECT_EQ(plain.status, 400);
  EXPECT_EQ(plain.json()["code"], "validation_failed");
}

TEST_F(AuthFlowTest, ResendReplacesTheConfirmationLink) {
  const std::string email = uniqueEmail("resend");
  signUp(mailing(), email);
  const std::string first = latestMail(mailing(), email)["link"];
  // Resending sends a new link and spends the old one, so only the second confirms.
  const auto res = post(mailing(), "/resend", {{"type", "signup"}, {"email", email}});
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.json(), json::object());
  const std::string second = latestMail(mailing(), email)["link"];
  ASSERT_NE(first, second);
  EXPECT_EQ(paramsOf(request("GET", first).header("location"), '?')["error_code"], "otp_expired");
  EXPECT_TRUE(paramsOf(request("GET", second).header("location"), '#').count("access_token"));
  // Only the mail types can be resent; "sms" is refused.
  EXPECT_EQ(post(mailing(), "/resend", {{"type", "sms"}, {"email", email}}).status, 400);
}

TEST_F(AuthFlowTest, VerifyWithBadTokenRedirectsWithTheError) {
  const auto res = request(
      "GET", base(confirming()) + "/verify?" +
                 auth::encodeParams(
                     {{"token", "forged"}, {"type", "signup"}, {"redirect_to", kCallback}}));
  EXPECT_EQ(res.status, 303);
  const std::string location = res.header("location");
  EXPECT_EQ(location.rfind(std::string(kCallback) + "?", 0), 0u) << location;
  // The error is put in both the query and the fragment, so a client reading either finds it.
  for (char part : {'?', '#'}) {
    const auto p = paramsOf(location, part);
    EXPECT_EQ(p.at("error"), "access_denied");
    EXPECT_EQ(p.at("error_code"), "otp_expired");
    EXPECT_FALSE(p.at("error_description").empty());
  }
  // A redirect target off the allow list never leaves the site.
  const auto foreign = request(
      "GET",
      base(confirming()) + "/verify?" +
          auth::encodeParams(
              {{"token", "forged"}, {"type", "signup"}, {"redirect_to", "https://evil.example/"}}));
  EXPECT_EQ(foreign.header("location").rfind(confirming().baseUrl, 0), 0u)
      << foreign.header("location");
}

// --- password and refresh grants
// ---------------------------------------------------------------------

TEST_F(AuthFlowTest, PasswordGrantRefusesWrongCredentialsAlike) {
  const std::string email = uniqueEmail("pw");
  signUp(confirming(), email);
  // A wrong password, an unknown address and an empty password must get the same status and body,
  // so the reply does not reveal which one failed.
  const json bodies[] = {{{"email", email}, {"password", "wrong-password"}},
                         {{"email", uniqueEmail("nobody")}, {"password", "secret1"}},
                         {{"email", email}, {"password", ""}}};
  for (const auto& body : bodies) {
    const auto res = post(confirming(), "/token?grant_type=password", body);
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_EQ(res.json(),
              json({{"code", "invalid_credentials"}, {"message", "Invalid login credentials"}}));
  }
  // E-mail addresses are matched without regard to case.
  std::string upper = email;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(signIn(upper, "secret1").contains("access_token"));
}

// Each refresh returns a new token in the same session. Presenting a spent token revokes the whole
// session.
TEST_F(AuthFlowTest, RefreshRotatesAndAReusedTokenEndsTheSession) {
  const std::string email = uniqueEmail("refresh");
  const json first = signUp(confirming(), email);
  const std::string r1 = first["refresh_token"];

  const auto second =
      post(confirming(), "/token?grant_type=refresh_token", {{"refresh_token", r1}});
  ASSERT_EQ(second.status, 200) << second.body;
  const std::string r2 = second.json()["refresh_token"];
  EXPECT_NE(r1, r2);
  const json c2 = claims(second.json()["access_token"]);
  // Rotation keeps the session id and the original sign-in method.
  EXPECT_EQ(c2["session_id"], claims(first["access_token"])["session_id"]);
  EXPECT_EQ(c2["amr"][0]["method"], "password");  // the sign-in method survives rotation

  // r1 comes back: it leaked, so the whole session goes, r2 and the access tokens included.
  const auto reused =
      post(confirming(), "/token?grant_type=refresh_token", {{"refresh_token", r1}});
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.json()["code"], "refresh_token_already_used");
  // After the reuse, even the newest refresh token is unknown.
  const auto after = post(confirming(), "/token?grant_type=refresh_token", {{"refresh_token", r2}});
  EXPECT_EQ(after.status, 400);
  EXPECT_EQ(after.json()["code"], "refresh_token_not_found");
  // The access token from the rotation is still inside its lifetime, but its session is gone, so
  // it gets 403 session_not_found.
  const auto user = getUser(second.json()["access_token"]);
  EXPECT_EQ(user.status, 403);
  EXPECT_EQ(user.json()["code"], "session_not_found");

  const auto unknown =
      post(confirming(), "/token?grant_type=refresh_token", {{"refresh_token", "made-up"}});
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.json()["code"], "refresh_token_not_found");
}

// --- bearer checks and user updates
// ------------------------------------------------------------------

TEST_F(AuthFlowTest, UserEndpointChecksTheBearer) {
  const json session = signUp(confirming(), uniqueEmail("bearer"));
  const std::string token = session["access_token"];
  EXPECT_EQ(getUser(token).json()["id"], session["user"]["id"]);

  const auto none = request("GET", base(confirming()) + "/user", api(confirming()));
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.json()["code"], "no_authorization");

  std::string tampered = token;
  // Changes one character near the end, inside the signature part, and always changes it: 'A'
  // becomes 'B', anything else becomes 'A'.
  tampered[tampered.size() - 5] = tampered[tampered.size() - 5] == 'A' ? 'B' : 'A';
  const auto signed_with_other_key = jwt::sign(claims(token), "another-secret");
  const auto expired_claims = [&] {
    json c = claims(token);
    // An exp far in the past, signed with the right secret, so only expiry can cause the refusal.
    c["exp"] = 1000;
    return jwt::sign(c, confirming().jwtSecret);
  }();
  const auto eternal = [&] {
    json c = claims(token);
    // A token with no exp is refused as well, even with a valid signature.
    c.erase("exp");
    return jwt::sign(c, confirming().jwtSecret);
  }();
  // The project's anon key is itself refused as a user bearer.
  for (const auto& bad :
       {tampered, signed_with_other_key, expired_claims, eternal, confirming().anonKey}) {
    const auto res = getUser(bad);
    EXPECT_EQ(res.status, 403) << bad;
    EXPECT_EQ(res.json()["code"], "bad_jwt");
  }
}

TEST_F(AuthFlowTest, PasswordChangeAndMetadataMerge) {
  const std::string email = uniqueEmail("update");
  const json session = signUp(confirming(), email, "secret1", {{"name", "Bo"}, {"keep", 1}});
  const std::string token = session["access_token"];
  const auto put = [&](const json& body) {
    return request("PUT", base(confirming()) + "/user", api(confirming(), token), body.dump());
  };

  // The password rules apply on update too: "123" is weak, and reusing the current password gives
  // same_password.
  const auto weak = put({{"password", "123"}});
  EXPECT_EQ(weak.status, 422);
  EXPECT_EQ(weak.json()["code"], "weak_password");
  EXPECT_EQ(put({{"password", "secret1"}}).json()["code"], "same_password");

  const auto changed =
      put({{"password", "secret2"}, {"data", {{"name", "Bob"}, {"keep", nullptr}, {"new", true}}}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["user_metadata"], json({{"name", "Bob"}, {"new", true}}));
  // The old password stops working at once, and the new one signs in.
  EXPECT_EQ(
      post(confirming(), "/token?grant_type=password", {{"email", email}, {"password", "secret1"}})
          .status,
      400);
  EXPECT_TRUE(signIn(email, "secret2").contains("access_token"));
}

TEST_F(AuthFlowTest, EmailChangeStaysPendingUntilTheMailedLinkIsVisited) {
  const std::string oldEmail = uniqueEmail("old");
  const std::string newEmail = uniqueEmail("new");
  const std::string taken = uniqueEmail("other");
  signUp(confirming(), taken);
  const json session = signUp(confirming(), oldEmail);
  const std::string token = session["access_token"];
  const std::string url = base(confirming()) + "/user?redirect_to=" + auth::urlEncode(kCallback);

  // Moving to an address another user holds is refused before any mail is sent.
  const auto clash = request("PUT", url, api(confirming(), token), json({{"email", taken}}).dump());
  EXPECT_EQ(clash.status, 422);
  EXPECT_EQ(clash.json(),
            json({{"code", "email_exists"},
                  {"message", "A user with this email address has already been registered"}}));

  const auto pending =
      request("PUT", url, api(confirming(), token), json({{"email", newEmail}}).dump());
  ASSERT_EQ(pending.status, 200) << pending.body;
  // The change is only pending: the account keeps the old address and shows the new one under
  // new_email.
  EXPECT_EQ(pending.json()["email"], oldEmail);
  EXPECT_EQ(pending.json()["new_email"], newEmail);
  EXPECT_TRUE(pending.json().contains("email_change_sent_at"));
  // The old address still signs in while the change is pending.
  EXPECT_EQ(signIn(oldEmail, "secret1")["user"]["email"], oldEmail);

  const json mail = latestMail(confirming(), newEmail);
  ASSERT_TRUE(mail.is_object());
  EXPECT_EQ(mail["kind"], "email_change");
  const auto visit = request("GET", mail["link"].get<std::string>());
  EXPECT_EQ(visit.status, 303);
  // The link sends the browser to the redirect_to given on the PUT, with the session in the
  // fragment.
  EXPECT_EQ(visit.header("location").rfind(std::string(kCallback) + "#", 0), 0u)
      << visit.header("location");

  const json user = getUser(token).json();
  EXPECT_EQ(user["email"], newEmail);
  EXPECT_FALSE(user.contains("new_email"));
  // The e-mail identity follows the change, not just the user row.
  EXPECT_EQ(user["identities"][0]["email"], newEmail);
  EXPECT_TRUE(signIn(newEmail, "secret1").contains("access_token"));
  // The old address was told, without a link that could act on the account.
  const json notice = latestMail(confirming(), oldEmail);
  EXPECT_EQ(notice["kind"], "email_change_notice");
  EXPECT_EQ(notice["link"], "");
  // Once confirmed, the old address no longer signs in.
  EXPECT_EQ(post(confirming(), "/token?grant_type=password",
                 {{"email", oldEmail}, {"password", "secret1"}})
                .status,
            400);
}

// --- recovery
// ------------------------------------------------------------------------------------------

TEST_F(AuthFlowTest, RecoveryAnswersAlikeAndItsLinkCarriesAPkceCode) {
  // An unknown address gets the same 200 and empty object as a known one, so the reply does not
  // reveal which addresses have accounts.
  const auto unknown =
      request("POST", base(confirming()) + "/recover?redirect_to=" + auth::urlEncode(kCallback),
              api(confirming()), json({{"email", uniqueEmail("ghost")}}).dump());
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.json(), json::object());

  const std::string email = uniqueEmail("recover");
  signUp(confirming(), email);
  Pkce pkce;
  // With a challenge, the recovery link ends in a code for the callback, as the PKCE sign-up does.
  const auto known = request(
      "POST", base(confirming()) + "/recover?redirect_to=" + auth::urlEncode(kCallback),
      api(confirming()),
      json(
          {{"email", email}, {"code_challenge", pkce.challenge}, {"code_challenge_method", "s256"}})
          .dump());
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(known.json(), json::object());

  const json mail = latestMail(confirming(), email);
  EXPECT_EQ(mail["kind"], "recovery");
  const auto visit = request("GET", mail["link"].get<std::string>());
  EXPECT_EQ(visit.status, 303);
  const std::string location = visit.header("location");
  EXPECT_EQ(location.rfind(std::string(kCallback) + "?code=", 0), 0u) << location;
  const auto exchange =
      post(confirming(), "/token?grant_type=pkce",
           {{"auth_code", paramsOf(location, '?')["code"]}, {"code_verifier", pkce.verifier}});
  ASSERT_EQ(exchange.status, 200) << exchange.body;
  EXPECT_EQ(exchange.json()["user"]["email"], email);
  // The session records recovery as its sign-in method.
  EXPECT_EQ(claims(exchange.json()["access_token"])["amr"][0]["method"], "recovery");
}

// --- provider sign-in through the consent page
// ------------------------------------------------------

TEST_F(AuthFlowTest, ConsentPageLooksLikeTheProviderStandIn) {
  Pkce pkce;
  const auto google = authorizePage("google", pkce);
  ASSERT_EQ(google.status, 200);
  EXPECT_NE(google.header("content-type").find("text/html"), std::string::npos);
  EXPECT_NE(google.body.find("Continue with Google (local demo)"), std::string::npos);
  EXPECT_NE(google.body.find("value=\"demo.google@vantrel.app\""), std::string::npos);
  EXPECT_NE(google.body.find(">Continue</button>"), std::string::npos);
  EXPECT_NE(google.body.find(">Cancel</button>"), std::string::npos);
  EXPECT_NE(authorizePage("apple", pkce).body.find("Continue with Apple (local demo)"),
            std::string::npos);

  // Only google and apple are accepted as providers.
  const auto unknown = authorizePage("github", pkce);
  EXPECT_EQ(unknown.status, 400);
  // A browser sends no API version header, so the error comes in the older shape.
  EXPECT_EQ(unknown.json()["error_code"], "validation_failed");
  // A provider start without a code challenge is refused.
  const auto noChallenge =
      request("GET", base(confirming()) +
                         "/authorize?provider=google&redirect_to=" + auth::urlEncode(kCallback));
  EXPECT_EQ(noChallenge.status, 400);
}

TEST_F(AuthFlowTest, PkceSignInThroughTheConsentPage) {
  const std::string email = uniqueEmail("google");
  Pkce pkce;
  const auto page = authorizePage("google", pkce);
  const auto done = submitConsent(page, "continue", email);
  EXPECT_EQ(done.status, 302);
  const std::string location = done.header("location");
  ASSERT_EQ(location.rfind(std::string(kCallback) + "?code=", 0), 0u) << location;
  const std::string code = paramsOf(location, '?')["code"];
  // The code is the 36-character text form of a UUID.
  EXPECT_EQ(code.size(), 36u);  // a UUID
  // The flow table keeps only the code's SHA-256 hex, as the expiry test relies on, so the raw
  // code is never found.
  EXPECT_TRUE(adminQuery(confirming(), "select 1 from auth.flow_state where auth_code = $1", {code})
                  .empty());

  const auto exchange = post(confirming(), "/token?grant_type=pkce",
                             {{"auth_code", code}, {"code_verifier", pkce.verifier}});
  ASSERT_EQ(exchange.status, 200) << exchange.body;
  const json user = exchange.json()["user"];
  EXPECT_EQ(user["email"], email);
  EXPECT_EQ(user["app_metadata"], json({{"provider", "google"}, {"providers", {"google"}}}));
  ASSERT_EQ(user["identities"].size(), 1u);
  EXPECT_EQ(user["identities"][0]["provider"], "google");
  EXPECT_TRUE(user.contains("email_confirmed_at"));
  EXPECT_EQ(claims(exchange.json()["access_token"])["amr"][0]["method"], "oauth");

  // Single use.
  const auto again = post(confirming(), "/token?grant_type=pkce",
                          {{"auth_code", code}, {"code_verifier", pkce.verifier}});
  // Once exchanged, the flow state is gone: 404 with flow_state_not_found.
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.json()["code"], "flow_state_not_found");

  // The same provider account signs in to the same user next time.
  EXPECT_EQ(providerSession("google", email)["user"]["id"], user["id"]);
}

TEST_F(AuthFlowTest, PkceExchangeRefusesAWrongVerifierAndAnExpiredCode) {
  {
    Pkce pkce;
    const auto done = submitConsent(authorizePage("apple", pkce), "continue", uniqueEmail("apple"));
    const std::string code = paramsOf(done.header("location"), '?')["code"];
    // Pkce() makes a new verifier that does not match the challenge sent at the start.
    const auto wrong = post(confirming(), "/token?grant_type=pkce",
                            {{"auth_code", code}, {"code_verifier", Pkce().verifier}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.json(),
              json({{"code", "bad_code_verifier"},
                    {"message", "code challenge does not match previously saved code verifier"}}));
    // A wrong verifier leaves the code to its own client, which exchanges it once.
    EXPECT_EQ(post(confirming(), "/token?grant_type=pkce",
                   {{"auth_code", code}, {"code_verifier", pkce.verifier}})
                  .status,
              200);
    // The right verifier then exchanges once, and a repeat is 404.
    EXPECT_EQ(post(confirming(), "/token?grant_type=pkce",
                   {{"auth_code", code}, {"code_verifier", pkce.verifier}})
                  .status,
              404);
    // With no verifier, the request is a validation error, even for a code that has already been
    // spent.
    const auto missing = post(confirming(), "/token?grant_type=pkce", {{"auth_code", code}});
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.json()["code"], "validation_failed");
  }
  {
    Pkce pkce;
    const auto done = submitConsent(authorizePage("google", pkce), "continue", uniqueEmail("late"));
    const std::string code = paramsOf(done.header("location"), '?')["code"];
    // Age the code past its 300 seconds instead of waiting.
    adminQuery(confirming(),
               "update auth.flow_state set auth_code_issued_at = now() - interval '301 seconds' "
               "where auth_code = $1",
               {auth::sha256Hex(code)});
    const auto late = post(confirming(), "/token?grant_type=pkce",
                           {{"auth_code", code}, {"code_verifier", pkce.verifier}});
    // An expired code is 404 with flow_state_expired, not flow_state_not_found.
    EXPECT_EQ(late.status, 404);
    EXPECT_EQ(late.json()["code"], "flow_state_expired");
  }
}

TEST_F(AuthFlowTest, ConsentCancelAndForeignRedirects) {
  Pkce pkce;
  // On cancel, the address field is not used, so an empty one is sent.
  const auto cancelled = submitConsent(authorizePage("google", pkce), "cancel", "");
  EXPECT_EQ(cancelled.status, 302);
  const std::string location = cancelled.header("location");
  EXPECT_EQ(location.rfind(std::string(kCallback) + "?", 0), 0u) << location;
  // As with a bad verify token, the error is sent in both the query and the fragment.
  for (char part : {'?', '#'}) {
    const auto p = paramsOf(location, part);
    EXPECT_EQ(p.at("error"), "access_denied") << location;
    EXPECT_FALSE(p.at("error_code").empty());
    EXPECT_FALSE(p.at("error_description").empty());
  }

  // A callback off the allow list is swapped for the site URL, which still receives the code.
  const auto foreign = submitConsent(authorizePage("google", pkce, "https://evil.example/cb"),
                                     "continue", uniqueEmail("foreign"));
  EXPECT_EQ(foreign.status, 302);
  EXPECT_EQ(foreign.header("location").rfind(confirming().baseUrl + "?code=", 0), 0u)
      << foreign.header("location");

  // A made-up or replayed state gets a page, not a redirect.
  EXPECT_EQ(
      request("GET", base(confirming()) + "/authorize/consent?state=" + auth::randomUuid()).status,
      400);
  const auto forged = request("POST", confirming().baseUrl + "/auth/v1/authorize/consent", {},
                              "state=" + auth::randomUuid() + "&action=continue&email=a%40b.cd",
                              "application/x-www-form-urlencoded");
  EXPECT_EQ(forged.status, 400);
  EXPECT_TRUE(forged.header("location").empty());
}

// --- identities and sign-out
// -------------------------------------------------------------------------

TEST_F(AuthFlowTest, UnlinkingIdentities) {
  // A provider-only account cannot lose its only identity.
  const json solo = providerSession("google", uniqueEmail("solo"));
  const std::string soloToken = solo["access_token"];
  const std::string soloIdentity = solo["user"]["identities"][0]["identity_id"];
  // A provider-only account would be left with no way to sign in, so its only identity cannot be
  // removed.
  const auto refused = request("DELETE", base(confirming()) + "/user/identities/" + soloIdentity,
                               api(confirming(), soloToken));
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.json()["code"], "single_identity_not_deletable");
  // A well-formed unknown id and a malformed id get the same answer.
  for (const std::string& id : {auth::randomUuid(), std::string("not-a-uuid")}) {
    const auto unknown = request("DELETE", base(confirming()) + "/user/identities/" + id,
                                 api(confirming(), soloToken));
    EXPECT_EQ(unknown.status, 422);
    EXPECT_EQ(unknown.json()["code"], "identity_not_found");
  }

  // E-mail account plus Google with the same address: two identities, Google can go.
  const std::string email = uniqueEmail("both");
  signUp(confirming(), email);
  // Signing in with Google under an address that already has an e-mail account links to that user
  // instead of making a new one.
  const json linked = providerSession("google", email);
  const json user = linked["user"];
  ASSERT_EQ(user["identities"].size(), 2u);
  EXPECT_EQ(user["app_metadata"]["providers"], json({"email", "google"}));
  std::string googleId;
  for (const auto& identity : user["identities"]) {
    if (identity["provider"] == "google") googleId = identity["identity_id"];
  }
  // Someone else's identity is as unknown as a made-up one.
  const auto foreign = request("DELETE", base(confirming()) + "/user/identities/" + googleId,
                               api(confirming(), soloToken));
  EXPECT_EQ(foreign.json()["code"], "identity_not_found");

  const std::string token = linked["access_token"];
  const auto ok = request("DELETE", base(confirming()) + "/user/identities/" + googleId,
                          api(confirming(), token));
  // Removing the Google identity also takes google out of app_metadata.providers.
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json(), json::object());
  const json after = getUser(token).json();
  ASSERT_EQ(after["identities"].size(), 1u);
  EXPECT_EQ(after["identities"][0]["provider"], "email");
  EXPECT_EQ(after["app_metadata"]["providers"], json({"email"}));
  // With only the e-mail identity left, the same rule as the solo account applies.
  EXPECT_EQ(request("DELETE",
                    base(confirming()) + "/user/identities/" +
                        after["identities"][0]["identity_id"].get<std::string>(),
                    api(confirming(), token))
                .json()["code"],
            "single_identity_not_deletable");
}

// Each block signs in three fresh sessions, since a block revokes some of the sessions it creates.
TEST_F(AuthFlowTest, LogoutScopes) {
  const std::string email = uniqueEmail("logout");
  signUp(confirming(), email);
  // Three password sign-ins to one account, each its own session with its own refresh token.
  const auto three = [&] {
    return std::vector<json>{signIn(email, "secret1"), signIn(email, "secret1"),
                             signIn(email, "secret1")};
  };
  const auto refreshes = [&](const json& s) {
    return post(confirming(), "/token?grant_type=refresh_token",
                {{"refresh_token", s["refresh_token"]}})
               .status == 200;
  };
  const auto logout = [&](const json& s, const std::string& scope) {
    return request("POST", base(confirming()) + "/logout?scope=" + scope,
                   api(confirming(), s["access_token"].get<std::string>()));
  };
  {
    auto s = three();
    // local ends only the caller's session.
    EXPECT_EQ(logout(s[0], "local").status, 204);
    EXPECT_FALSE(refreshes(s[0]));
    EXPECT_TRUE(refreshes(s[1]));
  }
  {
    auto s = three();
    // others ends every session but the caller's.
    EXPECT_EQ(logout(s[0], "others").status, 204);
    EXPECT_TRUE(refreshes(s[0]));
    EXPECT_FALSE(refreshes(s[1]));
    EXPECT_FALSE(refreshes(s[2]));
  }
  {
    auto s = three();
    // global ends all sessions, and their access tokens then get session_not_found.
    EXPECT_EQ(logout(s[0], "global").status, 204);
    for (const auto& one : s) EXPECT_FALSE(refreshes(one));
    EXPECT_EQ(getUser(s[1]["access_token"]).json()["code"], "session_not_found");
  }
  // Logout needs a bearer; without one it is 401.
  EXPECT_EQ(request("POST", base(confirming()) + "/logout", api(confirming())).status, 401);
}

// --- the outbox
// -----------------------------------------------------------------------------------------

TEST_F(AuthFlowTest, OutboxListsNewestFirstAndLinksInHtml) {
  const std::string plain = uniqueEmail("outbox");
  signUp(mailing(), plain);
  // The sign-up mail plus the resend leave exactly two mails for the address.
  post(mailing(), "/resend", {{"type", "signup"}, {"email", plain}});
  const auto list = request("GET", base(mailing()) + "/outbox?email=" + auth::urlEncode(plain));
  ASSERT_EQ(list.status, 200);
  const json mails = list.json();
  ASSERT_EQ(mails.size(), 2u);
  // Ids grow with each mail, so newest first means descending ids.
  EXPECT_GT(mails[0]["id"].get<long long>(), mails[1]["id"].get<long long>());
  EXPECT_EQ(mails[0]["recipient"], plain);

  const auto page = request("GET", base(mailing()) + "/outbox.html");
  EXPECT_EQ(page.status, 200);
  const std::string link = mails[0]["link"];
  // The HTML outbox lists each link as an anchor, with its URL HTML-escaped, so the search uses
  // the escaped form.
  EXPECT_NE(page.body.find("<a href=\"" + auth::htmlEscape(link) + "\">"), std::string::npos);
}

}  // namespace
}  // namespace local_backend::testing
