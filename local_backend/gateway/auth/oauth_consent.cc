// OAuth sign-in through the stand-in provider: /authorize, the consent page and what it
// answers, and the PKCE flow state the code exchange checks.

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

// Shared answer for a state that is malformed, unknown, already given a code, or older than ten
// minutes. The 400 page does not say which.
HttpResponse staleConsent() {
  return htmlResponse(400, renderMessagePage("Sign-in expired",
                                             "This sign-in is no longer valid. Start it again "
                                             "from the app."));
}

// authorize() accepts only these two provider keys. nullptr marks any other value, and the page
// builders then show the raw key instead.
const char* providerLabel(const std::string& provider) {
  if (provider == "google") return "Google";
  if (provider == "apple") return "Apple";
  return nullptr;
}

// Prefills the consent form; every key other than "apple" gets the other address.
std::string defaultProviderEmail(const std::string& provider) {
  return provider == "apple" ? "demo.apple@vantrel.app" : "demo.google@vantrel.app";
}

}  // namespace

// A PKCE flow is started when the client sends a challenge; without one the flow stays implicit
// (tokens in the redirect fragment).
std::optional<std::string> Service::createFlowState(const json& body, const std::string& provider,
                                                    const std::string& method,
                                                    const std::string& redirectTo,
                                                    const std::optional<std::string>& userId) {
  const std::string challenge = stringField(body, "code_challenge");
  const std::string challengeMethod = lowerAscii(stringField(body, "code_challenge_method"));
  // Both fields absent means no PKCE flow. One without the other falls through to the checks below
  // and fails.
  if (challenge.empty() && challengeMethod.empty()) return std::nullopt;
  // The method is compared after lower-casing, so "S256" passes. A missing method with a present
  // challenge is "" here and is rejected.
  if (challengeMethod != "s256") {
    throw failure(400, "validation_failed", "Code challenge method not supported");
  }
  // 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest (256 bits / 6,
  // rounded up), which matches what pkceS256Challenge produces.
  if (challenge.size() != 43 ||
      challenge.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
          std::string::npos) {
    throw failure(400, "validation_failed", "Invalid code challenge");
  }
  const std::string id = randomUuid();
  // The column is written as the literal 's256', since no other method gets this far; each call
  // inserts a row under a fresh UUID.
  sql_.run(
      "insert into auth.flow_state (id, user_id, code_challenge, code_challenge_method, provider, "
      "authentication_method, redirect_to) values ($1::uuid, $2::uuid, $3, 's256', $4, $5, $6)",
      {id, userId, challenge, provider, method, redirectTo});
  return id;
}

HttpResponse Service::authorize() {
  // Every browser-facing step of this flow refuses non-loopback callers with a 403 HTML page
  // rather than a JSON error.
  if (!isLoopback(req_.remoteAddress)) {
    return htmlResponse(403, renderMessagePage("Not available", "Local sign-in only."));
  }
  const std::string provider = lowerAscii(queryValue(req_, "provider"));
  const char* label = providerLabel(provider);
  if (label == nullptr) {
    throw failure(400, "validation_failed", "Unsupported provider: provider is not enabled");
  }
  // The query parameters are wrapped as a JSON body so that createFlowState's body-based checks
  // apply unchanged.
  json pkce = {{"code_challenge", queryValue(req_, "code_challenge")},
               {"code_challenge_method", queryValue(req_, "code_challenge_method")}};
  // With a non-empty challenge, createFlowState either throws or returns an id, which is why *flow
  // below is never empty.
  if (pkce["code_challenge"].get<std::string>().empty()) {
    throw failure(400, "validation_failed", "PKCE flow requires code_challenge");
  }
  // A missing or unlisted redirect_to becomes the site URL before it is stored.
  const std::string redirectTo = redirectTarget();
  // The cleanup of old flows and the insert of the new one are committed together by tx.commit().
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
  // Non-UUID text never reaches the query, where the $1::uuid cast would make Postgres fail the
  // statement. rows then stays empty and the stale page is shown.
  if (isUuid(state)) {
    rows.emplace(
        sql_.run("select provider from auth.flow_state where id = $1::uuid and "
                 "authentication_method = 'oauth' and auth_code is null and "
                 "created_at > now() - interval '10 minutes'",
                 {state}));
  }
  // These are the same conditions consent() applies (oauth, no code yet, under ten minutes old),
  // so the page only appears for a flow that can still be submitted.
  if (!rows || rows->empty()) return staleConsent();
  const std::string provider = rows->text(0, 0);
  const char* label = providerLabel(provider);
  // The form posts back to the same path on the current host, with state in a hidden field so
  // consent() can find the flow again.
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
  // A body with a broken %-escape gives nullopt. field() then returns "" for every key, which ends
  // at the stale page.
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
  // FOR UPDATE locks the flow row until the transaction ends, so two posts of the same state are
  // handled one after the other.
  const auto rows = sql_.run(
      "select provider, coalesce(redirect_to, '') from auth.flow_state where id = $1::uuid and "
      "authentication_method = 'oauth' and auth_code is null and "
      "created_at > now() - interval '10 minutes' for update",
      {state});
  if (rows.empty()) return stale();
  const std::string provider = rows.text(0, 0);
  // The stored redirect_to is checked against the allow list again. A NULL becomes '', which never
  // matches, so the site URL is used.
  const std::string target = chooseRedirect(rows.text(0, 1), cfg_);

  // Any action other than "continue", including a missing one, counts as a cancel. The flow is
  // deleted so its state cannot be used again.
  if (action != "continue") {
    sql_.run("delete from auth.flow_state where id = $1::uuid", {state});
    tx.commit();
    const Params params = {{"error", "access_denied"},
                           {"error_code", "access_denied"},
                           {"error_description", "The sign-in was cancelled"}};
    return redirectResponse(302, withFragment(appendQuery(target, params), params));
  }

  const auto email = normalizeEmail(field("email"));
  // An invalid address re-renders the form with the typed text and an error. The flow row is left
  // as it was, so the user can retry within the ten minutes.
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
  // normalizeEmail has already required an '@', so the local part is the text before it and feeds
  // name and full_name.
  const std::string localPart = email->substr(0, email->find('@'));
  const json identityData = {{"iss", "local-" + provider},
                             {"sub", providerUserId},
                             {"provider_id", providerUserId},
                             {"email", *email},
                             {"email_verified", true},
                             {"phone_verified", false},
                             {"name", localPart},
                             {"full_name", localPart}};
  // There are three cases. A known identity signs in again; an unknown identity whose address
  // matches a user is linked to that user; otherwise a new user is created. The last two cases
  // then insert the identity row.
  if (!identity.empty()) {
    userId = identity.text(0, 0);
    sql_.run(
        "update auth.identities set last_sign_in_at = now(), updated_at = now() "
        "where provider = $1 and provider_id = $2",
        {provider, providerUserId});
  } else {
    // lower(email) lets stored addresses in any case match the lower-cased input.
    const auto existing = sql_.run("select id from auth.users where lower(email) = $1", {*email});
    if (!existing.empty()) {
      userId = existing.text(0, 0);
      const auto current =
          sql_.run("select app_metadata from auth.users where id = $1::uuid", {userId});
      // Metadata that is not an object, or providers that is not an array, is replaced rather than
      // merged, so the update always writes an object with a providers array.
      json appMetadata = json::parse(current.text(0, 0));
      if (!appMetadata.is_object()) appMetadata = json::object();
      json providers = appMetadata.value("providers", json::array());
      if (!providers.is_array()) providers = json::array();
      // Adds the provider only once, so repeat links do not duplicate it.
      if (std::find(providers.begin(), providers.end(), provider) == providers.end()) {
        providers.push_back(provider);
      }
      appMetadata["providers"] = providers;
      // An existing primary provider is kept; this one is set only when none is recorded.
      if (!appMetadata.contains("provider")) appMetadata["provider"] = provider;
      // coalesce keeps the first confirmation time, while linking confirms an address that was not
      // yet confirmed.
      sql_.run(
          "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), "
          "app_metadata = $2::jsonb, updated_at = now() where id = $1::uuid",
          {userId, appMetadata.dump()});
    } else {
      // New users receive the identity claims as user_metadata and are confirmed at once.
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
  // The code is issued for this flow id and user inside the same transaction, so it is committed
  // together with the identity and user changes.
  const std::string code = issueAuthCode(state, userId);
  tx.commit();
  // On success the code goes in the query only, unlike the cancel path, which uses both query and
  // fragment.
  return redirectResponse(302, appendQuery(target, {{"code", code}}));
}

}  // namespace local_backend::auth::detail
