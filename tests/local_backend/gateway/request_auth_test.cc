// Which role a REST request runs as, and which keys and tokens are refused.

#include "request_auth.h"

#include <gtest/gtest.h>

#include "api_error.h"
#include "test_jwt.h"

namespace local_backend {
namespace {

using local_backend::testing::signToken;

// A fixed current time in seconds is passed to authorizeRestRequest, so expiry checks against kNow
// plus or minus an offset give the same result on every run.
constexpr long long kNow = 1'800'000'000;

class RequestAuth : public ::testing::Test {
 protected:
  // Both project keys are tokens signed with the gateway secret, each with a role claim and an
  // expiry one hour after kNow.
  void SetUp() override {
    cfg_.jwtSecret = "a-test-secret-of-reasonable-length-0123456789";
    cfg_.anonKey = signToken({{"role", "anon"}, {"exp", kNow + 3600}}, cfg_.jwtSecret);
    cfg_.serviceKey = signToken({{"role", "service_role"}, {"exp", kNow + 3600}}, cfg_.jwtSecret);
  }
  // An empty argument leaves the header out entirely rather than sending it empty. Header names
  // are stored in lower case.
  AuthOutcome run(const std::string& apikey, const std::string& authorization) {
    HttpRequest req;
    if (!apikey.empty()) req.headers["apikey"] = apikey;
    if (!authorization.empty()) req.headers["authorization"] = authorization;
    return authorizeRestRequest(req, cfg_, kNow);
  }
  std::string user(const nlohmann::json& claims) { return signToken(claims, cfg_.jwtSecret); }

  GatewayConfig cfg_;
};

// The apikey must be one of the two project keys. When a bearer token is present and verifies, its
// role claim decides the role; otherwise the key's role applies. The scheme word matches in either
// case, and a valid token with no role claim gives anon here.
TEST_F(RequestAuth, RolesFromVerifiedTokens) {
  const std::string alice = user(
      {{"sub", "u-1"}, {"role", "authenticated"}, {"exp", kNow + 60}, {"aud", "authenticated"}});
  struct Case {
    std::string apikey, authorization, role;
  } cases[] = {
      {cfg_.anonKey, "", "anon"},
      {cfg_.anonKey, "Bearer " + cfg_.anonKey, "anon"},
      {cfg_.anonKey, "bearer " + alice, "authenticated"},
      {cfg_.anonKey, "Bearer " + alice, "authenticated"},
      {cfg_.serviceKey, "", "service_role"},
      {cfg_.anonKey, "Bearer " + user({{"exp", kNow + 60}}), "anon"},  // no role claim
  };
  for (const auto& c : cases) {
    const AuthOutcome out = run(c.apikey, c.authorization);
    ASSERT_TRUE(out.identity) << c.authorization << " " << out.error.message;
    EXPECT_EQ(out.identity->role, c.role);
  }
  // claimsJson holds the verified token's claims as JSON text, so individual claims such as sub
  // can be read back.
  const auto claims =
      nlohmann::json::parse(run(cfg_.anonKey, "Bearer " + alice).identity->claimsJson);
  EXPECT_EQ(claims["sub"], "u-1");
}

// Every refusal is a 401 with no identity. Only the expired token gets PGRST303; every other case
// gets PGRST301.
TEST_F(RequestAuth, RefusesMissingKeysForgedExpiredAndForeignRoles) {
  const std::string otherSecret = signToken(
      {{"sub", "u-1"}, {"role", "authenticated"}, {"exp", kNow + 60}}, "some-other-secret");
  const std::string expired = user({{"sub", "u-1"}, {"role", "authenticated"}, {"exp", kNow - 1}});
  // This token is signed correctly, but its role claim names postgres, which must still be
  // refused.
  const std::string superuser = user({{"role", "postgres"}, {"exp", kNow + 60}});
  // The header claims no algorithm while the token is still built with the real secret, so this
  // checks that the header's alg is not trusted.
  const std::string noneAlg = signToken({{"role", "service_role"}, {"exp", kNow + 60}},
                                        cfg_.jwtSecret, {{"alg", "none"}, {"typ", "JWT"}});
  std::string tampered = user({{"sub", "u-1"}, {"role", "anon"}, {"exp", kNow + 60}});
  // Same signature, claims swapped for service_role.
  const std::string forgedBody = testing::base64Url(
      nlohmann::json({{"sub", "u-1"}, {"role", "service_role"}, {"exp", kNow + 60}}).dump());
  // The claims are the segment between the first two dots. Splicing a service_role body there
  // keeps the header and the anon token's signature from dot2 on, so only signature checking can
  // catch it.
  const auto dot1 = tampered.find('.');
  const auto dot2 = tampered.find('.', dot1 + 1);
  tampered = tampered.substr(0, dot1 + 1) + forgedBody + tampered.substr(dot2);

  struct Case {
    std::string apikey, authorization, code;
  } cases[] = {
      {"", "", "PGRST301"},
      {"not-a-key", "", "PGRST301"},
      {otherSecret, "", "PGRST301"},  // a valid-looking token is not one of the project keys
      {cfg_.anonKey, "Bearer " + otherSecret, "PGRST301"},
      {cfg_.anonKey, "Bearer " + tampered, "PGRST301"},
      {cfg_.anonKey, "Bearer " + noneAlg, "PGRST301"},
      {cfg_.anonKey, "Bearer garbage", "PGRST301"},
      {cfg_.anonKey, "Basic dXNlcjpwYXNz", "PGRST301"},
      {cfg_.anonKey, "Bearer ", "PGRST301"},
      {cfg_.anonKey, "Bearer " + superuser, "PGRST301"},
      {cfg_.anonKey, "Bearer " + expired, "PGRST303"},
  };
  for (const auto& c : cases) {
    const AuthOutcome out = run(c.apikey, c.authorization);
    EXPECT_FALSE(out.identity) << c.apikey << " / " << c.authorization;
    EXPECT_EQ(out.error.status, 401);
    EXPECT_EQ(out.error.code, c.code) << c.apikey << " / " << c.authorization;
  }
}

// statusForSqlState maps a SQLSTATE string to an HTTP status. In this table the anonymous flag
// matters only for 42501: a signed-in caller gets 403 and an anonymous one gets 401. States such
// as 40001 and XX000 fall through to 500.
TEST(ApiError, SqlStateToStatus) {
  struct Case {
    const char* state;
    bool anonymous;
    int status;
  } cases[] = {
      {"23505", false, 409}, {"23503", false, 409}, {"42501", false, 403}, {"42501", true, 401},
      {"P0001", false, 400}, {"22P02", false, 400}, {"23502", false, 400}, {"42883", false, 404},
      {"42P01", false, 404}, {"25006", false, 405}, {"08006", false, 503}, {"53300", false, 503},
      {"40001", false, 500}, {"XX000", false, 500}, {"28000", false, 403},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusForSqlState(c.state, c.anonymous), c.status) << c.state;
  }
}

// toResponse always writes code, details, hint and message. An empty optional hint becomes JSON
// null rather than being left out, so the parsed body must equal all four keys.
TEST(ApiError, BodyHasAllFourKeysWithNulls) {
  const ApiError e{406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                   "The result contains 0 rows", std::nullopt};
  const auto body = nlohmann::json::parse(e.toResponse().body);
  EXPECT_EQ(body, nlohmann::json::parse(
                      R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,
                          "message":"JSON object requested, multiple (or no) rows returned"})"));
}

}  // namespace
}  // namespace local_backend
