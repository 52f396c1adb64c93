#pragma once
// The authentication service's user record, as far as the app reads it.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// One way of signing in that is linked to the account ("email", "google", "apple", …).
struct UserIdentity {
  std::string id;
  std::string userId;
  std::string identityId;
  std::string provider;
  nlohmann::json identityData = nlohmann::json::object();

  bool operator==(const UserIdentity&) const = default;
};

struct User {
  std::string id;
  std::optional<std::string> email;
  // An address change that waits for confirmation.
  std::optional<std::string> newEmail;
  nlohmann::json userMetadata = nlohmann::json::object();
  nlohmann::json appMetadata = nlohmann::json::object();
  std::vector<UserIdentity> identities;

  // Reads the service's user JSON ("id", "email", "new_email", "user_metadata", "app_metadata",
  // "identities"). Fields of an unexpected type read as absent; throws RecordFormatError only when
  // the value is not an object at all.
  static User fromJson(const nlohmann::json& json);

  bool operator==(const User&) const = default;
};

}  // namespace vantrel
