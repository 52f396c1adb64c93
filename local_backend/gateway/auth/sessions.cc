// Sessions and tokens: the three grants of /token, refresh-token rotation, sign-out and the
// caller's own user.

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

namespace local_backend::auth::detail {

// Only the SHA-256 hex digest of the token is stored, and the plain token goes back to the client.
// refreshGrant finds the row again by hashing what the client sends. parentId is the id of the
// token this one replaces; it is passed as nullopt, stored as SQL null, for the first token of a
// session.
std::string Service::createRefreshToken(const std::string& userId, const std::string& sessionId,
                                        const std::optional<std::string>& parentId) {
  const std::string token = randomToken(32);
  sql_.run(
      "insert into auth.refresh_tokens (token_hash, user_id, session_id, parent_id) "
      "values ($1, $2::uuid, $3::uuid, $4::bigint)",
      {sha256Hex(token), userId, sessionId, parentId});
  return token;
}

// Starts a new session: it writes the session row, stamps the user's last sign-in, creates the
// session's first refresh token and builds the response through sessionFor. Callers run it inside
// their own Transaction and commit afterwards, so a failure leaves no half-made session behind.
json Service::issueSession(const std::string& userId, const std::string& method) {
  const std::string sessionId = randomUuid();
  sql_.run(
      "insert into auth.sessions (id, user_id, sign_in_method) values ($1::uuid, $2::uuid, $3)",
      {sessionId, userId, method});
  sql_.run("update auth.users set last_sign_in_at = now() where id = $1::uuid", {userId});
  const std::string refresh = createRefreshToken(userId, sessionId, std::nullopt);
  return sessionFor(userId, sessionId, refresh);
}

// Builds the token response for an existing session. The JWT is signed with the configured secret
// and carries the user's fields plus the session's aal and one amr entry with the sign_in_method
// and the signed_in_at epoch seconds. The refresh token is passed in as plain text because only
// its hash exists in the database.
json Service::sessionFor(const std::string& userId, const std::string& sessionId,
                         const std::string& refreshToken) {
  const json user = loadUser(userId);
  const auto s = sql_.run(
      "select sign_in_method, extract(epoch from signed_in_at)::bigint, aal "
      "from auth.sessions where id = $1::uuid",
      {sessionId});
  // A session that a sign-out or a reuse check has already deleted ends here, before any token is
  // built for it.
  if (s.empty()) throw failure(400, "session_not_found", "Session not found");
  // Times are whole seconds. For example, iat 1000 with a kAccessTokenSeconds of 3600 gives exp
  // 4600, which is also returned as expires_at.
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

// Attaches the user to a pending flow and gives it a fresh code, storing only the code's hash.
// pkceGrant later finds the flow by hashing the code the client sends back. auth_code_issued_at
// starts the 300-second window that pkceGrant checks.
std::string Service::issueAuthCode(const std::string& flowId, const std::string& userId) {
  const std::string code = randomUuid();
  sql_.run(
      "update auth.flow_state set user_id = $2::uuid, auth_code = $3, auth_code_issued_at = now(), "
      "updated_at = now() where id = $1::uuid",
      {flowId, userId, sha256Hex(code)});
  return code;
}

// grant_type is read from the query string, while the grant's own fields come from the JSON body.
// Any value other than the three handled ends with unsupported_grant_type.
HttpResponse Service::token() {
  requireApiKey();
  const std::string grant = queryValue(req_, "grant_type");
  const json b = body();
  if (grant == "password") return passwordGrant(b);
  if (grant == "refresh_token") return refreshGrant(b);
  if (grant == "pkce") return pkceGrant(b);
  throw failure(400, "validation_failed", "unsupported_grant_type");
}

// The password is compared inside the database with crypt against the stored hash. Column 1 is
// false both for a wrong password and for an account with no password hash, so both get the same
// answer.
HttpResponse Service::passwordGrant(const json& b) {
  const auto email = normalizeEmail(stringField(b, "email"));
  const std::string password = stringField(b, "password");
  if (!email || password.empty()) {
    throw failure(400, "invalid_credentials", "Invalid login credentials");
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
    throw failure(400, "invalid_credentials", "Invalid login credentials");
  }
  if (!rows.boolean(0, 1)) throw failure(400, "invalid_credentials", "Invalid login credentials");
  // The confirmation check comes after the password check, so email_not_confirmed is told only to
  // someone who gave the right password.
  if (!rows.boolean(0, 2)) throw failure(400, "email_not_confirmed", "Email not confirmed");
  const std::string userId = rows.text(0, 0);
  // Only the email identity's sign-in time is stamped here; issueSession stamps the user row
  // itself.
  sql_.run(
      "update auth.identities set last_sign_in_at = now() where user_id = $1::uuid and "
      "provider = 'email'",
      {userId});
  json session = issueSession(userId, "password");
  tx.commit();
  return jsonResponse(200, session);
}

// Each refresh token works once: a successful use revokes it and issues a child token for the same
// session. Because of "for update", two requests carrying the same token run one after the other.
// The second one, after the first commits, reads revoked = true and takes the reuse branch.
HttpResponse Service::refreshGrant(const json& b) {
  const std::string presented = stringField(b, "refresh_token");
  if (presented.empty()) {
    throw failure(400, "validation_failed", "Refresh token is required");
  }
  Transaction tx(sql_);
  const auto rows = sql_.run(
      "select id, user_id, session_id, revoked from auth.refresh_tokens where token_hash = $1 "
      "for update",
      {sha256Hex(presented)});
  if (rows.empty()) {
    throw failure(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  }
  const std::string tokenId = rows.text(0, 0);
  const std::string userId = rows.text(0, 1);
  const std::string sessionId = rows.text(0, 2);
  if (rows.boolean(0, 3)) {
    // A rotated-out token coming back means it leaked (or was copied); end the whole session so
    // that neither holder keeps a working token.
    sql_.run("delete from auth.sessions where id = $1::uuid", {sessionId});
    // This commit must come before the throw. Otherwise the Transaction destructor would roll back
    // the session deletion while the exception unwinds.
    tx.commit();
    throw failure(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
  }
  sql_.run("update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1",
           {tokenId});
  sql_.run("update auth.sessions set updated_at = now() where id = $1::uuid", {sessionId});
  // The new token's parent_id is the revoked row's id, which chains the rotations of one session.
  const std::string next = createRefreshToken(userId, sessionId, tokenId);
  json session = sessionFor(userId, sessionId, next);
  tx.commit();
  return jsonResponse(200, session);
}

// Exchanges a code that verify put into the redirect for a session. The flow row is locked, and a
// flow that has no user is treated as not found. Column 4 is true when the code was issued more
// than 300 seconds ago; for example, a code issued at 12:00:00 and exchanged at 12:05:01 is
// expired.
HttpResponse Service::pkceGrant(const json& b) {
  const std::string code = stringField(b, "auth_code");
  const std::string verifier = stringField(b, "code_verifier");
  if (code.empty() || verifier.empty()) {
    throw failure(400, "validation_failed",
                  "invalid request: both auth code and code verifier should be non-empty");
  }
  Transaction tx(sql_);
  const auto rows = sql_.run(
      "select id, user_id, code_challenge, authentication_method, "
      "auth_code_issued_at < now() - interval '300 seconds' "
      "from auth.flow_state where auth_code = $1 for update",
      {sha256Hex(code)});
  if (rows.empty() || rows.isNull(0, 1)) {
    throw failure(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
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
    // This commit comes before the throw so that the deletion of the expired flow survives the
    // rollback in the Transaction destructor.
    tx.commit();
    throw failure(404, "flow_state_expired", "invalid flow state, flow state has expired");
  }
  if (!pkceVerifierMatches(verifier, challenge)) {
    throw failure(400, "bad_code_verifier",
                  "code challenge does not match previously saved code verifier");
  }
  // The row is locked, so a second exchange of the same code waits here. Once this one commits,
  // that exchange finds no row and fails with flow_state_not_found.
  sql_.run("delete from auth.flow_state where id = $1::uuid", {flowId});
  // The session records the authentication_method stored with the flow as its sign-in method.
  json session = issueSession(userId, method);
  tx.commit();
  return jsonResponse(200, session);
}

// The scope defaults to global, which deletes every session of the user. local deletes only the
// session named in the access token, and others deletes every session except that one.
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
      throw failure(400, "validation_failed", "The access token carries no session");
    }
    // Both statements bind the same two parameters and differ only in "=" versus "<>".
    sql_.run(scope == "local"
                 ? "delete from auth.sessions where user_id = $1::uuid and id = $2::uuid"
                 : "delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid",
             {caller.userId, caller.sessionId});
  } else {
    throw failure(400, "validation_failed", "Unsupported logout scope");
  }
  tx.commit();
  // The success response is 204 with no body.
  HttpResponse res;
  res.status = 204;
  return res;
}

// Returns the user of the access token through loadUser. The commit only ends the transaction,
// since nothing is written.
HttpResponse Service::getUser() {
  requireApiKey();
  Transaction tx(sql_);
  const Caller caller = requireUser();
  json user = loadUser(caller.userId);
  tx.commit();
  return jsonResponse(200, user);
}

}  // namespace local_backend::auth::detail
