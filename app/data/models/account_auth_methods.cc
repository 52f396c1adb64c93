/*
 * Builds the sign-in summary for a user by gathering provider names from two places into one
 * lower-cased set, then reading the flags and the count from that set.
 */
#include "app/data/models/account_auth_methods.h"

#include <set>

#include "app/core/utils/text.h"

namespace vantrel {

AccountAuthMethods AccountAuthMethods::fromUser(const std::optional<User>& user) {
  AccountAuthMethods methods;
  if (!user) return methods;
  std::set<std::string> providers;
  // A set, so "Google" in an identity and "google" in the metadata count only once.
  for (const auto& identity : user->identities) providers.insert(text::toLower(identity.provider));
  if (user->appMetadata.is_object()) {
    auto it = user->appMetadata.find("providers");
    if (it != user->appMetadata.end() && it->is_array()) {
      for (const auto& p : *it) {
        if (p.is_string()) providers.insert(text::toLower(p.get_ref<const std::string&>()));
      }
    }
  }
  methods.hasApple = providers.contains("apple");
  methods.hasGoogle = providers.contains("google");
  methods.hasEmail = providers.contains("email");
  methods.email = user->email;
  methods.pendingEmail = user->newEmail;
  // Two Google identities give a count of 2, even though the set holds one name.
  methods.methodCount =
      static_cast<int>(user->identities.empty() ? providers.size() : user->identities.size());
  return methods;
}

}  // namespace vantrel
