// Sign-up and mail: new accounts, the mailed one-time links (confirmation, recovery, e-mail
// change), their verification and the local outbox that stands in for the mailboxes.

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

namespace {

// The "email" field of a request body, normalised; a missing or malformed address ends the
// request.
std::string requiredEmail(const json& body) {
  // A missing field and an address that normalizeEmail rejects both end the request with the same
  // validation error.
  auto email = normalizeEmail(stringField(body, "email"));
  if (!email) {
    throw failure(400, "validation_failed", "Unable to validate email address: invalid format");
  }
  return std::move(*email);
}

// Sends the browser back with the same three error keys in both the query string and the fragment.
// The 303 status makes the browser follow it with a GET.
HttpResponse errorRedirect(const std::string& target, const std::string& error,
                           const std::string& code, const std::string& description) {
  const Params params = {
      {"error", error}, {"error_code", code}, {"error_description", description}};
  return redirectResponse(303, withFragment(appendQuery(target, params), params));
}

}  // namespace

// Stores only the token's hash. relatesTo records the address the link was mailed to, which verify
// checks for e-mail changes. flowId is stored as null when no flow state was created.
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

// Builds a link to verify on this site. The three values are URL-encoded, so a redirect target
// containing "&" or "#" stays a single parameter.
std::string Service::verifyLink(const std::string& token, const std::string& type,
                                const std::string& redirectTo) const {
  return cfg_.siteUrl + "/auth/v1/verify?" +
         encodeParams({{"token", token}, {"type", type}, {"redirect_to", redirectTo}});
}

// Writes the mail into auth.outbox instead of sending it. The text body is the intro, a blank line
// and the link. The HTML form escapes every value, so a link containing "&" or quotes stays well
// formed inside href.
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

// Writes the same kind of outbox row but with a null link; outbox shows it as an empty link
// through coalesce.
void Service::sendMailWithoutLink(const std::string& userId, const std::string& recipient,
                                  const std::string& kind, const std::string& subject,
                                  const std::string& text) {
  sql_.run(
      "insert into auth.outbox (user_id, recipient, subject, body_text, body_html, link, kind) "
      "values ($1::uuid, $2, $3, $4, $5, null, $6)",
      {userId, recipient, subject, text + "\n", "<p>" + htmlEscape(text) + "</p>", kind});
}

// Shared by signup and resend. It creates a flow state and a confirmation token, which replaces
// any older one, and records the send time. It then mails a link of type "signup", which verify
// maps back to token type "confirmation".
void Service::sendConfirmation(const std::string& userId, const std::string& email,
                               const json& body, const std::string& redirectTo) {
  const auto flow = createFlowState(body, "email", "email/signup", redirectTo, userId);
  const std::string token = createOneTimeToken(userId, "confirmation", email, flow, redirectTo);
  sql_.run("update auth.users set confirmation_sent_at = now() where id = $1::uuid", {userId});
  sendMail(userId, email, "signup", "Confirm Your Signup",
           "Follow this link to confirm your account:", verifyLink(token, "signup", redirectTo));
}

// The password is checked only for length, and before any database work. Metadata is taken only
// from an object-valued "data" field; any other type is ignored and stays an empty object.
HttpResponse Service::signup() {
  requireApiKey();
  const json b = body();
  const std::string email = requiredEmail(b);
  const std::string password = stringField(b, "password");
  if (password.size() < kMinPasswordLength) {
    throw failure(422, "weak_password", "Password should be at least 6 characters.");
  }
  json metadata = json::object();
  if (const auto it = b.find("data"); it != b.end() && it->is_object()) metadata = *it;
  const std::string redirectTo = redirectTarget();

  Transaction tx(sql_);
  const auto existing = sql_.run(
      "select id, email_confirmed_at is not null from auth.users where lower(email) = $1 for "
      "update",
      {email});
  if (!existing.empty()) {
    // With autoconfirm an answer would carry a session, so the address's owner is told plainly.
    if (cfg_.autoconfirm) throw failure(422, "user_already_exists", "User already registered");
    const std::string existingId = existing.text(0, 0);
    if (!existing.boolean(0, 1)) {
      // Not confirmed yet: the person signing up again most likely lost the first mail.
      sendConfirmation(existingId, email, b, redirectTo);
      json user = loadUser(existingId);
      tx.commit();
      return jsonResponse(200, user);
    }
    // Confirmed: answer as for a new address, so sign-up does not reveal who is registered, but
    // with a user that exists nowhere, no identities, no session and no mail.
    return jsonResponse(200, obfuscatedUser(email, metadata));
  }
  const std::string userId = randomUuid();
  const json appMetadata = {{"provider", "email"}, {"providers", {"email"}}};
  // "for update" locks nothing when no row matches. Two sign-ups for the same new address can
  // therefore both get this far, and the unique violation caught below turns the later one into
  // user_already_exists.
  try {
    // The database hashes the password with bcrypt at cost 10. email_confirmed_at is now() only
    // when autoconfirm is on; otherwise the case yields null.
    sql_.run(
        "insert into auth.users (id, email, password_hash, app_metadata, user_metadata, "
        "email_confirmed_at) values ($1::uuid, $2, "
        "extensions.crypt($3, extensions.gen_salt('bf', 10)), $4::jsonb, $5::jsonb, "
        "case when $6::boolean then now() end)",
        {userId, email, password, appMetadata.dump(), metadata.dump(),
         cfg_.autoconfirm ? "true" : "false"});
  } catch (const SqlError& e) {
    // SQLSTATE 23505 is a unique violation. Any other database error is rethrown unchanged.
    if (e.state == "23505") throw failure(422, "user_already_exists", "User already registered");
    throw;
  }
  // The identity's provider_id and sub are the user's own id. email_verified mirrors autoconfirm
  // until verify sets it to true.
  const json identityData = {{"sub", userId},
                             {"email", email},
                             {"email_verified", cfg_.autoconfirm},
                             {"phone_verified", false}};
  sql_.run(
      "insert into auth.identities (provider_id, user_id, provider, identity_data, email) "
      "values ($1, $2::uuid, 'email', $3::jsonb, $4)",
      {userId, userId, identityData.dump(), email});

  // With autoconfirm the answer is a session rather than a user, and no mail is written.
  if (cfg_.autoconfirm) {
    json session = issueSession(userId, "password");
    tx.commit();
    return jsonResponse(200, session);
  }
  sendConfirmation(userId, email, b, redirectTo);
  json user = loadUser(userId);
  tx.commit();
  return jsonResponse(200, user);
}

// Builds a user for an address that is already confirmed. Its random id is stored nowhere. Its
// timestamps come from the database clock as JSON text, with the quotes stripped by "#>> '{}'", so
// their format matches real rows read in the same UTC transaction.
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

// Creates a recovery flow state and token for a known address, records recovery_sent_at and mails
// a link of type "recovery".
HttpResponse Service::recover() {
  requireApiKey();
  const json b = body();
  const std::string email = requiredEmail(b);
  const std::string redirectTo = redirectTarget();
  Transaction tx(sql_);
  const auto rows = sql_.run("select id from auth.users where lower(email) = $1", {email});
  // Unknown addresses get the same empty answer, so the endpoint does not reveal who is registered.
  if (!rows.empty()) {
    const std::string userId = rows.text(0, 0);
    const auto flow = createFlowState(b, "email", "recovery", redirectTo, userId);
    const std::string token = createOneTimeToken(userId, "recovery", email, flow, redirectTo);
    sql_.run("update auth.users set recovery_sent_at = now() where id = $1::uuid", {userId});
    sendMail(userId, email, "recovery", "Reset Your Password",
             "Follow this link to reset the password for your account:",
             verifyLink(token, "recovery", redirectTo));
  }
  tx.commit();
  return jsonResponse(200, json::object());
}

// Only signup and email_change can be resent. A signup mail goes only to an unconfirmed account.
// An email_change mail is found through the pending new_email and goes to that new address. Both
// paths answer with an empty object whether or not anything was sent.
HttpResponse Service::resend() {
  requireApiKey();
  const json b = body();
  const std::string type = stringField(b, "type");
  if (type != "signup" && type != "email_change") {
    throw failure(400, "validation_failed", "Missing one of these types: signup, email_change");
  }
  const std::string email = requiredEmail(b);
  const std::string redirectTo = redirectTarget();
  Transaction tx(sql_);
  if (type == "signup") {
    const auto rows =
        sql_.run("select id from auth.users where lower(email) = $1 and email_confirmed_at is null",
                 {email});
    if (!rows.empty()) sendConfirmation(rows.text(0, 0), email, b, redirectTo);
  } else {
    const auto rows = sql_.run("select id from auth.users where lower(new_email) = $1", {email});
    if (!rows.empty()) {
      const std::string userId = rows.text(0, 0);
      const auto flow = createFlowState(b, "email", "email_change", redirectTo, userId);
      const std::string token = createOneTimeToken(userId, "email_change", email, flow, redirectTo);
      sql_.run("update auth.users set email_change_sent_at = now() where id = $1::uuid", {userId});
      sendMail(userId, email, "email_change", "Confirm Change of Email Address",
               "Follow this link to confirm the change of your e-mail address to " + email + ":",
               verifyLink(token, "email_change", redirectTo));
    }
  }
  tx.commit();
  return jsonResponse(200, json::object());
}

// Requires no API key. The type "signup" maps to token type "confirmation". Any unknown type
// leaves tokenType empty, so no token is touched and the request ends in the error redirect.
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
  // The redirect target is chosen in this order: an allowed redirect_to from the query, then an
  // allowed target stored with the token, then the site URL. Error redirects follow the same
  // choice.
  std::string target = cfg_.siteUrl;
  if (isAllowedRedirect(requested, cfg_.redirectAllowList)) {
    target = requested;
  } else if (rows && !rows->empty() &&
             isAllowedRedirect(rows->text(0, 3), cfg_.redirectAllowList)) {
    target = rows->text(0, 3);
  }
  // A missing token, a wrong type and an expired token (column 4 false) all give the same error.
  // The commit keeps the deletion, so an expired link is used up as well.
  if (!rows || rows->empty() || !rows->boolean(0, 4)) {
    tx.commit();
    return errorRedirect(target, "access_denied", "otp_expired",
                         "Email link is invalid or has expired");
  }
  const std::string userId = rows->text(0, 0);
  const std::string relatesTo = rows->text(0, 1);
  const auto flowId = rows->optional(0, 2);

  // The change applies only while the user's pending new_email still equals the address the link
  // was mailed to, so a newer change request makes an older link fail. It is also refused if
  // another account already holds that address.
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
    // The pending address becomes the confirmed email and the pending fields are cleared. The
    // email identity's email and identity_data are updated to match.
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

  // With a flow state, the browser gets a one-time code in the query string for pkceGrant. Without
  // one, a session is issued at once and its tokens go in the fragment, which browsers do not send
  // to servers.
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

// The mail outbox stands in for the users' mailboxes. It holds working links, so it is served to
// this machine only.
HttpResponse Service::outbox(bool html) {
  if (!isLoopback(req_.remoteAddress)) throw failure(403, "not_local", "Local access only");
  // An empty filter lists every mail; otherwise the recipient is matched without regard to case.
  // Mails come newest first, at most 500 of them.
  const std::string email = lowerAscii(trimBlanks(queryValue(req_, "email")));
  const auto rows = sql_.run(
      "select id, recipient, subject, kind, body_text, coalesce(link, ''), created_at, "
      "user_id, body_html from auth.outbox where $1 = '' or lower(recipient) = $1 "
      "order by id desc limit 500",
      {email});
  if (html) {
    // The HTML page uses the first seven columns. user_id and body_html appear only in the JSON
    // list.
    std::vector<OutboxMail> mails;
    for (int i = 0; i < rows.size(); ++i) {
      mails.push_back({rows.text(i, 0), rows.text(i, 1), rows.text(i, 2), rows.text(i, 3),
                       rows.text(i, 4), rows.text(i, 5), rows.text(i, 6)});
    }
    return htmlResponse(200, renderOutboxPage(mails));
  }
  json list = json::array();
  for (int i = 0; i < rows.size(); ++i) {
    // The id becomes a JSON number, and a null user_id stays JSON null instead of "".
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

}  // namespace local_backend::auth::detail
