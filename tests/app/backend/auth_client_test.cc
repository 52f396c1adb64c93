// The auth client: the exact request of each operation, the service's error shapes, PKCE, and
// turning redirect links into sessions.

#include "app/data/backend/auth_client.h"

#include <gtest/gtest.h>

#include <set>

#include "app/data/backend/pkce.h"
#include "backend_test_support.h"
#include "engine/testing/log_capture.h"

using namespace backend_test;
using vantrel::AuthChangeEvent;
using vantrel::AuthClient;
using vantrel::AuthException;

namespace {

// The verifier an operation stored, and the challenge the service must have been sent for it.
std::string storedVerifier(AuthHarness& h) {
  // The verifier is kept in the harness's memory storage as JSON under the client's storage key.
  // The helper returns "" when that entry or its verifier field is missing.
  auto it = h.memory().values.find(h.auth->verifierStorageKey());
  if (it == h.memory().values.end()) return "";
  return json::parse(it->second).value("verifier", "");
}

// Answers every auth endpoint the way the service does on success.
void serveHappyPaths(AuthHarness& h) {
  // Taken once, so every session the token endpoint returns expires 3600 s after the harness's
  // clock at setup.
  auto now = h.now();
  // A user with a confirmation timestamp and no tokens is the answer for a sign-up still waiting
  // for confirmation, as AuthClientSignUp expects.
  h.http->on("POST", "/auth/v1/signup", [](const engine::HttpRequest&) {
    json user = userJson();
    user["confirmation_sent_at"] = "2025-03-07T10:00:00Z";
    return FakeHttpClient::json(200, user);
  });
  // Every grant type gets the same AT-2/RT-2 session.
  h.http->on("POST", "/auth/v1/token", [now](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, sessionJson("AT-2", "RT-2", now + 3600));
  });
  h.http->on("POST", "/auth/v1/logout", [](const engine::HttpRequest&) {
    return engine::HttpResponse{204, {}, ""};
  });
  // GET and PUT on the user path both return the default user.
  for (const char* method : {"GET", "PUT"}) {
    h.http->on(method, "/auth/v1/user",
               [](const engine::HttpRequest&) { return FakeHttpClient::json(200, userJson()); });
  }
  // Each of these three paths answers both POST and DELETE with an empty JSON object.
  for (const char* path :
       {"/auth/v1/recover", "/auth/v1/resend", "/auth/v1/user/identities/ident-google"}) {
    for (const char* method : {"POST", "DELETE"}) {
      h.http->on(method, path, [](const engine::HttpRequest&) {
        return FakeHttpClient::json(200, json::object());
      });
    }
  }
}

// Describes one operation, the exact request it must send, and how to build the expected body.
struct AuthRequestCase {
  std::string name;
  // When true, the harness signs in with AT-1/RT-1 before the operation runs.
  bool signedIn;
  std::function<engine::Task<void>(AuthClient&)> op;
  std::string method;
  std::string pathAndQuery;
  // The expected body, given the verifier the operation stored (empty when none).
  std::function<std::optional<json>(const std::string& verifier)> body;
  // When true, Authorization must carry the access token AT-1; otherwise it carries the API key.
  bool bearerIsAccessToken;
};

}  // namespace

TEST(AuthClientRequests, EachOperationSendsTheExactRequest) {
  // encodedRedirect is the same text percent-encoded, with ':' as %3A and '/' as %2F, as it must
  // appear in the redirect_to query.
  const std::string redirect = "vantrel://login-callback";
  const std::string encodedRedirect = "vantrel%3A%2F%2Flogin-callback";
  const std::vector<AuthRequestCase> cases = {
      {"sign-up with name and confirmation redirect", false,
       [&](AuthClient& a) {
         // discardValue lets an operation that returns a value fit the Task<void> type of op.
         return discardValue(a.signUp("ann@example.com", "secret1",
                                      {{"name", "Ann"}, {"full_name", "Ann"}}, redirect));
       },
       "POST", "/auth/v1/signup?redirect_to=" + encodedRedirect,
       [](const std::string& v) -> std::optional<json> {
         // The challenge is derived from whatever verifier the operation stored, so the body can
         // only be built after the operation has run.
         return json{{"email", "ann@example.com"},
                     {"password", "secret1"},
                     {"data", {{"name", "Ann"}, {"full_name", "Ann"}}},
                     {"code_challenge", vantrel::pkce::challengeFor(v)},
                     {"code_challenge_method", "s256"}};
       },
       false},
      {"password sign-in", false,
       [](AuthClient& a) {
         // Password sign-in sends no PKCE fields and is authorized with the API key.
         return discardValue(a.signInWithPassword("ann@example.com", "secret1"));
       },
       "POST", "/auth/v1/token?grant_type=password",
       [](const std::string&) -> std::optional<json> {
         return json{{"email", "ann@example.com"}, {"password", "secret1"}};
       },
       false},
      {"sign-out ends every session of the user", true, [](AuthClient& a) { return a.signOut(); },
       "POST", "/auth/v1/logout?scope=global",
       [](const std::string&) -> std::optional<json> { return std::nullopt; }, true},
      {"current user", true, [](AuthClient& a) { return discardValue(a.getUser()); }, "GET",
       "/auth/v1/user", [](const std::string&) -> std::optional<json> { return std::nullopt; },
       true},
      {"e-mail change with confirmation redirect", true,
       [&](AuthClient& a) {
         // With a redirect, the e-mail change adds redirect_to to the query, while the body holds
         // only the new address.
         return discardValue(a.updateUser({.email = "new@example.com"}, redirect));
       },
       "PUT", "/auth/v1/user?redirect_to=" + encodedRedirect,
       [](const std::string&) -> std::optional<json> {
         return json{{"email", "new@example.com"}};
       },
       true},
      {"password change", true,
       [](AuthClient& a) { return discardValue(a.updateUser({.password = "n3w-pass"})); }, "PUT",
       "/auth/v1/user",
       [](const std::string&) -> std::optional<json> {
         return json{{"password", "n3w-pass"}};
       },
       true},
      {"metadata change", true,
       [](AuthClient& a) {
         return discardValue(a.updateUser({.data = json{{"name", "Bo"}}}));
       },
       "PUT", "/auth/v1/user",
       [](const std::string&) -> std::optional<json> {
         return json{{"data", {{"name", "Bo"}}}};
       },
       true},
      {"password reset mail with PKCE", false,
       [&](AuthClient& a) { return a.resetPasswordForEmail("ann@example.com", redirect); }, "POST",
       "/auth/v1/recover?redirect_to=" + encodedRedirect,
       [](const std::string& v) -> std::optional<json> {
         return json{{"email", "ann@example.com"},
                     {"code_challenge", vantrel::pkce::challengeFor(v)},
                     {"code_challenge_method", "s256"}};
       },
       false},
      {"resend the sign-up confirmation", false,
       [](AuthClient& a) { return a.resend("ann@example.com"); }, "POST", "/auth/v1/resend",
       [](const std::string&) -> std::optional<json> {
         return json{{"type", "signup"}, {"email", "ann@example.com"}};
       },
       false},
      {"unlink an identity by its row id", true,
       [](AuthClient& a) {
         // Both ids are set, so the test shows that the DELETE path uses identityId (ident-google)
         // and not the provider's id.
         vantrel::UserIdentity google;
         google.identityId = "ident-google";
         google.id = "google-sub";
         google.provider = "google";
         return a.unlinkIdentity(google);
       },
       "DELETE", "/auth/v1/user/identities/ident-google",
       [](const std::string&) -> std::optional<json> { return std::nullopt; }, true},
      {"refresh", true, [](AuthClient& a) { return discardValue(a.refreshSession()); }, "POST",
       "/auth/v1/token?grant_type=refresh_token",
       [](const std::string&) -> std::optional<json> {
         // The refresh body carries the stored refresh token RT-1, and the bearer is the API key,
         // not the access token.
         return json{{"refresh_token", "RT-1"}};
       },
       false},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh harness, so no stored verifier or session carries over between cases.
    AuthHarness h;
    if (c.signedIn) h.signIn("AT-1", "RT-1");
    serveHappyPaths(h);
    // Requests made while signing in are cleared, so front() is the operation's own first request.
    h.http->clearRequests();
    auto out = runOn(h.loop, c.op(*h.auth));
    ASSERT_TRUE(out.done);
    ASSERT_FALSE(out.error) << out.message();
    // An operation may send more than one request; only the first is checked.
    ASSERT_GE(h.http->requests().size(), 1u);
    const auto& r = h.http->requests().front();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.url, "http://backend.test" + c.pathAndQuery);
    // Every auth request must carry the API key header and the API version header, whatever the
    // operation.
    EXPECT_EQ(r.headers.get("apikey"), kApiKey);
    EXPECT_EQ(r.headers.get("X-Supabase-Api-Version"), "2024-01-01");
    EXPECT_EQ(r.headers.get("Authorization"),
              "Bearer " + (c.bearerIsAccessToken ? std::string("AT-1") : kApiKey));
    // The body is computed with the verifier the operation left in storage, or "" when it stored
    // none.
    auto body = c.body(storedVerifier(h));
    if (body) {
      // Content-Type is required only when a body is expected; otherwise the body must be empty.
      EXPECT_EQ(r.headers.get("Content-Type"), "application/json");
      EXPECT_EQ(json::parse(r.body), *body);
    } else {
      EXPECT_TRUE(r.body.empty());
    }
  }
}

// Each error shape the service can send must become an AuthException. The message comes from
// message, msg or error_description; the code comes from code, error_code or error, with
// error_code winning over a numeric code; and the status is the HTTP status as text. Non-JSON text
// is trimmed and used as the message, while an empty body or JSON without those fields yields
// "Request failed with status N".
TEST(AuthClientErrors, EveryErrorShapeBecomesAnAuthException) {
  struct Case {
    std::string name;
    engine::HttpResponse response;
    std::string message, code, status;
  };
  const std::vector<Case> cases = {
      {"versioned shape",
       FakeHttpClient::json(
           400, {{"code", "invalid_credentials"}, {"message", "Invalid login credentials"}}),
       "Invalid login credentials", "invalid_credentials", "400"},
      {"shape without the version header",
       FakeHttpClient::json(422, {{"code", 422},
                                  {"error_code", "user_already_exists"},
                                  {"msg", "User already registered"}}),
       "User already registered", "user_already_exists", "422"},
      {"OAuth shape",
       FakeHttpClient::json(
           400, {{"error", "invalid_grant"}, {"error_description", "Refresh Token Not Found"}}),
       "Refresh Token Not Found", "invalid_grant", "400"},
      {"HTML from a proxy", FakeHttpClient::text(502, "<h1>Bad gateway</h1>\n"),
       "<h1>Bad gateway</h1>", "", "502"},
      {"empty body", FakeHttpClient::text(500, ""), "Request failed with status 500", "", "500"},
      {"JSON without error fields", FakeHttpClient::json(429, json::array()),
       "Request failed with status 429", "", "429"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthHarness h;
    h.http->on("POST", "/auth/v1/token",
               [r = c.response](const engine::HttpRequest&) { return r; });
    auto out = runOn(h.loop, h.auth->signInWithPassword("ann@example.com", "wrong"));
    const auto* e = out.errorAs<AuthException>();
    ASSERT_NE(e, nullptr) << out.message();
    EXPECT_EQ(e->message(), c.message);
    // what() returns the same text as message(), so generic exception handlers see it too.
    EXPECT_EQ(std::string(e->what()), c.message);
    EXPECT_EQ(e->code(), c.code);
    EXPECT_EQ(e->statusCode(), c.status);
    // A failed sign-in leaves no session and emits no auth event.
    EXPECT_FALSE(h.auth->currentSession());
    EXPECT_TRUE(h.events.empty());
  }
}

// Errors without an HTTP answer are passed through with their own type, not wrapped in
// AuthException.
TEST(AuthClientErrors, NoAnswerPassesThroughTyped) {
  AuthHarness h;
  h.http->dropConnection("POST", "/auth/v1/token");
  auto dropped = runOn(h.loop, h.auth->signInWithPassword("ann@example.com", "pw"));
  EXPECT_NE(dropped.errorAs<engine::HttpTransportError>(), nullptr) << dropped.message();

  h.http->hang("POST", "/auth/v1/token");
  // The call is started rather than run to completion, so the loop can then be advanced by exactly
  // the default HTTP timeout.
  auto hung = vantrel_test::start(h.auth->signInWithPassword("ann@example.com", "pw"));
  h.loop.advance(engine::kDefaultHttpTimeout);
  EXPECT_NE(hung->errorAs<engine::TimeoutError>(), nullptr) << hung->message();
}

// A sign-up answered with a bare user gives no session and no event, and keeps the verifier. One
// answered with tokens signs in, emits signedIn and deletes the verifier.
TEST(AuthClientSignUp, ConfirmationPendingGivesOnlyTheUserAndAutoconfirmSignsIn) {
  AuthHarness pending;
  serveHappyPaths(pending);
  auto waiting = runOn(pending.loop, pending.auth->signUp("ann@example.com", "secret1"));
  ASSERT_TRUE(waiting.value) << waiting.message();
  EXPECT_FALSE(waiting.value->session);
  ASSERT_TRUE(waiting.value->user);
  EXPECT_EQ(waiting.value->user->id, "user-1");
  EXPECT_TRUE(pending.events.empty());
  EXPECT_FALSE(storedVerifier(pending).empty());  // kept for the confirmation link's code

  AuthHarness confirmed;
  auto now = confirmed.now();
  confirmed.http->on("POST", "/auth/v1/signup", [now](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, sessionJson("AT-new", "RT-new", now + 3600));
  });
  auto in = runOn(confirmed.loop, confirmed.auth->signUp("ann@example.com", "secret1"));
  ASSERT_TRUE(in.value && in.value->session) << in.message();
  EXPECT_EQ(confirmed.kinds(), std::vector{AuthChangeEvent::signedIn});
  EXPECT_EQ(confirmed.auth->currentSession()->accessToken, "AT-new");
  EXPECT_TRUE(storedVerifier(confirmed).empty());
}

// The service answers a sign-up for a registered, confirmed address with a stand-in user without
// identities and sends no mail; that is no confirmation to wait for but an address in use.
TEST(AuthClientSignUp, AnswerWithoutIdentitiesMeansTheAddressIsTaken) {
  // An empty identities array turns into user_already_exists. The verifier is not kept and no
  // event fires.
  AuthHarness taken;
  taken.http->on("POST", "/auth/v1/signup", [](const engine::HttpRequest&) {
    json user = userJson("made-up-id");
    user["identities"] = json::array();
    return FakeHttpClient::json(200, user);
  });
  auto answer = runOn(taken.loop, taken.auth->signUp("ann@example.com", "secret1"));
  ASSERT_FALSE(answer.value);
  const auto* error = answer.errorAs<AuthException>();
  ASSERT_NE(error, nullptr) << answer.message();
  EXPECT_EQ(error->code(), "user_already_exists");
  EXPECT_EQ(error->message(), "User already registered");
  EXPECT_TRUE(storedVerifier(taken).empty());
  EXPECT_TRUE(taken.events.empty());

  // A user without the key at all is an ordinary pending confirmation.
  AuthHarness older;
  // Without the identities key, the same answer is an ordinary pending confirmation.
  older.http->on("POST", "/auth/v1/signup", [](const engine::HttpRequest&) {
    json user = userJson();
    user.erase("identities");
    return FakeHttpClient::json(200, user);
  });
  auto pending = runOn(older.loop, older.auth->signUp("ann@example.com", "secret1"));
  ASSERT_TRUE(pending.value) << pending.message();
  EXPECT_FALSE(pending.value->session);
}

TEST(AuthClientUser, UpdatesReachTheSessionAndIdentitiesComeFromTheService) {
  AuthHarness h;
  h.signIn();
  json user = userJson();
  user["new_email"] = "new@example.com";
  // userJson already holds one identity, so pushing this one makes two, and this one is at index
  // 1.
  user["identities"].push_back({{"identity_id", "ident-google"},
                                {"id", "google-sub"},
                                {"user_id", "user-1"},
                                {"provider", "google"},
                                {"identity_data", json::object()}});
  h.http->on("PUT", "/auth/v1/user",
             [user](const engine::HttpRequest&) { return FakeHttpClient::json(200, user); });
  h.http->on("GET", "/auth/v1/user",
             [user](const engine::HttpRequest&) { return FakeHttpClient::json(200, user); });

  // The update emits userUpdated, and the returned user replaces the one in the current session
  // and in the emitted event.
  auto updated = runOn(h.loop, h.auth->updateUser({.email = "new@example.com"}));
  ASSERT_TRUE(updated.value) << updated.message();
  EXPECT_EQ(h.kinds().back(), AuthChangeEvent::userUpdated);
  EXPECT_EQ(h.auth->currentUser()->newEmail, "new@example.com");
  EXPECT_EQ(h.events.back().session->user.newEmail, "new@example.com");

  // Identities are read from the user the service returns on GET, not from the cached session.
  auto identities = runOn(h.loop, h.auth->getUserIdentities());
  ASSERT_TRUE(identities.value);
  ASSERT_EQ(identities.value->size(), 2u);
  EXPECT_EQ((*identities.value)[1].identityId, "ident-google");
  EXPECT_EQ((*identities.value)[1].provider, "google");
}

// While signed out, all three operations fail with session_missing before any request is sent.
TEST(AuthClientUser, OperationsThatNeedAUserFailWhenSignedOut) {
  AuthHarness h;
  std::vector<TaskOutcome<void>> outs;
  outs.push_back(runOn(h.loop, discardValue(h.auth->getUser())));
  outs.push_back(runOn(h.loop, discardValue(h.auth->updateUser({.password = "x"}))));
  // An empty identity is enough here, because the missing session is reported before the identity
  // is looked at.
  outs.push_back(runOn(h.loop, h.auth->unlinkIdentity({})));
  for (const auto& out : outs) {
    const auto* e = out.errorAs<AuthException>();
    ASSERT_NE(e, nullptr) << out.message();
    EXPECT_EQ(e->code(), "session_missing");
  }
  EXPECT_TRUE(h.http->requests().empty());
}

// ---- PKCE -------------------------------------------------------------------------------------

TEST(Pkce, ChallengeIsBase64UrlOfSha256) {
  // Each pair maps a verifier to its expected challenge: SHA-256 of the verifier,
  // base64url-encoded with no padding.
  const std::pair<std::string, std::string> vectors[] = {
      // RFC 7636, appendix B: the verifier encodes the appendix's 32 octets.
      {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
       "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
      // Cross-checked with `openssl dgst -sha256 -binary | base64` (then URL alphabet, no "=").
      {"dBjftJeZ4CVP-mB92K27uhbUJU2p1r0GJpDwFz5H9Bw",
       "KU8wE-NxBMrNW41ElZVNHkQAbq6uOVSyuuWQrL9gLts"},
  };
  for (const auto& [verifier, challenge] : vectors) {
    EXPECT_EQ(vantrel::pkce::challengeFor(verifier), challenge) << verifier;
  }
}

// Twenty fresh verifiers must all be valid and all distinct. The checks pin the length range of 43
// to 128 inclusive and the allowed characters: letters, digits, '-', '.', '_' and '~'.
TEST(Pkce, VerifiersAreLongRandomAndFromTheAllowedSet) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto v = vantrel::pkce::generateVerifier();
    EXPECT_TRUE(vantrel::pkce::isValidVerifier(v)) << v;
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 20u);
  // The last check is 11 characters plus 40 nines, 51 in all, and uses every allowed punctuation
  // mark.
  const std::pair<std::string, bool> checks[] = {{std::string(42, 'a'), false},
                                                 {std::string(43, 'a'), true},
                                                 {std::string(128, '~'), true},
                                                 {std::string(129, 'a'), false},
                                                 {std::string(42, 'a') + "+", false},
                                                 {std::string(42, 'a') + "/", false},
                                                 {"A-Z.a_z~0-9" + std::string(40, '9'), true}};
  for (const auto& [text, valid] : checks)
    EXPECT_EQ(vantrel::pkce::isValidVerifier(text), valid) << text;
}

// The sign-in URL is built locally, so no request is sent. It carries the challenge of the
// verifier just stored, never the verifier itself.
TEST(AuthClientOAuth, SignInUrlCarriesTheChallengeOfTheStoredVerifier) {
  AuthHarness h;
  auto url = runOn(h.loop, h.auth->getOAuthSignInUrl("google", "vantrel://login-callback"));
  ASSERT_TRUE(url.value) << url.message();
  auto parts = engine::splitUrl(*url.value);
  EXPECT_EQ(parts.scheme + "://" + parts.authority + parts.path,
            "http://backend.test/auth/v1/authorize");
  auto query = queryOf(*url.value);
  using vantrel::url_encoding::findValue;
  const std::string verifier = storedVerifier(h);
  ASSERT_TRUE(vantrel::pkce::isValidVerifier(verifier));
  EXPECT_EQ(*findValue(query, "provider"), "google");
  EXPECT_EQ(*findValue(query, "redirect_to"), "vantrel://login-callback");
  EXPECT_EQ(*findValue(query, "code_challenge"), vantrel::pkce::challengeFor(verifier));
  EXPECT_EQ(*findValue(query, "code_challenge_method"), "s256");
  EXPECT_EQ(*findValue(query, "flow_type"), "pkce");
  EXPECT_EQ(url.value->find(verifier), std::string::npos);  // the verifier itself never leaves
  EXPECT_TRUE(h.http->requests().empty());
}

// Run once with the exchange accepted and once refused. In both runs the stored verifier is sent
// with the code and then deleted from storage.
TEST(AuthClientOAuth, CodeExchangeUsesTheVerifierAndDeletesItWhateverHappens) {
  for (bool succeed : {true, false}) {
    SCOPED_TRACE(succeed ? "exchange accepted" : "exchange refused");
    AuthHarness h;
    runOn(h.loop, h.auth->getOAuthSignInUrl("apple", "vantrel://login-callback"));
    const std::string verifier = storedVerifier(h);
    auto now = h.now();
    // The handler copies succeed and now by value, so it chooses between the two answers without
    // referring to the loop variable.
    h.http->on("POST", "/auth/v1/token", [=](const engine::HttpRequest&) {
      return succeed ? FakeHttpClient::json(200, sessionJson("AT-oauth", "RT-oauth", now + 3600))
                     : FakeHttpClient::json(
                           404, {{"code", "flow_state_not_found"},
                                 {"message", "invalid flow state, no valid flow state found"}});
    });
    auto out = runOn(h.loop, h.auth->exchangeCodeForSession("code-123"));
    const auto& r = h.http->last();
    EXPECT_EQ(r.url, "http://backend.test/auth/v1/token?grant_type=pkce");
    // The body pairs the code from the link with the verifier stored by getOAuthSignInUrl.
    EXPECT_EQ(json::parse(r.body), (json{{"auth_code", "code-123"}, {"code_verifier", verifier}}));
    EXPECT_TRUE(storedVerifier(h).empty());
    EXPECT_FALSE(h.memory().values.contains(h.auth->verifierStorageKey()));
    if (succeed) {
      ASSERT_TRUE(out.value) << out.message();
      EXPECT_EQ(h.kinds(), std::vector{AuthChangeEvent::signedIn});
    } else {
      const auto* e = out.errorAs<AuthException>();
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->code(), "flow_state_not_found");
      EXPECT_TRUE(h.events.empty());
    }
  }
}

// With no stored verifier, the exchange fails with code_verifier_missing before any request is
// sent.
TEST(AuthClientOAuth, ExchangeWithoutAStoredVerifierSendsNothing) {
  AuthHarness h;
  auto out = runOn(h.loop, h.auth->exchangeCodeForSession("code-123"));
  const auto* e = out.errorAs<AuthException>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code(), "code_verifier_missing");
  EXPECT_TRUE(h.http->requests().empty());
}

// When the verifier was stored by a password-reset request, a code link exchanged afterwards emits
// passwordRecovery instead of signedIn.
TEST(AuthClientOAuth, PasswordResetLinkAnnouncesPasswordRecovery) {
  AuthHarness h;
  serveHappyPaths(h);
  runOn(h.loop, h.auth->resetPasswordForEmail("ann@example.com", "vantrel://login-callback"));
  auto out = runOn(h.loop, h.auth->getSessionFromUrl("vantrel://login-callback?code=reset-code"));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_EQ(h.kinds(), std::vector{AuthChangeEvent::passwordRecovery});
}

// ---- redirect links ---------------------------------------------------------------------------

TEST(AuthClientLinks, CodeInTheQueryIsExchanged) {
  AuthHarness h;
  serveHappyPaths(h);
  runOn(h.loop, h.auth->getOAuthSignInUrl("google", "vantrel://login-callback"));
  // The %2B in the query is decoded, so the code reaches the exchange as "abc+def".
  auto out = runOn(h.loop, h.auth->getSessionFromUrl("vantrel://login-callback?code=abc%2Bdef"));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_EQ(json::parse(h.http->last().body)["auth_code"], "abc+def");
  EXPECT_EQ(h.auth->currentSession()->accessToken, "AT-2");
  EXPECT_EQ(h.kinds(), std::vector{AuthChangeEvent::signedIn});
}

// Tokens in the fragment are checked by fetching the user with the fragment's access token. The
// session keeps the fragment's refresh token and expiry, and the event depends on the type value.
TEST(AuthClientLinks, TokensInTheFragmentAreCheckedWithTheService) {
  struct Case {
    std::string type;
    AuthChangeEvent event;
  };
  for (const auto& c : {Case{"signup", AuthChangeEvent::signedIn},
                        Case{"recovery", AuthChangeEvent::passwordRecovery}}) {
    SCOPED_TRACE(c.type);
    AuthHarness h;
    serveHappyPaths(h);
    // The expiry is placed one hour past the harness clock, so the stored session can be compared
    // against it exactly.
    const int64_t expiresAt = h.now() + 3600;
    auto out = runOn(
        h.loop, h.auth->getSessionFromUrl(
                    "vantrel://login-callback#access_token=AT-frag&expires_at=" +
                    std::to_string(expiresAt) +
                    "&expires_in=3600&refresh_token=RT-frag&token_type=bearer&type=" + c.type));
    ASSERT_TRUE(out.value) << out.message();
    const auto& r = h.http->last();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.url, "http://backend.test/auth/v1/user");
    EXPECT_EQ(r.headers.get("Authorization"), "Bearer AT-frag");
    auto session = h.auth->currentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->refreshToken, "RT-frag");
    EXPECT_EQ(session->expiresAt, expiresAt);
    EXPECT_EQ(session->user.id, "user-1");
    EXPECT_EQ(h.kinds(), std::vector{c.event});
  }
}

// For each link, an error or a missing result turns into an AuthException without any request, and
// no session is set. '+' and %20 in a description both become spaces.
TEST(AuthClientLinks, ErrorsInQueryOrFragmentBecomeAuthExceptions) {
  struct Case {
    std::string link, message, code;
  };
  // An error in the fragment wins over a code in the query; with no description, the error value
  // doubles as the message. A description alone gives an empty code, and a link with no sign-in
  // data gives no_session_in_link.
  const Case cases[] = {
      {"vantrel://login-callback?error=access_denied&error_code=otp_expired"
       "&error_description=Email+link+is+invalid+or+has+expired",
       "Email link is invalid or has expired", "otp_expired"},
      {"vantrel://login-callback#error=access_denied&error_description=User%20cancelled",
       "User cancelled", "access_denied"},
      {"vantrel://login-callback?code=abc#error=server_error", "server_error", "server_error"},
      {"vantrel://login-callback?error_description=Only+a+description", "Only a description", ""},
      {"vantrel://login-callback?state=xyz", "The link carries no sign-in data",
       "no_session_in_link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    AuthHarness h;
    serveHappyPaths(h);
    auto out = runOn(h.loop, h.auth->getSessionFromUrl(c.link));
    const auto* e = out.errorAs<AuthException>();
    ASSERT_NE(e, nullptr) << out.message();
    EXPECT_EQ(e->message(), c.message);
    EXPECT_EQ(e->code(), c.code);
    EXPECT_TRUE(h.http->requests().empty());
    EXPECT_FALSE(h.auth->currentSession());
  }
}

// The token endpoint answers 503 to everything, so the due refresh, the code exchange and the
// password sign-in all fail. None of the resulting log lines may contain a token, code, password
// or verifier.
TEST(AuthClientLogging, NoSecretReachesTheLog) {
  engine::testing::LogCapture log;
  AuthHarness h;
  h.signIn("AT-secret-1", "RT-secret-1", 30);  // refresh falls due at once
  // This handler is registered before time advances, so the refresh that falls due meets the
  // failing endpoint.
  h.http->on("POST", "/auth/v1/token", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(503, {{"message", "upstream down"}});
  });
  // Advancing one millisecond lets the refresh that is already due run and fail.
  h.loop.advance(engine::Millis{1});
  runOn(h.loop, h.auth->getOAuthSignInUrl("google", "vantrel://login-callback"));
  const std::string verifier = storedVerifier(h);
  runOn(h.loop, h.auth->getSessionFromUrl("vantrel://login-callback?code=CODE-secret"));
  runOn(h.loop, h.auth->signInWithPassword("ann@example.com", "PW-secret"));

  ASSERT_FALSE(log.lines().empty());  // the failed refresh is reported
  for (const auto& line : log.lines()) {
    for (const std::string& secret :
         {std::string("AT-secret"), std::string("RT-secret"), std::string("CODE-secret"),
          std::string("PW-secret"), verifier}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}
