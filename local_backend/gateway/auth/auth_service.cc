/*
 * Answers the auth endpoints. handle builds one Service per request from the request, a PostgreSQL
 * connection and the gateway config, and route picks the endpoint from the exact path and method.
 * Endpoints and checks such as requireApiKey and requireUser reject a request by throwing the
 * ApiError that failure builds. handle turns that into an error answer, turns database time-outs
 * into 504 and any other exception into a logged 500. Every response built here sends
 * cache-control no-store, so clients do not keep tokens or user data.
 */
#include "auth_service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../body_json.h"
#include "../db_call.h"
#include "../http_text.h"
#include "../jwt.h"
#include "crypto.h"
#include "pages.h"
#include "redirect.h"
#include "service.h"
#include "sql.h"

namespace local_backend::auth {
namespace detail {

// Current Unix time in whole seconds; requireUser passes it to jwt::verify as the time to check
// expiry against.
long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

HttpResponse jsonResponse(int status, const json& body) {
  HttpResponse res;
  res.status = status;
  res.headers["content-type"] = "application/json";
  res.headers["cache-control"] = "no-store";
  res.body = body.dump();
  return res;
}

// Clients that send the API version header get {"code","message"}; older ones get the numeric
// code with "error_code" and "msg".
HttpResponse errorResponse(const HttpRequest& req, const ApiError& f) {
  // Example: status 401 with code "no_api_key" gives {"code":"no_api_key","message":…} with the
  // header, and {"code":401,"error_code":"no_api_key","msg":…} without it.
  json body;
  if (req.headers.count("x-supabase-api-version") != 0) {
    body = {{"code", f.code}, {"message", f.message}};
  } else {
    body = {{"code", f.status}, {"error_code", f.code}, {"msg", f.message}};
  }
  auto res = jsonResponse(f.status, body);
  // Both body forms carry the version header.
  res.headers["x-supabase-api-version"] = "2024-01-01";
  return res;
}

// Has no body; no-referrer keeps this service's URL out of the request the browser sends to the
// target.
HttpResponse redirectResponse(int status, const std::string& location) {
  HttpResponse res;
  res.status = status;
  res.headers["location"] = location;
  res.headers["cache-control"] = "no-store";
  res.headers["referrer-policy"] = "no-referrer";
  return res;
}

HttpResponse htmlResponse(int status, std::string html) {
  HttpResponse res;
  res.status = status;
  res.headers["content-type"] = "text/html; charset=utf-8";
  res.headers["cache-control"] = "no-store";
  // The pages are self-contained: no scripts, no framing by other sites.
  res.headers["content-security-policy"] =
      "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'";
  res.headers["x-frame-options"] = "DENY";
  res.headers["referrer-policy"] = "no-referrer";
  res.body = std::move(html);
  return res;
}

// A missing parameter and an empty one both give "", so callers cannot tell them apart.
std::string queryValue(const HttpRequest& req, const std::string& key) {
  const auto it = req.query.find(key);
  return it == req.query.end() ? std::string() : it->second;
}

// Addresses are kept lower-case; the check is deliberately plain (one '@', a dotted domain, no
// blanks or characters that would need quoting in a mail header).
std::optional<std::string> normalizeEmail(std::string_view raw) {
  std::string email = lowerAscii(trimBlanks(raw));
  if (email.empty() || email.size() > 254) return std::nullopt;
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
    return std::nullopt;
  }
  const std::string domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return std::nullopt;
  // The character check covers the whole address, local part included. Spaces, control characters,
  // DEL and the listed punctuation are all rejected.
  for (unsigned char c : email) {
    if (c <= 0x20 || c == 0x7F ||
        std::string_view("<>()[],;:\\\"").find(static_cast<char>(c)) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return email;
}

// Checks only the 8-4-4-4-12 shape: hyphens at 8, 13, 18 and 23, hex digits of either case
// elsewhere. No version or variant bits are checked.
bool isUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// An empty address counts as loopback. It accepts any 127.x IPv4 address, ::1, and IPv4-mapped
// 127.x addresses.
bool isLoopback(const std::string& address) {
  return address.empty() || address.rfind("127.", 0) == 0 || address == "::1" ||
         address.rfind("::ffff:127.", 0) == 0;
}

// A blank body becomes {}, so endpoints read absent fields the same way. A body that does not
// parse, or that is not an object (for example an array), is a 400 bad_json.
json Service::body() const {
  if (trimBlanks(req_.body).empty()) return json::object();
  BodyJson parsed = parseBodyJson(req_.body);
  if (!parsed.value || !parsed.value->is_object()) {
    throw failure(400, "bad_json", "Could not parse request body as JSON");
  }
  return std::move(*parsed.value);
}

// An absent or non-string value gives "". Example: {"email":5} reads as no email.
std::string stringField(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The JSON API wants one of the project's keys, as the hosted gateway does; browser-facing pages
// (verify, authorize, the outbox) are reached by plain links and carry none.
void Service::requireApiKey() const {
  const auto it = req_.headers.find("apikey");
  if (it == req_.headers.end() || it->second.empty()) {
    throw failure(401, "no_api_key", "No API key found in request");
  }
  // An empty configured key is skipped, so an unset key never matches an empty or any other header
  // value.
  const bool known = (!cfg_.anonKey.empty() && constantTimeEquals(it->second, cfg_.anonKey)) ||
                     (!cfg_.serviceKey.empty() && constantTimeEquals(it->second, cfg_.serviceKey));
  if (!known) throw failure(401, "invalid_api_key", "Invalid API key");
}

Service::Caller Service::requireUser() {
  // The scheme is matched case-insensitively and needs at least one character after "Bearer ". A
  // header that is only blanks after it trims to "" and gets the 401 below.
  const auto it = req_.headers.find("authorization");
  std::string token;
  if (it != req_.headers.end() && it->second.size() > 7 &&
      lowerAscii(it->second.substr(0, 7)) == "bearer ") {
    token = std::string(trimBlanks(it->second.substr(7)));
  }
  if (token.empty()) {
    throw failure(401, "no_authorization", "This endpoint requires a Bearer token");
  }
  // Expiry gets its own message; every other verification error shares the signature message. Both
  // are 403.
  const auto verified = jwt::verify(token, cfg_.jwtSecret, nowSeconds());
  if (verified.error == jwt::VerifyError::expired) {
    throw failure(403, "bad_jwt",
                  "invalid JWT: unable to parse or verify signature, token has invalid claims: "
                  "token is expired");
  }
  if (verified.error != jwt::VerifyError::none) {
    throw failure(403, "bad_jwt",
                  "invalid JWT: unable to parse or verify signature, signature is invalid");
  }
  const auto& claims = verified.claims;
  // Every access token this service issues expires; one without "exp" was not made here.
  if (const auto exp = claims.find("exp"); exp == claims.end() || !exp->is_number()) {
    throw failure(403, "bad_jwt", "invalid claim: missing exp claim");
  }
  // sub must look like a UUID before it reaches the $1::uuid casts. Otherwise PostgreSQL would
  // raise a cast error, which handle answers as a 500 instead of this 403.
  const auto sub = claims.find("sub");
  if (sub == claims.end() || !sub->is_string() || !isUuid(sub->get<std::string>())) {
    throw failure(403, "bad_jwt", "invalid claim: missing sub claim");
  }
  Caller caller{sub->get<std::string>(), {}};
  if (sql_.run("select 1 from auth.users where id = $1::uuid", {caller.userId}).empty()) {
    throw failure(403, "user_not_found", "User from sub claim in JWT does not exist");
  }
  // A signed-out session ends its access tokens too, not only its refresh tokens.
  const auto sid = claims.find("session_id");
  // session_id is optional, and a non-string one is ignored. A present one must name a session of
  // this same user, so a token cannot borrow another user's session.
  if (sid != claims.end() && sid->is_string()) {
    caller.sessionId = sid->get<std::string>();
    if (!isUuid(caller.sessionId) ||
        sql_.run("select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid",
                 {caller.sessionId, caller.userId})
            .empty()) {
      throw failure(403, "session_not_found",
                    "Session from session_id claim in JWT does not exist");
    }
  }
  return caller;
}

// email and phone default to ''. Identities come ordered by created_at, then id, or [] when there
// are none. jsonb_strip_nulls drops the unset timestamps and new_email from the answer instead of
// sending them as null. confirmed_at repeats email_confirmed_at.
constexpr const char* kUserJsonSql = R"SQL(
select jsonb_build_object(
    'id', u.id, 'aud', u.aud, 'role', u.role,
    'email', coalesce(u.email, ''), 'phone', coalesce(u.phone, ''),
    'app_metadata', u.app_metadata, 'user_metadata', u.user_metadata,
    'identities', coalesce((
        select jsonb_agg(jsonb_build_object(
                   'identity_id', i.id, 'id', i.provider_id, 'user_id', i.user_id,
                   'identity_data', i.identity_data, 'provider', i.provider, 'email', i.email,
                   'created_at', i.created_at, 'updated_at', i.updated_at,
                   'last_sign_in_at', i.last_sign_in_at)
                 order by i.created_at, i.id)
          from auth.identities i where i.user_id = u.id), '[]'::jsonb),
    'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', u.is_anonymous)
  || jsonb_strip_nulls(jsonb_build_object(
    'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at,
    'confirmation_sent_at', u.confirmation_sent_at, 'recovery_sent_at', u.recovery_sent_at,
    'new_email', u.new_email, 'email_change_sent_at', u.email_change_sent_at,
    'last_sign_in_at', u.last_sign_in_at))
from auth.users u where u.id = $1::uuid
)SQL";

// The query returns one row with one jsonb column, whose text is parsed back into JSON. An unknown
// id gives 404.
json Service::loadUser(const std::string& userId) {
  const auto rows = sql_.run(kUserJsonSql, {userId});
  if (rows.empty()) throw failure(404, "user_not_found", "User not found");
  return json::parse(rows.text(0, 0));
}

// Needs no API key, unlike /settings.
HttpResponse Service::health() {
  return jsonResponse(200, {{"version", "local"},
                            {"name", "vantrel-local-auth"},
                            {"description", "Local stand-in for the Vantrel auth service"}});
}

// The provider flags are fixed; only mailer_autoconfirm follows the config.
HttpResponse Service::settings() {
  return jsonResponse(200, {{"external",
                             {{"anonymous_users", false},
                              {"apple", true},
                              {"email", true},
                              {"google", true},
                              {"phone", false}}},
                            {"disable_signup", false},
                            {"mailer_autoconfirm", cfg_.autoconfirm},
                            {"phone_autoconfirm", false},
                            {"sms_provider", ""},
                            {"saml_enabled", false}});
}

// Matching is exact on path and method, so a trailing slash or another method falls through to the
// 404 at the end.
HttpResponse Service::route() {
  const std::string& m = req_.method;
  const std::string& p = req_.path;
  if (p == "/health" && m == "GET") return health();
  if (p == "/settings" && m == "GET") {
    requireApiKey();
    return settings();
  }
  if (p == "/signup" && m == "POST") return signup();
  if (p == "/token" && m == "POST") return token();
  if (p == "/logout" && m == "POST") return logout();
  if (p == "/user" && m == "GET") return getUser();
  if (p == "/user" && m == "PUT") return updateUser();
  if (p == "/recover" && m == "POST") return recover();
  if (p == "/resend" && m == "POST") return resend();
  if (p == "/verify" && m == "GET") return verify();
  if (p == "/authorize" && m == "GET") return authorize();
  if (p == kConsentPath && m == "GET") return consentPage();
  if (p == kConsentPath && m == "POST") return consent();
  if (p == "/outbox" && m == "GET") return outbox(false);
  if (p == "/outbox.html" && m == "GET") return outbox(true);
  constexpr std::string_view kIdentities = "/user/identities/";
  // Whatever follows the prefix is passed on unchecked as the identity id. Example:
  // "/user/identities/abc" passes "abc".
  if (p.rfind(kIdentities, 0) == 0 && m == "DELETE") {
    return unlinkIdentity(p.substr(kIdentities.size()));
  }
  throw failure(404, "not_found", "Not Found");
}

}  // namespace detail

// SqlError is caught before std::exception so that a database time-out can be told apart. ApiError
// comes first so that deliberate rejections keep their own status and code.
HttpResponse handle(const HttpRequest& req, PGconn* conn, const GatewayConfig& cfg) {
  try {
    detail::Service service(req, conn, cfg);
    return service.route();
  } catch (const ApiError& f) {
    return detail::errorResponse(req, f);
  } catch (const SqlError& e) {
    // Other database errors are logged and answered with a generic 500. A time-out is not logged
    // and gets 504 and a retry hint.
    if (e.state != db::kTimeoutState) {
      std::fprintf(stderr, "[auth] %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                   e.what());
      return detail::errorResponse(
          req, detail::failure(500, "unexpected_failure",
                               "Unexpected failure, please check server logs for more "
                               "information"));
    }
    return detail::errorResponse(
        req, detail::failure(504, "request_timeout",
                             "Processing this request timed out, please retry after a moment."));
  } catch (const std::exception& e) {
    // Parameters never reach this line; only the database's or library's own message does.
    std::fprintf(stderr, "[auth] %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                 e.what());
    return detail::errorResponse(
        req, detail::failure(500, "unexpected_failure",
                             "Unexpected failure, please check server logs for more information"));
  }
}

}  // namespace local_backend::auth
