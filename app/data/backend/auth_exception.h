#pragma once
// Errors of the authentication service (and the client's own auth failures).

#include <stdexcept>
#include <string>

#include "engine/http_client.h"

namespace vantrel {

// The status of the error a browser sign-in fails with when the listener calls it off.
inline constexpr const char* kAuthCancelledStatus = "cancelled";

class AuthException : public std::runtime_error {
 public:
  // statusCode: the HTTP status as text ("400"), or a word for failures without one ("timeout").
  explicit AuthException(std::string message, std::string statusCode = "", std::string code = "")
      : std::runtime_error(message),
        message_(std::move(message)),
        statusCode_(std::move(statusCode)),
        code_(std::move(code)) {}

  const std::string& message() const { return message_; }
  const std::string& statusCode() const { return statusCode_; }
  // The service's error code ("invalid_credentials", "refresh_token_already_used", …); match on
  // this, show message().
  const std::string& code() const { return code_; }
  // The HTTP status as a number, 0 when the error did not come with one.
  int httpStatus() const;

 private:
  std::string message_;
  std::string statusCode_;
  std::string code_;
};

// Reads any of the service's error bodies: {"code","message"} (with the API-version header),
// {"code":<status>,"error_code","msg"} (without it), {"error","error_description"} (OAuth style),
// and bodies that are not JSON at all.
AuthException authErrorFrom(const engine::HttpResponse& response);

}  // namespace vantrel
