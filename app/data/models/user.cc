/*
 * Reads the authentication service's user JSON into a User and its linked identities. Any field of
 * an unexpected type reads as absent, empty text or an empty object. Only a top level that is not
 * an object throws.
 */
#include "app/data/models/user.h"

#include "app/data/models/json_values.h"
#include "app/data/models/record_format_error.h"

namespace vantrel {
namespace {

using json_values::find;
using nlohmann::json;

std::optional<std::string> optionalText(const json& map, const char* key) {
  const json* v = find(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  // Only text counts: a number stored under "email" reads as no address.
  return v->get_ref<const std::string&>();
}

std::string idText(const json& map, const char* key) {
  const json* v = find(map, key);
  // Ids may arrive as numbers and are rendered by toText. A missing or null id gives the empty
  // string.
  return v ? json_values::toText(*v) : std::string();
}

json objectOrEmpty(const json& map, const char* key) {
  const json* v = find(map, key);
  // The result is returned by value. A key that is missing or does not hold an object gives an
  // empty object, so callers can look up keys without checking the type.
  return v && v->is_object() ? *v : json::object();
}

}  // namespace

User User::fromJson(const json& j) {
  if (!j.is_object()) {
    throw RecordFormatError(
        "", "user must be a JSON object, got " + std::string(json_values::typeName(j)));
  }
  User user;
  user.id = idText(j, "id");
  user.email = optionalText(j, "email");
  user.newEmail = optionalText(j, "new_email");
  user.userMetadata = objectOrEmpty(j, "user_metadata");
  user.appMetadata = objectOrEmpty(j, "app_metadata");
  if (const json* list = find(j, "identities"); list && list->is_array()) {
    for (const auto& entry : *list) {
      // An entry that is not an object is skipped, and the rest of the user is still read.
      if (!entry.is_object()) continue;
      UserIdentity identity;
      identity.id = idText(entry, "id");
      identity.userId = idText(entry, "user_id");
      identity.identityId = idText(entry, "identity_id");
      // A provider that is missing or is not text becomes the empty string, which no provider name
      // matches.
      identity.provider = optionalText(entry, "provider").value_or("");
      identity.identityData = objectOrEmpty(entry, "identity_data");
      user.identities.push_back(std::move(identity));
    }
  }
  return user;
}

}  // namespace vantrel
