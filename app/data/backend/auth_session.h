#pragma once
// The signed-in session as the authentication service hands it out, and the events of the auth
// state stream.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/models/user.h"
#include "engine/loop.h"

namespace vantrel {

struct Session {
  std::string accessToken;
  std::string tokenType = "bearer";
  int64_t expiresIn = 0;
  int64_t expiresAt = 0;  // unix seconds
  std::string refreshToken;
  User user;
  // The user exactly as the service sent it; kept so a stored session restores every field.
  nlohmann::json userJson = nlohmann::json::object();

  // Reads {access_token, token_type, expires_in, expires_at, refresh_token, user}. A missing
  // expires_at is worked out from expires_in and now. Throws AuthException when the tokens or the
  // user are missing.
  static Session fromJson(const nlohmann::json& json, engine::WallTime now);
  nlohmann::json toJson() const;

  // Whether the access token expires within `margin` of now (or already has).
  bool expiresWithin(std::chrono::seconds margin, engine::WallTime now) const;

  bool operator==(const Session&) const = default;
};

// The answer of sign-up and sign-in: a session, or (sign-up waiting for confirmation) only a user.
struct AuthResponse {
  std::optional<Session> session;
  std::optional<User> user;
};

enum class AuthChangeEvent {
  initialSession,
  signedIn,
  signedOut,
  tokenRefreshed,
  userUpdated,
  passwordRecovery,
  userDeleted,
  mfaChallengeVerified,
};

// "initialSession", "signedIn", … (the names the log lines use).
std::string_view authChangeEventName(AuthChangeEvent event);

struct AuthState {
  AuthChangeEvent event = AuthChangeEvent::initialSession;
  std::optional<Session> session;

  bool operator==(const AuthState&) const = default;
};

}  // namespace vantrel
