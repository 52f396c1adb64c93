#pragma once
// The requests and session changes the authentication controller handles.

#include <string>
#include <variant>

#include "app/data/models/user.h"

namespace vantrel::auth {

// The splash screen's first check.
struct AuthCheckRequested {};
struct LoginRequested {
  std::string email;
  std::string password;
};
struct SignUpRequested {
  std::string name;
  std::string email;
  std::string password;
};
struct ResetPasswordRequested {
  std::string email;
};
struct GoogleLoginRequested {};
struct AppleLoginRequested {};
struct LogoutRequested {};
// A screen has shown errorMessage / infoMessage.
struct AuthMessageConsumed {};
// Sent by the controller itself when the auth service reports a session or its end.
struct AuthSessionChanged {
  User user;
};
struct AuthSessionCleared {};

using AuthEvent =
    std::variant<AuthCheckRequested, LoginRequested, SignUpRequested, ResetPasswordRequested,
                 GoogleLoginRequested, AppleLoginRequested, LogoutRequested, AuthMessageConsumed,
                 AuthSessionChanged, AuthSessionCleared>;

}  // namespace vantrel::auth
