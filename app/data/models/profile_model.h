#pragma once
// The listener's row of the backend's "profiles" table.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vantrel {

struct ProfileModel {
  std::string id;
  std::string name;
  std::string email;
  std::string avatarUrl;
  std::string region = "North America";
  std::string language = "en";
  std::vector<std::string> categories;
  bool hasCompletedSetup = false;

  // Reads a profile row. Never throws: a row that cannot be read is logged as "Auth failure: …"
  // and gives the default profile (a default-constructed ProfileModel). The table carries two
  // generations of columns; for the region the "preferred_" column wins, for the language the
  // plain one does.
  static ProfileModel fromJson(const nlohmann::json& map);

  // The map the profile and settings controllers consume, with both column generations filled.
  nlohmann::ordered_json toLegacyMap() const;

  bool operator==(const ProfileModel&) const = default;
};

}  // namespace vantrel
