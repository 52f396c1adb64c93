#pragma once
// The ways the signed-in account can sign in, as the sign-in methods section shows them.

#include <optional>
#include <string>

#include "app/data/models/user.h"

namespace vantrel {

struct AccountAuthMethods {
  bool hasApple = false;
  bool hasGoogle = false;
  bool hasEmail = false;
  std::optional<std::string> email;
  // An address change waiting for confirmation.
  std::optional<std::string> pendingEmail;
  int methodCount = 0;

  // Providers come from the linked identities and from the application metadata's "providers"
  // list; the count is the number of identities, or of providers when the service sent no
  // identities. No user gives nothing linked.
  static AccountAuthMethods fromUser(const std::optional<User>& user);

  bool operator==(const AccountAuthMethods&) const = default;
};

}  // namespace vantrel
