#pragma once
// Who a REST request runs as: the apikey must be one of the project's keys, and the bearer token
// (or, without one, the apikey itself) must be a valid token of this data directory's secret.

#include <optional>
#include <string>

#include "api_error.h"
#include "http_types.h"

namespace local_backend {

struct RequestIdentity {
  std::string role;        // "anon", "authenticated" or "service_role"
  std::string claimsJson;  // the verified claims, handed to Postgres as request.jwt.claims
};

struct AuthOutcome {
  std::optional<RequestIdentity> identity;
  ApiError error;
};

AuthOutcome authorizeRestRequest(const HttpRequest& req, const GatewayConfig& cfg,
                                 long long nowUnixSeconds);

}  // namespace local_backend
