/*
 * Turns a failed answer of the authentication service into an AuthException, whichever error body
 * shape it has, and reads the stored status text back as a number.
 */
#include "app/data/backend/auth_exception.h"

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

namespace vantrel {

using nlohmann::json;

// Only text made wholly of digits counts: "400" gives 400, while "timeout", "" or "40x" give 0.
int AuthException::httpStatus() const {
  int value = 0;
  auto [ptr, ec] =
      std::from_chars(statusCode_.data(), statusCode_.data() + statusCode_.size(), value);
  return ec == std::errc() && ptr == statusCode_.data() + statusCode_.size() ? value : 0;
}

namespace {
std::string textOf(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

AuthException authErrorFrom(const engine::HttpResponse& response) {
  const std::string status = std::to_string(response.status);
  json body = json::parse(response.body, nullptr, false);
  if (body.is_object()) {
    // A numeric "code" is passed over by textOf, so error_code or a textual code wins; the OAuth
    // "error" only fills what is still empty, e.g.
    // {"error":"invalid_grant","error_description":"Bad token"} gives message "Bad token" and code
    // "invalid_grant".
    std::string code = textOf(body, "error_code");
    if (code.empty()) code = textOf(body, "code");  // the versioned shape names it "code"
    std::string message = textOf(body, "message");
    if (message.empty()) message = textOf(body, "msg");
    if (message.empty()) message = textOf(body, "error_description");
    if (std::string oauth = textOf(body, "error"); !oauth.empty()) {
      if (code.empty()) code = oauth;
      if (message.empty()) message = oauth;
    }
    if (!message.empty() || !code.empty()) {
      if (message.empty()) message = code;
      return AuthException(message, status, code);
    }
  }
  std::string text = response.body.substr(0, 200);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  // Raw text is kept only for bodies that are not JSON; valid JSON without any known field gets
  // the generic message instead.
  if (text.empty() || !body.is_discarded()) {
    text = "Request failed with status " + status;
  }
  return AuthException(text, status, "");
}

}  // namespace vantrel
