#pragma once
// The few HTML pages the local auth service shows in a browser: the stand-in provider's consent
// page and the mail outbox. Everything interpolated is HTML-escaped.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace local_backend::auth {

std::string htmlEscape(std::string_view text);

// Decodes an application/x-www-form-urlencoded body; nullopt on a broken %-escape.
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body);

struct ConsentPage {
  std::string providerLabel;  // "Google", "Apple"
  std::string formAction;     // where Continue/Cancel post to
  std::string state;          // identifies the pending sign-in
  std::string email;          // prefilled address
  std::string error;          // shown above the form when set
};
std::string renderConsentPage(const ConsentPage& page);

struct OutboxMail {
  std::string id, recipient, subject, kind, bodyText, link, createdAt;
};
std::string renderOutboxPage(const std::vector<OutboxMail>& mails);

// A page for a browser that arrives with a broken or stale link.
std::string renderMessagePage(std::string_view title, std::string_view message);

}  // namespace local_backend::auth
