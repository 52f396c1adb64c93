#pragma once
// What the authentication controller publishes: who is signed in, whether a request is running, and
// the message the screens still have to show.

#include <optional>
#include <string>

#include "app/data/models/user.h"

namespace vantrel::auth {

enum class AuthStatus { initial, loading, authenticated, unauthenticated, error };

// The arguments of AuthState::copyWith. A field left empty keeps the current value; clearError and
// clearInfo remove a message (and win over one given in the same copy).
struct AuthStateChange {
  std::optional<AuthStatus> status;
  std::optional<std::string> errorMessage;
  std::optional<std::string> infoMessage;
  std::optional<User> user;
  bool clearError = false;
  bool clearInfo = false;
};

struct AuthState {
  AuthStatus status = AuthStatus::initial;
  // A message code ("authErrorInvalidCredentials", …) or a backend text that matched none; present
  // from a failure until the screen acknowledges it.
  std::optional<std::string> errorMessage;
  // "confirmationEmailSent" or "passwordResetSent", until acknowledged.
  std::optional<std::string> infoMessage;
  std::optional<User> user;

  // The only states without a user are these three; a copy never drops the user.
  static AuthState initial() { return {}; }
  static AuthState signedOut() { return AuthState{AuthStatus::unauthenticated, {}, {}, {}}; }
  static AuthState confirmationPending() {
    return AuthState{AuthStatus::unauthenticated, {}, std::string("confirmationEmailSent"), {}};
  }

  AuthState copyWith(const AuthStateChange& change) const {
    AuthState next = *this;
    if (change.status) next.status = *change.status;
    if (change.clearError) {
      next.errorMessage.reset();
    } else if (change.errorMessage) {
      next.errorMessage = change.errorMessage;
    }
    if (change.clearInfo) {
      next.infoMessage.reset();
    } else if (change.infoMessage) {
      next.infoMessage = change.infoMessage;
    }
    if (change.user) next.user = change.user;
    return next;
  }

  bool isAuthenticated() const { return status == AuthStatus::authenticated; }

  bool operator==(const AuthState&) const = default;
};

// "initial", "loading", … (for logs and test output).
const char* authStatusName(AuthStatus status);

}  // namespace vantrel::auth
