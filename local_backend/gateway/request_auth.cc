/*
 * Decides which database role a REST request runs as and refuses everything else with a 401
 * ApiError. The apikey header must match the anon or service key. The bearer token, or the apikey
 * itself when no authorization header is sent, must verify against the JWT secret at the given
 * time. Its role claim must name one of three roles. Success carries that role and the verified
 * claims serialized back to JSON.
 */
#include "request_auth.h"

#include <openssl/crypto.h>
#include <strings.h>

#include "http_text.h"
#include "jwt.h"

namespace local_backend {
namespace {

bool sameSecret(const std::string& a, const std::string& b) {
  // An empty configured key never matches, so a key left unset cannot be met by any header.
  // Lengths are compared first because CRYPTO_memcmp reads a fixed number of bytes without
  // stopping at the first difference.
  return !b.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

AuthOutcome refuse(std::string code, std::string message, std::optional<std::string> hint = {}) {
  AuthOutcome out;
  out.error = {401, std::move(code), std::move(message), std::nullopt, std::move(hint)};
  return out;
}

}  // namespace

AuthOutcome authorizeRestRequest(const HttpRequest& req, const GatewayConfig& cfg,
                                 long long nowUnixSeconds) {
  const std::string apikey = headerValue(req, "apikey");
  if (apikey.empty()) {
    return refuse("PGRST301", "No API key found in request",
                  "Send the project's publishable key in the apikey header.");
  }
  if (!sameSecret(apikey, cfg.anonKey) && !sameSecret(apikey, cfg.serviceKey)) {
    return refuse("PGRST301", "Invalid API key",
                  "The apikey header must hold the project's anon or service key.");
  }

  // With no authorization header the apikey is verified as the token, so the anon key only passes
  // if it is itself a token of jwtSecret.
  std::string token = apikey;
  const std::string authorization = headerValue(req, "authorization");
  if (!authorization.empty()) {
    constexpr std::string_view kBearer = "bearer ";
    // The prefix match ignores case: "Bearer abc" yields the token "abc". "Bearer " alone (seven
    // characters, nothing after) is refused rather than verified as an empty token.
    if (authorization.size() <= kBearer.size() ||
        strncasecmp(authorization.c_str(), kBearer.data(), kBearer.size()) != 0) {
      return refuse("PGRST301", "Authorization header must be a bearer token");
    }
    token = authorization.substr(kBearer.size());
  }

  const jwt::Verified verified = jwt::verify(token, cfg.jwtSecret, nowUnixSeconds);
  switch (verified.error) {
    case jwt::VerifyError::none:
      break;
    case jwt::VerifyError::expired:
      return refuse("PGRST303", "JWT expired");
    case jwt::VerifyError::malformed:
      return refuse("PGRST301", "JWT could not be decoded");
    case jwt::VerifyError::badSignature:
      return refuse("PGRST301", "JWT signature does not match");
  }

  // Only the three roles the login role may switch to; a token naming any other role was not
  // issued by this backend's auth service and is refused rather than handed to SET ROLE.
  std::string role = "anon";
  // A verified token without a role claim runs as anon; a role claim that is not a string is
  // refused.
  if (verified.claims.is_object() && verified.claims.contains("role")) {
    const auto& r = verified.claims["role"];
    if (!r.is_string()) return refuse("PGRST301", "JWT role claim must be a text");
    role = r.get<std::string>();
  }
  if (role != "anon" && role != "authenticated" && role != "service_role") {
    return refuse("PGRST301", "JWT role \"" + role + "\" is not allowed");
  }
  AuthOutcome out;
  out.identity = RequestIdentity{role, verified.claims.dump()};
  return out;
}

}  // namespace local_backend
