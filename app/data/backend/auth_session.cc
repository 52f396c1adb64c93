/*
 * Parses and writes the stored form of a session, decides when its access token is due for
 * renewal, and names the auth events for log lines. Parsing throws AuthException for a missing
 * token or user, while unreadable expiry fields fall back to defaults instead of failing.
 */
#include "app/data/backend/auth_session.h"

#include "app/data/backend/auth_exception.h"

namespace vantrel {

using nlohmann::json;

namespace {
std::string requiredText(const json& j, const char* key) {
  auto it = j.find(key);
  // A present but empty token counts as missing, so a parsed session never holds an empty access
  // or refresh token.
  if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    throw AuthException(std::string("The session has no ") + key);
  }
  return it->get<std::string>();
}

// Accepts a number or numeric text such as "3600"; any other type, or text that stoll cannot
// parse, yields the fallback.
int64_t integerOr(const json& j, const char* key, int64_t fallback) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (it->is_number()) return it->get<int64_t>();
  if (it->is_string()) {
    try {
      return std::stoll(it->get<std::string>());
    } catch (const std::exception&) {
      return fallback;
    }
  }
  return fallback;
}
}  // namespace

Session Session::fromJson(const json& j, engine::WallTime now) {
  if (!j.is_object()) throw AuthException("The session is not a JSON object");
  Session s;
  s.accessToken = requiredText(j, "access_token");
  s.refreshToken = requiredText(j, "refresh_token");
  if (auto it = j.find("token_type"); it != j.end() && it->is_string()) s.tokenType = *it;
  s.expiresIn = integerOr(j, "expires_in", 3600);
  const int64_t nowSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // With expires_in 3600, no expires_at, and now at 1000 s, expiresAt becomes 4600.
  s.expiresAt = integerOr(j, "expires_at", nowSeconds + s.expiresIn);
  auto user = j.find("user");
  if (user == j.end() || !user->is_object()) throw AuthException("The session has no user");
  // The raw user object is kept beside the parsed User so that toJson writes back exactly what the
  // service sent.
  s.userJson = *user;
  s.user = User::fromJson(*user);
  return s;
}

json Session::toJson() const {
  return {{"access_token", accessToken}, {"token_type", tokenType},       {"expires_in", expiresIn},
          {"expires_at", expiresAt},     {"refresh_token", refreshToken}, {"user", userJson}};
}

bool Session::expiresWithin(std::chrono::seconds margin, engine::WallTime now) const {
  const auto expiry = engine::WallTime(std::chrono::seconds(expiresAt));
  // With expiresAt 4600 and a margin of 60: at 4550 the gap is 50, which is ≤ 60, so true; once
  // past expiry the gap is negative, also true.
  return expiry - now <= margin;
}

std::string_view authChangeEventName(AuthChangeEvent event) {
  switch (event) {
    case AuthChangeEvent::initialSession:
      return "initialSession";
    case AuthChangeEvent::signedIn:
      return "signedIn";
    case AuthChangeEvent::signedOut:
      return "signedOut";
    case AuthChangeEvent::tokenRefreshed:
      return "tokenRefreshed";
    case AuthChangeEvent::userUpdated:
      return "userUpdated";
    case AuthChangeEvent::passwordRecovery:
      return "passwordRecovery";
    case AuthChangeEvent::userDeleted:
      return "userDeleted";
    case AuthChangeEvent::mfaChallengeVerified:
      return "mfaChallengeVerified";
  }
  // Reached only for a value outside the enumerators, such as one made by a cast.
  return "unknown";
}

}  // namespace vantrel
