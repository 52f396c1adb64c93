#include "auth_service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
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
#include "sql.h"

namespace local_backend::auth {
namespace {

using json = nlohmann::json;

constexpr long long kAccessTokenSeconds = 3600;
constexpr std::size_t kMinPasswordLength = 6;
constexpr const char* kConsentPath = "/authorize/consent";

// An answer that ends request handling early; handle() turns it into the error body the client
// asked for (see errorResponse).
struct Failure {
  int status;
  std::string code;
  std::string message;
};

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
HttpResponse errorResponse(const HttpRequest& req, const Failure& f) {
  json body;
  if (req.headers.count("x-supabase-api-version") != 0) {
    body = {{"code", f.code}, {"message", f.message}};
  } else {
    body = {{"code", f.status}, {"error_code", f.code}, {"msg", f.message}};
  }
  auto res = jsonResponse(f.status, body);
  res.headers["x-supabase-api-version"] = "2024-01-01";
  return res;
}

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
  for (unsigned char c : email) {
    if (c <= 0x20 || c == 0x7F ||
        std::string_view("<>()[],;:\\\"").find(static_cast<char>(c)) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return email;
}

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

bool isLoopback(const std::string& address) {
  return address.empty() || address.rfind("127.", 0) == 0 || address == "::1" ||
         address.rfind("::ffff:127.", 0) == 0;
}

class Service {
 public:
  Service(const HttpRequest& req, PGconn* conn, const GatewayConfig& cfg)
      : req_(req), sql_(conn), cfg_(cfg) {}

  HttpResponse route();

 private:
  // --- request helpers ------------------------------------------------------------------------
  json body() const;
  void requireApiKey() const;
  struct Caller {
    std::string userId;
    std::string sessionId;
  };
  Caller requireUser();
  std::string redirectTarget() const {
    return chooseRedirect(queryValue(req_, "redirect_to"), cfg_);
  }

  // --- data helpers ---------------------------------------------------------------------------
  json loadUser(const std::string& userId);
  json issueSession(const std::string& userId, const std::string& method);
  json sessionFor(const std::string& userId, const std::string& sessionId,
                  const std::string& refreshToken);
  std::string createRefreshToken(const std::string& userId, const std::string& sessionId,
                                 const std::optional<std::string>& parentId);
  std::optional<std::string> createFlowState(const json& body, const std::string& provider,
                                             const std::string& method,
                                             const std::string& redirectTo,
                                             const std::optional<std::string>& userId);
  std::string createOneTimeToken(const std::string& userId, const std::string& tokenType,
                                 const std::string& relatesTo,
                                 const std::optional<std::string>& flowId,
                                 const std::string& redirectTo);
  void sendMail(const std::string& userId, const std::string& recipient, const std::string& kind,
                const std::string& subject, const std::string& intro, const std::string& link);
  void sendMailWithoutLink(const std::string& userId, const std::string& recipient,
                           const std::string& kind, const std::string& subject,
                           const std::string& text);
  std::string verifyLink(const std::string& token, const std::string& type,
                         const std::string& redirectTo) const;
  void sendConfirmation(const std::string& userId, const std::string& email, const json& body,
                        const std::string& redirectTo);
  std::string issueAuthCode(const std::string& flowId, const std::string& userId);

  // --- endpoints ------------------------------------------------------------------------------
  HttpResponse health();
  HttpResponse settings();
  HttpResponse signup();
  json obfuscatedUser(const std::string& email, const json& metadata);
  HttpResponse token();
  HttpResponse passwordGrant(const json& body);
  HttpResponse refreshGrant(const json& body);
  HttpResponse pkceGrant(const json& body);
  HttpResponse logout();
  HttpResponse getUser();
  HttpResponse updateUser();
  HttpResponse recover();
  HttpResponse resend();
  HttpResponse verify();
  HttpResponse authorize();
  HttpResponse consentPage();
  HttpResponse consent();
  HttpResponse unlinkIdentity(const std::string& identityId);
  HttpResponse outbox(bool html);

  const HttpRequest& req_;
  Sql sql_;
  const GatewayConfig& cfg_;
};

// ------------------------------------------------------------------------------------------------
// Request helpers

json Service::body() const {
  if (trimBlanks(req_.body).empty()) return json::object();
  BodyJson parsed = parseBodyJson(req_.body);
  if (!parsed.value || !parsed.value->is_object()) {
    throw Failure{400, "bad_json", "Could not parse request body as JSON"};
  }
  return std::move(*parsed.value);
}

std::string stringField(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The JSON API wants one of the project's keys, as the hosted gateway does; browser-facing pages
// (verify, authorize, the outbox) are reached by plain links and carry none.
void Service::requireApiKey() const {
  const auto it = req_.headers.find("apikey");
  if (it == req_.headers.end() || it->second.empty()) {
    throw Failure{401, "no_api_key", "No API key found in request"};
  }
  const bool known = (!cfg_.anonKey.empty() && constantTimeEquals(it->second, cfg_.anonKey)) ||
                     (!cfg_.serviceKey.empty() && constantTimeEquals(it->second, cfg_.serviceKey));
  if (!known) throw Failure{401, "invalid_api_key", "Invalid API key"};
}

Service::Caller Service::requireUser() {
  const auto it = req_.headers.find("authorization");
  std::string token;
  if (it != req_.headers.end() && it->second.size() > 7 &&
      lowerAscii(it->second.substr(0, 7)) == "bearer ") {
    token = std::string(trimBlanks(it->second.substr(7)));
  }
  if (token.empty()) {
    throw Failure{401, "no_authorization", "This endpoint requires a Bearer token"};
  }
  const auto verified = jwt::verify(token, cfg_.jwtSecret, nowSeconds());
  if (verified.error == jwt::VerifyError::expired) {
    throw Failure{403, "bad_jwt",
                  "invalid JWT: unable to parse or verify signature, token has invalid claims: "
                  "token is expired"};
  }
  if (verified.error != jwt::VerifyError::none) {
    throw Failure{403, "bad_jwt",
                  "invalid JWT: unable to parse or verify signature, signature is invalid"};
  }
  const auto& claims = verified.claims;
  // Every access token this service issues expires; one without "exp" was not made here.
  if (const auto exp = claims.find("exp"); exp == claims.end() || !exp->is_number()) {
    throw Failure{403, "bad_jwt", "invalid claim: missing exp claim"};
  }
  const auto sub = claims.find("sub");
  if (sub == claims.end() || !sub->is_string() || !isUuid(sub->get<std::string>())) {
    throw Failure{403, "bad_jwt", "invalid claim: missing sub claim"};
  }
  Caller caller{sub->get<std::string>(), {}};
  if (sql_.run("select 1 from auth.users where id = $1::uuid", {caller.userId}).empty()) {
    throw Failure{403, "user_not_found", "User from sub claim in JWT does not exist"};
  }
  // A signed-out session ends its access tokens too, not only its refresh tokens.
  const auto sid = claims.find("session_id");
  if (sid != claims.end() && sid->is_string()) {
    caller.sessionId = sid->get<std::string>();
    if (!isUuid(caller.sessionId) ||
        sql_.run("select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid",
                 {caller.sessionId, caller.userId})
            .empty()) {
      throw Failure{403, "session_not_found",
                    "Session from session_id claim in JWT does not exist"};
    }
  }
  return caller;
}

// ------------------------------------------------------------------------------------------------
// Data helpers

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

json Service::loadUser(const std::string& userId) {
  const auto rows = sql_.run(kUserJsonSql, {userId});
  if (rows.empty()) throw Failure{404, "user_not_found", "User not found"};
  return json::parse(rows.text(0, 0));
}

std::string Service::createRefreshToken(const std::string& userId, const std::string& sessionId,
                                        const std::optional<std::string>& parentId) {
  const std::string token = randomToken(32);
  sql_.run(
      "insert into auth.refresh_tokens (token_hash, user_id, session_id, parent_id) "
      "values ($1, $2::uuid, $3::uuid, $4::bigint)",
      {sha256Hex(token), userId, sessionId, parentId});
  return token;
}

json Service::issueSession(const std::string& userId, const std::string& method) {
  const std::string sessionId = randomUuid();
  sql_.run(
      "insert into auth.sessions (id, user_id, sign_in_method) values ($1::uuid, $2::uuid, $3)",
      {sessionId, userId, method});
  sql_.run("update auth.users set last_sign_in_at = now() where id = $1::uuid", {userId});
  const std::string refresh = createRefreshToken(userId, sessionId, std::nullopt);
  return sessionFor(userId, sessionId, refresh);
}

json Service::sessionFor(const std::string& userId, const std::string& sessionId,
                         const std::string& refreshToken) {
  const json user = loadUser(userId);
  const auto s = sql_.run(
      "select sign_in_method, extract(epoch from signed_in_at)::bigint, aal "
      "from auth.sessions where id = $1::uuid",
      {sessionId});
  if (s.empty()) throw Failure{400, "session_not_found", "Session not found"};
  const long long iat = nowSeconds();
  const long long exp = iat + kAccessTokenSeconds;
  const json claims = {
      {"iss", cfg_.siteUrl + "/auth/v1"},
      {"sub", userId},
      {"aud", "authenticated"},
      {"exp", exp},
      {"iat", iat},
      {"email", user.value("email", "")},
      {"phone", user.value("phone", "")},
      {"app_metadata", user["app_metadata"]},
      {"user_metadata", user["user_metadata"]},
      {"role", "authenticated"},
      {"aal", s.text(0, 2)},
      {"amr", json::array({{{"method", s.text(0, 0)}, {"timestamp", std::stoll(s.text(0, 1))}}})},
      {"session_id", sessionId},
      {"is_anonymous", user.value("is_anonymous", false)},
  };
  return {{"access_token", jwt::sign(claims, cfg_.jwtSecret)},
          {"token_type", "bearer"},
          {"expires_in", kAccessTokenSeconds},
          {"expires_at", exp},
          {"refresh_token", refreshToken},
          {"user", user}};
}

// A PKCE flow is started when the client sends a challenge; without one the flow stays implicit
// (tokens in the redirect fragment).
std::optional<std::string> Service::createFlowState(const json& body, const std::string& provider,
                                                    const std::string& method,
                                                    const std::string& redirectTo,
                                                    const std::optional<std::string>& userId) {
  const std::string challenge = stringField(body, "code_challenge");
  const std::string challengeMethod = lowerAscii(stringField(body, "code_challenge_method"));
  if (challenge.empty() && challengeMethod.empty()) return std::nullopt;
  if (challengeMethod != "s256") {
    throw Failure{400, "validation_failed", "Code challenge method not supported"};
  }
  if (challenge.size() != 43 ||
      challenge.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
          std::string::npos) {
    throw Failure{400, "validation_failed", "Invalid code challenge"};
  }
  const std::string id = randomUuid();
  sql_.run(
      "insert into auth.flow_state (id, user_id, code_challenge, code_challenge_method, provider, "
      "authentication_method, redirect_to) values ($1::uuid, $2::uuid, $3, 's256', $4, $5, $6)",
      {id, userId, challenge, provider, method, redirectTo});
  return id;
}

std::string Service::createOneTimeToken(const std::string& userId, const std::string& tokenType,
                                        const std::string& relatesTo,
                                        const std::optional<std::string>& flowId,
                                        const std::string& redirectTo) {
  // One live link per purpose: a newer mail makes the older link useless.
  sql_.run("delete from auth.one_time_tokens where user_id = $1::uuid and token_type = $2",
           {userId, tokenType});
  const std::string token = randomToken(32);
  sql_.run(
      "insert into auth.one_time_tokens (user_id, token_type, token_hash, relates_to, "
      "flow_state_id, redirect_to) values ($1::uuid, $2, $3, $4, $5::uuid, $6)",
      {userId, tokenType, sha256Hex(token), relatesTo, flowId, redirectTo});
  return token;
}

std::string Service::verifyLink(const std::string& token, const std::string& type,
                                const std::string& redirectTo) const {
  return cfg_.siteUrl + "/auth/v1/verify?" +
         encodeParams({{"token", token}, {"type", type}, {"redirect_to", redirectTo}});
}

void Service::sendMail(const std::string& userId, const std::string& recipient,
                       const std::string& kind, const std::string& subject,
                       const std::string& intro, const std::string& link) {
  const std::string text = intro + "\n\n" + link + "\n";
  const std::string html = "<h2>" + htmlEscape(subject) + "</h2><p>" + htmlEscape(intro) +
                           "</p><p><a href=\"" + htmlEscape(link) + "\">" + htmlEscape(subject) +
                           "</a></p>";
  sql_.run(
      "insert into auth.outbox (user_id, recipient, subject, body_text, body_html, link, kind) "
      "values ($1::uuid, $2, $3, $4, $5, $6, $7)",
      {userId, recipient, subject, text, html, link, kind});
}

void Service::sendMailWithoutLink(const std::string& userId, const std::string& recipient,
                                  const std::string& kind, const std::string& subject,
                                  const std::string& text) {
  sql_.run(
      "insert into auth.outbox (user_id, recipient, subject, body_text, body_html, link, kind) "
      "values ($1::uuid, $2, $3, $4, $5, null, $6)",
      {userId, recipient, subject, text + "\n", "<p>" + htmlEscape(text) + "</p>", kind});
}

void Service::sendConfirmation(const std::string& userId, const std::string& email,
                               const json& body, const std::string& redirectTo) {
  const auto flow = createFlowState(body, "email", "email/signup", redirectTo, userId);
  const std::string token = createOneTimeToken(userId, "confirmation", email, flow, redirectTo);
  sql_.run("update auth.users set confirmation_sent_at = now() where id = $1::uuid", {userId});
  sendMail(userId, email, "signup", "Confirm Your Signup",
           "Follow this link to confirm your account:", verifyLink(token, "signup", redirectTo));
}

std::string Service::issueAuthCode(const std::string& flowId, const std::string& userId) {
  const std::string code = randomUuid();
  sql_.run(
      "update auth.flow_state set user_id = $2::uuid, auth_code = $3, auth_code_issued_at = now(), "
      "updated_at = now() where id = $1::uuid",
      {flowId, userId, sha256Hex(code)});
  return code;
}

// ------------------------------------------------------------------------------------------------
// Endpoints

HttpResponse Service::health() {
  return jsonResponse(200, {{"version", "local"},
                            {"name", "vantrel-local-auth"},
                            {"description", "Local stand-in for the Vantrel auth service"}});
}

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

HttpResponse Service::signup() {
  requireApiKey();
  const json b = body();
  const auto email = normalizeEmail(stringField(b, "email"));
  if (!email) {
    throw Failure{400, "validation_failed", "Unable to validate email address: invalid format"};
  }
  const std::string password = stringField(b, "password");
  if (password.size() < kMinPasswordLength) {
    throw Failure{422, "weak_password", "Password should be at least 6 characters."};
  }
  json metadata = json::object();
  if (const auto it = b.find("data"); it != b.end() && it->is_object()) metadata = *it;
  const std::string redirectTo = redirectTarget();

  Transaction tx(sql_);
  const auto existing = sql_.run(
      "select id, email_confirmed_at is not null from auth.users where lower(email) = $1 for "
      "update",
      {*email});
  if (!existing.empty()) {
    // With autoconfirm an answer would carry a session, so the address's owner is told plainly.
    if (cfg_.autoconfirm) throw Failure{422, "user_already_exists", "User already registered"};
    const std::string existingId = existing.text(0, 0);
    if (!existing.boolean(0, 1)) {
      // Not confirmed yet: the person signing up again most likely lost the first mail.
      sendConfirmation(existingId, *email, b, redirectTo);
      json user = loadUser(existingId);
      tx.commit();
      return jsonResponse(200, user);
    }
    // Confirmed: answer as for a new address, so sign-up does not reveal who is registered, but
    // with a user that exists nowhere, no identities, no session and no mail.
    return jsonResponse(200, obfuscatedUser(*email, metadata));
  }
  const std::string userId = randomUuid();
  const json appMetadata = {{"provider", "email"}, {"providers", {"email"}}};
  try {
    sql_.run(
        "insert into auth.users (id, email, password_hash, app_metadata, user_metadata, "
        "email_confirmed_at) values ($1::uuid, $2, "
        "extensions.crypt($3, extensions.gen_salt('bf', 10)), $4::jsonb, $5::jsonb, "
        "case when $6::boolean then now() end)",
        {userId, *email, password, appMetadata.dump(), metadata.dump(),
         cfg_.autoconfirm ? "true" : "false"});
  } catch (const SqlError& e) {
    if (e.state == "23505") throw Failure{422, "user_already_exists", "User already registered"};
    throw;
  }
  const json identityData = {{"sub", userId},
                             {"email", *email},
                             {"email_verified", cfg_.autoconfirm},
                             {"phone_verified", false}};
  sql_.run(
      "insert into auth.identities (provider_id, user_id, provider, identity_data, email) "
      "values ($1, $2::uuid, 'email', $3::jsonb, $4)",
      {userId, userId, identityData.dump(), *email});

  if (cfg_.autoconfirm) {
    json session = issueSession(userId, "password");
    tx.commit();
    return jsonResponse(200, session);
  }
  sendConfirmation(userId, *email, b, redirectTo);
  json user = loadUser(userId);
  tx.commit();
  return jsonResponse(200, user);
}

json Service::obfuscatedUser(const std::string& email, const json& metadata) {
  const auto now = sql_.run("select to_json(now()) #>> '{}'");
  const std::string at = now.text(0, 0);
  return {{"id", randomUuid()},
          {"aud", "authenticated"},
          {"role", "authenticated"},
          {"email", email},
          {"phone", ""},
          {"confirmation_sent_at", at},
          {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
          {"user_metadata", metadata},
          {"identities", json::array()},
          {"created_at", at},
          {"updated_at", at},
          {"is_anonymous", false}};
}

HttpResponse Service::token() {
  requireApiKey();
  const std::string grant = queryValue(req_, "grant_type");
  const json b = body();
  if (grant == "password") return passwordGrant(b);
  if (grant == "refresh_token") return refreshGrant(b);
  if (grant == "pkce") return pkceGrant(b);
  throw Failure{400, "validation_failed", "unsupported_grant_type"};
}

HttpResponse Service::passwordGrant(const json& b) {
  const auto email = normalizeEmail(stringField(b, "email"));
  const std::string password = stringField(b, "password");
  if (!email || password.empty()) {
    throw Failure{400, "invalid_credentials", "Invalid login credentials"};
  }
  Transaction tx(sql_);
  const auto rows = sql_.run(
      "select id, password_hash is not null and password_hash = extensions.crypt($2, "
      "password_hash), email_confirmed_at is not null from auth.users where lower(email) = $1",
      {*email, password});
  if (rows.empty()) {
    // Spend the same bcrypt work as for a real account, so response time does not tell which
    // addresses are registered.
    sql_.run("select extensions.crypt($1, extensions.gen_salt('bf', 10))", {password});
    throw Failure{400, "invalid_credentials", "Invalid login credentials"};
  }
  if (!rows.boolean(0, 1)) throw Failure{400, "invalid_credentials", "Invalid login credentials"};
  if (!rows.boolean(0, 2)) throw Failure{400, "email_not_confirmed", "Email not confirmed"};
  const std::string userId = rows.text(0, 0);
  sql_.run(
      "update auth.identities set last_sign_in_at = now() where user_id = $1::uuid and "
      "provider = 'email'",
      {userId});
  json session = issueSession(userId, "password");
  tx.commit();
  return jsonResponse(200, session);
}

HttpResponse Service::refreshGrant(const json& b) {
  const std::string presented = stringField(b, "refresh_token");
  if (presented.empty()) {
    throw Failure{400, "validation_failed", "Refresh token is required"};
  }
  Transaction tx(sql_);
  const auto rows = sql_.run(
      "select id, user_id, session_id, revoked from auth.refresh_tokens where token_hash = $1 "
      "for update",
      {sha256Hex(presented)});
  if (rows.empty()) {
    throw Failure{400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
  }
  const std::string tokenId = rows.text(0, 0);
  const std::string userId = rows.text(0, 1);
  const std::string sessionId = rows.text(0, 2);
  if (rows.boolean(0, 3)) {
    // A rotated-out token coming back means it leaked (or was copied); end the whole session so
    // that neither holder keeps a working token.
    sql_.run("delete from auth.sessions where id = $1::uuid", {sessionId});
    tx.commit();
    throw Failure{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"};
  }
  sql_.run("update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1",
           {tokenId});
  sql_.run("update auth.sessions set updated_at = now() where id = $1::uuid", {sessionId});
  const std::string next = createRefreshToken(userId, sessionId, tokenId);
  json session = sessionFor(userId, sessionId, next);
  tx.commit();
  return jsonResponse(200, session);
}

HttpResponse Service::pkceGrant(const json& b) {
  const std::string code = stringField(b, "auth_code");
  const std::string verifier = stringField(b, "code_verifier");
  if (code.empty() || verifier.empty()) {
    throw Failure{400, "validation_failed",
                  "invalid request: both auth code and code verifier should be non-empty"};
  }
  Transaction tx(sql_);
  const auto rows = sql_.run(
      "select id, user_id, code_challenge, authentication_method, "
      "auth_code_issued_at < now() - interval '300 seconds' "
      "from auth.flow_state where auth_code = $1 for update",
      {sha256Hex(code)});
  if (rows.empty() || rows.isNull(0, 1)) {
    throw Failure{404, "flow_state_not_found", "invalid flow state, no valid flow state found"};
  }
  const std::string flowId = rows.text(0, 0);
  const std::string userId = rows.text(0, 1);
  const std::string challenge = rows.text(0, 2);
  const std::string method = rows.text(0, 3);
  // An expired code is cleared away. A wrong verifier leaves the code as it was (whoever sent it
  // does not hold the verifier, and must not be able to spoil the real client's exchange); the
  // code is used up only by the exchange that succeeds.
  if (rows.boolean(0, 4)) {
    sql_.run("delete from auth.flow_state where id = $1::uuid", {flowId});
    tx.commit();
    throw Failure{404, "flow_state_expired", "invalid flow state, flow state has expired"};
  }
  if (!pkceVerifierMatches(verifier, challenge)) {
    throw Failure{400, "bad_code_verifier",
                  "code challenge does not match previously saved code verifier"};
  }
  sql_.run("delete from auth.flow_state where id = $1::uuid", {flowId});
  json session = issueSession(userId, method);
  tx.commit();
  return jsonResponse(200, session);
}

HttpResponse Service::logout() {
  requireApiKey();
  Transaction tx(sql_);
  const Caller caller = requireUser();
  std::string scope = queryValue(req_, "scope");
  if (scope.empty()) scope = "global";
  if (scope == "global") {
    sql_.run("delete from auth.sessions where user_id = $1::uuid", {caller.userId});
  } else if (scope == "local" || scope == "others") {
    if (caller.sessionId.empty()) {
      throw Failure{400, "validation_failed", "The access token carries no session"};
    }
    sql_.run(scope == "local"
                 ? "delete from auth.sessions where user_id = $1::uuid and id = $2::uuid"
                 : "delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid",
             {caller.userId, caller.sessionId});
  } else {
    throw Failure{400, "validation_failed", "Unsupported logout scope"};
  }
  tx.commit();
  HttpResponse res;
  res.status = 204;
  return res;
}

HttpResponse Service::getUser() {
  requireApiKey();
  Transaction tx(sql_);
  const Caller caller = requireUser();
  json user = loadUser(caller.userId);
  tx.commit();
  return jsonResponse(200, user);
}

HttpResponse Service::updateUser() {
  requireApiKey();
  const json b = body();
  Transaction tx(sql_);
  const Caller caller = requireUser();

  if (const auto it = b.find("password"); it != b.end() && !it->is_null()) {
    const std::string password = it->is_string() ? it->get<std::string>() : std::string();
    if (password.size() < kMinPasswordLength) {
      throw Failure{422, "weak_password", "Password should be at least 6 characters."};
    }
    const auto same = sql_.run(
        "select password_hash is not null and password_hash = extensions.crypt($2, password_hash) "
        "from auth.users where id = $1::uuid",
        {caller.userId, password});
    if (!same.empty() && same.boolean(0, 0)) {
      throw Failure{422, "same_password",
                    "New password should be different from the old password."};
    }
    sql_.run(
        "update auth.users set password_hash = extensions.crypt($2, extensions.gen_salt('bf', "
        "10)), "
        "updated_at = now() where id = $1::uuid",
        {caller.userId, password});
    // A new password is the answer to a stolen one: every other session ends (its refresh tokens
    // with it), and links mailed before the change no longer sign anyone in.
    sql_.run(
        "delete from auth.sessions where user_id = $1::uuid and ($2::uuid is null or id <> "
        "$2::uuid)",
        {caller.userId, caller.sessionId.empty() ? SqlParam() : SqlParam(caller.sessionId)});
    sql_.run("delete from auth.one_time_tokens where user_id = $1::uuid", {caller.userId});
  }

  if (const auto it = b.find("data"); it != b.end() && !it->is_null()) {
    if (!it->is_object()) throw Failure{400, "validation_failed", "data must be an object"};
    // Top-level merge; a key sent as null is removed.
    const auto current =
        sql_.run("select user_metadata from auth.users where id = $1::uuid", {caller.userId});
    json metadata = json::parse(current.text(0, 0));
    if (!metadata.is_object()) metadata = json::object();
    for (const auto& [key, value] : it->items()) {
      if (value.is_null()) {
        metadata.erase(key);
      } else {
        metadata[key] = value;
      }
    }
    sql_.run(
        "update auth.users set user_metadata = $2::jsonb, updated_at = now() where id = $1::uuid",
        {caller.userId, metadata.dump()});
  }

  if (const auto it = b.find("email"); it != b.end() && !it->is_null()) {
    const auto email = normalizeEmail(it->is_string() ? it->get<std::string>() : "");
    if (!email) {
      throw Failure{400, "validation_failed", "Unable to validate email address: invalid format"};
    }
    const auto current = sql_.run(
        "select coalesce(lower(email), '') from auth.users where id = $1::uuid", {caller.userId});
    if (current.text(0, 0) != *email) {
      if (!sql_.run("select 1 from auth.users where lower(email) = $1 and id <> $2::uuid",
                    {*email, caller.userId})
               .empty()) {
        throw Failure{422, "email_exists",
                      "A user with this email address has already been registered"};
      }
      const std::string redirectTo = redirectTarget();
      const auto flow = createFlowState(b, "email", "email_change", redirectTo, caller.userId);
      const std::string token =
          createOneTimeToken(caller.userId, "email_change", *email, flow, redirectTo);
      sql_.run(
          "update auth.users set new_email = $2, email_change_sent_at = now(), updated_at = now() "
          "where id = $1::uuid",
          {caller.userId, *email});
      sendMail(caller.userId, *email, "email_change", "Confirm Change of Email Address",
               "Follow this link to confirm the change of your e-mail address to " + *email + ":",
               verifyLink(token, "email_change", redirectTo));
      // The current address hears of it too, without a link, so its owner notices a change
      // they did not ask for.
      if (!current.text(0, 0).empty()) {
        sendMailWithoutLink(caller.userId, current.text(0, 0), "email_change_notice",
                            "Your E-mail Address Is Being Changed",
                            "A change of your account's e-mail address to " + *email +
                                " was requested. If this was not you, change your password.");
      }
    }
  }

  json user = loadUser(caller.userId);
  tx.commit();
  return jsonResponse(200, user);
}

HttpResponse Service::recover() {
  requireApiKey();
  const json b = body();
  const auto email = normalizeEmail(stringField(b, "email"));
  if (!email) {
    throw Failure{400, "validation_failed", "Unable to validate email address: invalid format"};
  }
  const std::string redirectTo = redirectTarget();
  Transaction tx(sql_);
  const auto rows = sql_.run("select id from auth.users where lower(email) = $1", {*email});
  // Unknown addresses get the same empty answer, so the endpoint does not reveal who is registered.
  if (!rows.empty()) {
    const std::string userId = rows.text(0, 0);
    const auto flow = createFlowState(b, "email", "recovery", redirectTo, userId);
    const std::string token = createOneTimeToken(userId, "recovery", *email, flow, redirectTo);
    sql_.run("update auth.users set recovery_sent_at = now() where id = $1::uuid", {userId});
    sendMail(userId, *email, "recovery", "Reset Your Password",
             "Follow this link to reset the password for your account:",
             verifyLink(token, "recovery", redirectTo));
  }
  tx.commit();
  return jsonResponse(200, json::object());
}

HttpResponse Service::resend() {
  requireApiKey();
  const json b = body();
  const std::string type = stringField(b, "type");
  if (type != "signup" && type != "email_change") {
    throw Failure{400, "validation_failed", "Missing one of these types: signup, email_change"};
  }
  const auto email = normalizeEmail(stringField(b, "email"));
  if (!email) {
    throw Failure{400, "validation_failed", "Unable to validate email address: invalid format"};
  }
  const std::string redirectTo = redirectTarget();
  Transaction tx(sql_);
  if (type == "signup") {
    const auto rows =
        sql_.run("select id from auth.users where lower(email) = $1 and email_confirmed_at is null",
                 {*email});
    if (!rows.empty()) sendConfirmation(rows.text(0, 0), *email, b, redirectTo);
  } else {
    const auto rows = sql_.run("select id from auth.users where lower(new_email) = $1", {*email});
    if (!rows.empty()) {
      const std::string userId = rows.text(0, 0);
      const auto flow = createFlowState(b, "email", "email_change", redirectTo, userId);
      const std::string token =
          createOneTimeToken(userId, "email_change", *email, flow, redirectTo);
      sql_.run("update auth.users set email_change_sent_at = now() where id = $1::uuid", {userId});
      sendMail(userId, *email, "email_change", "Confirm Change of Email Address",
               "Follow this link to confirm the change of your e-mail address to " + *email + ":",
               verifyLink(token, "email_change", redirectTo));
    }
  }
  tx.commit();
  return jsonResponse(200, json::object());
}

HttpResponse errorRedirect(const std::string& target, const std::string& error,
                           const std::string& code, const std::string& description) {
  const Params params = {
      {"error", error}, {"error_code", code}, {"error_description", description}};
  return redirectResponse(303, withFragment(appendQuery(target, params), params));
}

HttpResponse Service::verify() {
  const std::string type = queryValue(req_, "type");
  const std::string token = queryValue(req_, "token");
  const std::string requested = queryValue(req_, "redirect_to");

  std::string tokenType;
  if (type == "signup") {
    tokenType = "confirmation";
  } else if (type == "recovery" || type == "email_change") {
    tokenType = type;
  }

  Transaction tx(sql_);
  std::optional<Rows> rows;
  if (!tokenType.empty() && !token.empty()) {
    // Consumed on first use whatever follows, so a link works exactly once.
    rows.emplace(
        sql_.run("delete from auth.one_time_tokens where token_hash = $1 and token_type = $2 "
                 "returning user_id, relates_to, flow_state_id, redirect_to, expires_at > now()",
                 {sha256Hex(token), tokenType}));
  }
  std::string target = cfg_.siteUrl;
  if (isAllowedRedirect(requested, cfg_.redirectAllowList)) {
    target = requested;
  } else if (rows && !rows->empty() &&
             isAllowedRedirect(rows->text(0, 3), cfg_.redirectAllowList)) {
    target = rows->text(0, 3);
  }
  if (!rows || rows->empty() || !rows->boolean(0, 4)) {
    tx.commit();
    return errorRedirect(target, "access_denied", "otp_expired",
                         "Email link is invalid or has expired");
  }
  const std::string userId = rows->text(0, 0);
  const std::string relatesTo = rows->text(0, 1);
  const auto flowId = rows->optional(0, 2);

  if (tokenType == "email_change") {
    const auto pending = sql_.run(
        "select coalesce(lower(new_email), '') from auth.users where id = $1::uuid", {userId});
    if (pending.empty() || pending.text(0, 0) != lowerAscii(relatesTo)) {
      tx.commit();
      return errorRedirect(target, "access_denied", "otp_expired",
                           "Email link is invalid or has expired");
    }
    if (!sql_.run("select 1 from auth.users where lower(email) = $1 and id <> $2::uuid",
                  {relatesTo, userId})
             .empty()) {
      tx.commit();
      return errorRedirect(target, "access_denied", "email_exists",
                           "A user with this email address has already been registered");
    }
    sql_.run(
        "update auth.users set email = $2, new_email = null, email_change_sent_at = null, "
        "email_confirmed_at = now(), updated_at = now() where id = $1::uuid",
        {userId, relatesTo});
    sql_.run(
        "update auth.identities set email = $2, identity_data = identity_data || "
        "jsonb_build_object('email', $2::text, 'email_verified', true), updated_at = now() "
        "where user_id = $1::uuid and provider = 'email'",
        {userId, relatesTo});
  } else {
    // Following a link mailed to the address proves it, for recovery as much as for sign-up.
    sql_.run(
        "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), "
        "updated_at = now() where id = $1::uuid",
        {userId});
    sql_.run(
        "update auth.identities set identity_data = identity_data || "
        "'{\"email_verified\": true}'::jsonb, updated_at = now() "
        "where user_id = $1::uuid and provider = 'email'",
        {userId});
  }

  if (flowId) {
    const std::string code = issueAuthCode(*flowId, userId);
    tx.commit();
    return redirectResponse(303, appendQuery(target, {{"code", code}}));
  }
  const json session = issueSession(userId, "otp");
  tx.commit();
  return redirectResponse(
      303,
      withFragment(target, {{"access_token", session["access_token"].get<std::string>()},
                            {"expires_at", std::to_string(session["expires_at"].get<long long>())},
                            {"expires_in", std::to_string(kAccessTokenSeconds)},
                            {"refresh_token", session["refresh_token"].get<std::string>()},
                            {"token_type", "bearer"},
                            {"type", type}}));
}

HttpResponse staleConsent() {
  return htmlResponse(400, renderMessagePage("Sign-in expired",
                                             "This sign-in is no longer valid. Start it again "
                                             "from the app."));
}

const char* providerLabel(const std::string& provider) {
  if (provider == "google") return "Google";
  if (provider == "apple") return "Apple";
  return nullptr;
}

std::string defaultProviderEmail(const std::string& provider) {
  return provider == "apple" ? "demo.apple@vantrel.app" : "demo.google@vantrel.app";
}

HttpResponse Service::authorize() {
  if (!isLoopback(req_.remoteAddress)) {
    return htmlResponse(403, renderMessagePage("Not available", "Local sign-in only."));
  }
  const std::string provider = lowerAscii(queryValue(req_, "provider"));
  const char* label = providerLabel(provider);
  if (label == nullptr) {
    throw Failure{400, "validation_failed", "Unsupported provider: provider is not enabled"};
  }
  json pkce = {{"code_challenge", queryValue(req_, "code_challenge")},
               {"code_challenge_method", queryValue(req_, "code_challenge_method")}};
  if (pkce["code_challenge"].get<std::string>().empty()) {
    throw Failure{400, "validation_failed", "PKCE flow requires code_challenge"};
  }
  const std::string redirectTo = redirectTarget();
  Transaction tx(sql_);
  // Consent pages that were opened and abandoned leave flows behind; they are dead after ten
  // minutes (see consent()), so clear them out as new ones come in.
  sql_.run(
      "delete from auth.flow_state where authentication_method = 'oauth' and auth_code is null "
      "and created_at < now() - interval '10 minutes'");
  const auto flow = createFlowState(pkce, provider, "oauth", redirectTo, std::nullopt);
  tx.commit();
  // As with a real provider, the browser is sent on to the provider's own page.
  return redirectResponse(
      302, cfg_.siteUrl + "/auth/v1" + kConsentPath + "?" + encodeParams({{"state", *flow}}));
}

// The stand-in provider's page for a pending sign-in.
HttpResponse Service::consentPage() {
  if (!isLoopback(req_.remoteAddress)) {
    return htmlResponse(403, renderMessagePage("Not available", "Local sign-in only."));
  }
  const std::string state = queryValue(req_, "state");
  std::optional<Rows> rows;
  if (isUuid(state)) {
    rows.emplace(
        sql_.run("select provider from auth.flow_state where id = $1::uuid and "
                 "authentication_method = 'oauth' and auth_code is null and "
                 "created_at > now() - interval '10 minutes'",
                 {state}));
  }
  if (!rows || rows->empty()) return staleConsent();
  const std::string provider = rows->text(0, 0);
  const char* label = providerLabel(provider);
  return htmlResponse(
      200, renderConsentPage({label ? label : provider, "/auth/v1" + std::string(kConsentPath),
                              state, defaultProviderEmail(provider), ""}));
}

// The stand-in provider vouches for whatever address is entered, like a provider that has
// verified it. That is only acceptable because the whole service answers on loopback alone.
HttpResponse Service::consent() {
  if (!isLoopback(req_.remoteAddress)) {
    return htmlResponse(403, renderMessagePage("Not available", "Local sign-in only."));
  }
  const auto form = parseForm(req_.body);
  const auto field = [&](const char* key) {
    if (!form) return std::string();
    const auto it = form->find(key);
    return it == form->end() ? std::string() : it->second;
  };
  const std::string state = field("state");
  const std::string action = field("action");
  const auto stale = [] { return staleConsent(); };
  if (!isUuid(state)) return stale();

  Transaction tx(sql_);
  const auto rows = sql_.run(
      "select provider, coalesce(redirect_to, '') from auth.flow_state where id = $1::uuid and "
      "authentication_method = 'oauth' and auth_code is null and "
      "created_at > now() - interval '10 minutes' for update",
      {state});
  if (rows.empty()) return stale();
  const std::string provider = rows.text(0, 0);
  const std::string target = chooseRedirect(rows.text(0, 1), cfg_);

  if (action != "continue") {
    sql_.run("delete from auth.flow_state where id = $1::uuid", {state});
    tx.commit();
    const Params params = {{"error", "access_denied"},
                           {"error_code", "access_denied"},
                           {"error_description", "The sign-in was cancelled"}};
    return redirectResponse(302, withFragment(appendQuery(target, params), params));
  }

  const auto email = normalizeEmail(field("email"));
  if (!email) {
    tx.commit();
    const char* label = providerLabel(provider);
    return htmlResponse(
        400, renderConsentPage({label ? label : provider, "/auth/v1" + std::string(kConsentPath),
                                state, field("email"), "Enter a valid e-mail address."}));
  }

  // The provider's user id is stable per address, as a real provider's would be.
  const std::string providerUserId = sha256Hex(provider + ":" + *email).substr(0, 21);
  std::string userId;
  const auto identity =
      sql_.run("select user_id from auth.identities where provider = $1 and provider_id = $2",
               {provider, providerUserId});
  const std::string localPart = email->substr(0, email->find('@'));
  const json identityData = {{"iss", "local-" + provider},
                             {"sub", providerUserId},
                             {"provider_id", providerUserId},
                             {"email", *email},
                             {"email_verified", true},
                             {"phone_verified", false},
                             {"name", localPart},
                             {"full_name", localPart}};
  if (!identity.empty()) {
    userId = identity.text(0, 0);
    sql_.run(
        "update auth.identities set last_sign_in_at = now(), updated_at = now() "
        "where provider = $1 and provider_id = $2",
        {provider, providerUserId});
  } else {
    const auto existing = sql_.run("select id from auth.users where lower(email) = $1", {*email});
    if (!existing.empty()) {
      userId = existing.text(0, 0);
      const auto current =
          sql_.run("select app_metadata from auth.users where id = $1::uuid", {userId});
      json appMetadata = json::parse(current.text(0, 0));
      if (!appMetadata.is_object()) appMetadata = json::object();
      json providers = appMetadata.value("providers", json::array());
      if (!providers.is_array()) providers = json::array();
      if (std::find(providers.begin(), providers.end(), provider) == providers.end()) {
        providers.push_back(provider);
      }
      appMetadata["providers"] = providers;
      if (!appMetadata.contains("provider")) appMetadata["provider"] = provider;
      sql_.run(
          "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), "
          "app_metadata = $2::jsonb, updated_at = now() where id = $1::uuid",
          {userId, appMetadata.dump()});
    } else {
      userId = randomUuid();
      const json appMetadata = {{"provider", provider}, {"providers", {provider}}};
      sql_.run(
          "insert into auth.users (id, email, app_metadata, user_metadata, email_confirmed_at) "
          "values ($1::uuid, $2, $3::jsonb, $4::jsonb, now())",
          {userId, *email, appMetadata.dump(), identityData.dump()});
    }
    sql_.run(
        "insert into auth.identities (provider_id, user_id, provider, identity_data, email, "
        "last_sign_in_at) values ($1, $2::uuid, $3, $4::jsonb, $5, now())",
        {providerUserId, userId, provider, identityData.dump(), *email});
  }
  const std::string code = issueAuthCode(state, userId);
  tx.commit();
  return redirectResponse(302, appendQuery(target, {{"code", code}}));
}

HttpResponse Service::unlinkIdentity(const std::string& identityId) {
  requireApiKey();
  Transaction tx(sql_);
  const Caller caller = requireUser();
  // Lock the user's identities so two concurrent unlinks cannot both see "two left".
  const auto all = sql_.run(
      "select id, provider from auth.identities where user_id = $1::uuid order by created_at, id "
      "for update",
      {caller.userId});
  int index = -1;
  for (int i = 0; i < all.size(); ++i) {
    if (isUuid(identityId) && all.text(i, 0) == lowerAscii(identityId)) index = i;
  }
  if (index < 0) throw Failure{422, "identity_not_found", "Identity doesn't exist"};
  if (all.size() < 2) {
    throw Failure{422, "single_identity_not_deletable",
                  "User must have at least 1 identity after unlinking"};
  }
  sql_.run("delete from auth.identities where id = $1::uuid", {all.text(index, 0)});
  // Providers that still have an identity, in the order they were linked.
  json providers = json::array();
  for (int i = 0; i < all.size(); ++i) {
    if (i == index) continue;
    const std::string p = all.text(i, 1);
    if (std::find(providers.begin(), providers.end(), p) == providers.end()) providers.push_back(p);
  }
  const auto current =
      sql_.run("select app_metadata from auth.users where id = $1::uuid", {caller.userId});
  json appMetadata = json::parse(current.text(0, 0));
  if (!appMetadata.is_object()) appMetadata = json::object();
  appMetadata["providers"] = providers;
  if (std::find(providers.begin(), providers.end(), appMetadata.value("provider", "")) ==
      providers.end()) {
    appMetadata["provider"] = providers.front();
  }
  sql_.run("update auth.users set app_metadata = $2::jsonb, updated_at = now() where id = $1::uuid",
           {caller.userId, appMetadata.dump()});
  tx.commit();
  return jsonResponse(200, json::object());
}

// The mail outbox stands in for the users' mailboxes. It holds working links, so it is served to
// this machine only.
HttpResponse Service::outbox(bool html) {
  if (!isLoopback(req_.remoteAddress)) throw Failure{403, "not_local", "Local access only"};
  const std::string email = lowerAscii(trimBlanks(queryValue(req_, "email")));
  const auto rows = sql_.run(
      "select id, recipient, subject, kind, body_text, coalesce(link, ''), created_at, "
      "user_id, body_html from auth.outbox where $1 = '' or lower(recipient) = $1 "
      "order by id desc limit 500",
      {email});
  if (html) {
    std::vector<OutboxMail> mails;
    for (int i = 0; i < rows.size(); ++i) {
      mails.push_back({rows.text(i, 0), rows.text(i, 1), rows.text(i, 2), rows.text(i, 3),
                       rows.text(i, 4), rows.text(i, 5), rows.text(i, 6)});
    }
    return htmlResponse(200, renderOutboxPage(mails));
  }
  json list = json::array();
  for (int i = 0; i < rows.size(); ++i) {
    list.push_back({{"id", std::stoll(rows.text(i, 0))},
                    {"recipient", rows.text(i, 1)},
                    {"subject", rows.text(i, 2)},
                    {"kind", rows.text(i, 3)},
                    {"body_text", rows.text(i, 4)},
                    {"body_html", rows.text(i, 8)},
                    {"link", rows.text(i, 5)},
                    {"created_at", rows.text(i, 6)},
                    {"user_id", rows.isNull(i, 7) ? json(nullptr) : json(rows.text(i, 7))}});
  }
  return jsonResponse(200, list);
}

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
  if (p.rfind(kIdentities, 0) == 0 && m == "DELETE") {
    return unlinkIdentity(p.substr(kIdentities.size()));
  }
  throw Failure{404, "not_found", "Not Found"};
}

}  // namespace

HttpResponse handle(const HttpRequest& req, PGconn* conn, const GatewayConfig& cfg) {
  try {
    Service service(req, conn, cfg);
    return service.route();
  } catch (const Failure& f) {
    return errorResponse(req, f);
  } catch (const SqlError& e) {
    if (e.state != db::kTimeoutState) {
      std::fprintf(stderr, "[auth] %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                   e.what());
      return errorResponse(req, {500, "unexpected_failure",
                                 "Unexpected failure, please check server logs for more "
                                 "information"});
    }
    return errorResponse(req, {504, "request_timeout",
                               "Processing this request timed out, please retry after a moment."});
  } catch (const std::exception& e) {
    // Parameters never reach this line; only the database's or library's own message does.
    std::fprintf(stderr, "[auth] %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                 e.what());
    return errorResponse(req,
                         {500, "unexpected_failure",
                          "Unexpected failure, please check server logs for more information"});
  }
}

}  // namespace local_backend::auth
