#pragma once
// What the auth service's endpoint files share: the request-scoped Service, its failures and the
// response and input helpers. Only the files in this folder include it.

#include <libpq-fe.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "../api_error.h"
#include "../http_types.h"
#include "redirect.h"
#include "sql.h"

namespace local_backend::auth::detail {

using json = nlohmann::json;

inline constexpr long long kAccessTokenSeconds = 3600;
inline constexpr std::size_t kMinPasswordLength = 6;
inline constexpr const char* kConsentPath = "/authorize/consent";

// An answer that ends request handling early, thrown as the REST side's error type; handle()
// turns it into the error body the client asked for (see errorResponse). Auth errors carry no
// details or hint.
inline ApiError failure(int status, std::string code, std::string message) {
  return {status, std::move(code), std::move(message), std::nullopt, std::nullopt};
}

long long nowSeconds();

HttpResponse jsonResponse(int status, const json& body);

// Clients that send the API version header get {"code","message"}; older ones get the numeric
// code with "error_code" and "msg".
HttpResponse errorResponse(const HttpRequest& req, const ApiError& f);

HttpResponse redirectResponse(int status, const std::string& location);

HttpResponse htmlResponse(int status, std::string html);

std::string queryValue(const HttpRequest& req, const std::string& key);

// Addresses are kept lower-case; the check is deliberately plain (one '@', a dotted domain, no
// blanks or characters that would need quoting in a mail header).
std::optional<std::string> normalizeEmail(std::string_view raw);

bool isUuid(std::string_view text);

bool isLoopback(const std::string& address);

std::string stringField(const json& body, const char* key);

class Service {
 public:
  Service(const HttpRequest& req, PGconn* conn, const GatewayConfig& cfg)
      : req_(req), sql_(conn), cfg_(cfg) {}

  HttpResponse route();

 private:
  // --- request helpers ------------------------------------------------------------------------
  json body() const;
  void requireApiKey() const;
  struct Caller {
    std::string userId;
    std::string sessionId;
  };
  Caller requireUser();
  std::string redirectTarget() const {
    return chooseRedirect(queryValue(req_, "redirect_to"), cfg_);
  }

  // --- data helpers ---------------------------------------------------------------------------
  json loadUser(const std::string& userId);
  json issueSession(const std::string& userId, const std::string& method);
  json sessionFor(const std::string& userId, const std::string& sessionId,
                  const std::string& refreshToken);
  std::string createRefreshToken(const std::string& userId, const std::string& sessionId,
                                 const std::optional<std::string>& parentId);
  std::optional<std::string> createFlowState(const json& body, const std::string& provider,
                                             const std::string& method,
                                             const std::string& redirectTo,
                                             const std::optional<std::string>& userId);
  std::string createOneTimeToken(const std::string& userId, const std::string& tokenType,
                                 const std::string& relatesTo,
                                 const std::optional<std::string>& flowId,
                                 const std::string& redirectTo);
  void sendMail(const std::string& userId, const std::string& recipient, const std::string& kind,
                const std::string& subject, const std::string& intro, const std::string& link);
  void sendMailWithoutLink(const std::string& userId, const std::string& recipient,
                           const std::string& kind, const std::string& subject,
                           const std::string& text);
  std::string verifyLink(const std::string& token, const std::string& type,
                         const std::string& redirectTo) const;
  void sendConfirmation(const std::string& userId, const std::string& email, const json& body,
                        const std::string& redirectTo);
  std::string issueAuthCode(const std::string& flowId, const std::string& userId);

  // --- endpoints ------------------------------------------------------------------------------
  HttpResponse health();
  HttpResponse settings();
  HttpResponse signup();
  json obfuscatedUser(const std::string& email, const json& metadata);
  HttpResponse token();
  HttpResponse passwordGrant(const json& body);
  HttpResponse refreshGrant(const json& body);
  HttpResponse pkceGrant(const json& body);
  HttpResponse logout();
  HttpResponse getUser();
  HttpResponse updateUser();
  HttpResponse recover();
  HttpResponse resend();
  HttpResponse verify();
  HttpResponse authorize();
  HttpResponse consentPage();
  HttpResponse consent();
  HttpResponse unlinkIdentity(const std::string& identityId);
  HttpResponse outbox(bool html);

  const HttpRequest& req_;
  Sql sql_;
  const GatewayConfig& cfg_;
};

}  // namespace local_backend::auth::detail
