// Changes to the signed-in user: password, address and metadata (PUT /user), and unlinking an
// identity.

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

// Applies the password, then the metadata, then the email change inside one transaction, and
// commits only after the last step. An exception thrown at any step leaves this handler before
// tx.commit().
HttpResponse Service::updateUser() {
  requireApiKey();
  const json b = body();
  Transaction tx(sql_);
  const Caller caller = requireUser();

  // A missing or null "password" skips this step. A non-string value becomes "" and then fails the
  // length check.
  if (const auto it = b.find("password"); it != b.end() && !it->is_null()) {
    const std::string password = it->is_string() ? it->get<std::string>() : std::string();
    // size() counts bytes, so each multi-byte UTF-8 character counts more than once toward the
    // minimum.
    if (password.size() < kMinPasswordLength) {
      throw failure(422, "weak_password", "Password should be at least 6 characters.");
    }
    // crypt with the stored hash as salt re-hashes the new password with the same salt, so equal
    // text means the same password. A null hash yields false.
    const auto same = sql_.run(
        "select password_hash is not null and password_hash = extensions.crypt($2, password_hash) "
        "from auth.users where id = $1::uuid",
        {caller.userId, password});
    if (!same.empty() && same.boolean(0, 0)) {
      throw failure(422, "same_password",
                    "New password should be different from the old password.");
    }
    // gen_salt gives a fresh bcrypt salt with cost 10, so two users with the same password get
    // different hashes.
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

  // A null or missing "data" is skipped; an array or scalar is refused. Example: stored
  // {"a":1,"b":2} with data {"b":null,"c":3} becomes {"a":1,"c":3}. A nested object is replaced
  // whole, not merged.
  if (const auto it = b.find("data"); it != b.end() && !it->is_null()) {
    if (!it->is_object()) throw failure(400, "validation_failed", "data must be an object");
    // Top-level merge; a key sent as null is removed.
    const auto current =
        sql_.run("select user_metadata from auth.users where id = $1::uuid", {caller.userId});
    json metadata = json::parse(current.text(0, 0));
    // A stored value that parses but is not an object is treated as empty before merging.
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
    // A non-string value is passed as "", so this check decides whether it is refused.
    const auto email = normalizeEmail(it->is_string() ? it->get<std::string>() : "");
    if (!email) {
      throw failure(400, "validation_failed", "Unable to validate email address: invalid format");
    }
    const auto current = sql_.run(
        "select coalesce(lower(email), '') from auth.users where id = $1::uuid", {caller.userId});
    // coalesce turns a missing address into "", so a user with no email always takes the change
    // path.
    if (current.text(0, 0) != *email) {
      // The caller's own row is excluded, so only another account holding the address causes
      // email_exists.
      if (!sql_.run("select 1 from auth.users where lower(email) = $1 and id <> $2::uuid",
                    {*email, caller.userId})
               .empty()) {
        throw failure(422, "email_exists",
                      "A user with this email address has already been registered");
      }
      const std::string redirectTo = redirectTarget();
      const auto flow = createFlowState(b, "email", "email_change", redirectTo, caller.userId);
      const std::string token =
          createOneTimeToken(caller.userId, "email_change", *email, flow, redirectTo);
      // Only new_email is written here; email itself stays as it was, and the mailed token carries
      // the new address.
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

  // The user is reloaded before commit, so the answer includes every write made above.
  json user = loadUser(caller.userId);
  tx.commit();
  return jsonResponse(200, user);
}

// Removes one of the caller's identities, keeping at least one, and rebuilds app_metadata's
// provider list from the identities that remain.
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
  // Only the caller's rows were loaded, so an id of another user's identity, or one that is not a
  // UUID, leaves index at -1 and is reported as not found.
  for (int i = 0; i < all.size(); ++i) {
    if (isUuid(identityId) && all.text(i, 0) == lowerAscii(identityId)) index = i;
  }
  if (index < 0) throw failure(422, "identity_not_found", "Identity doesn't exist");
  // Fewer than two rows means the identity found is the only one.
  if (all.size() < 2) {
    throw failure(422, "single_identity_not_deletable",
                  "User must have at least 1 identity after unlinking");
  }
  sql_.run("delete from auth.identities where id = $1::uuid", {all.text(index, 0)});
  // Providers that still have an identity, in the order they were linked.
  json providers = json::array();
  // Duplicate providers collapse in first-linked order. Example: rows (email, google, google) with
  // index 0 removed give ["google"].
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
  // If the stored primary provider no longer has an identity, the first remaining one takes its
  // place; providers cannot be empty here because at least one row remains.
  if (std::find(providers.begin(), providers.end(), appMetadata.value("provider", "")) ==
      providers.end()) {
    appMetadata["provider"] = providers.front();
  }
  sql_.run("update auth.users set app_metadata = $2::jsonb, updated_at = now() where id = $1::uuid",
           {caller.userId, appMetadata.dump()});
  tx.commit();
  return jsonResponse(200, json::object());
}

}  // namespace local_backend::auth::detail
