/*
 * Turns a backend profile row into a ProfileModel and turns a model back into the map holding both
 * column generations. A private reader does the parsing and throws RecordFormatError for a row
 * that is not an object. fromJson wraps that reader so any failure is logged and replaced by the
 * default profile. Text fields are trimmed and fall back when they are absent, null or blank.
 * Categories come from either a JSON list or a comma-separated string.
 */
#include "app/data/models/profile_model.h"

#include "app/core/utils/text.h"
#include "app/data/models/json_values.h"
#include "app/data/models/record_format_error.h"
#include "engine/log.h"

namespace vantrel {
namespace {

using json_values::find;
using nlohmann::json;

std::string readText(const json& map, const char* key, std::string fallback) {
  const json* v = find(map, key);
  if (!v) return fallback;
  // A value that is not text, such as the number 42, is first rendered by toText, so it reads as
  // "42".
  std::string s =
      text::trim(v->is_string() ? v->get_ref<const std::string&>() : json_values::toText(*v));
  // A value that trims to nothing counts as absent: "  " gives the fallback.
  return s.empty() ? std::move(fallback) : s;
}

std::vector<std::string> readCategories(const json& map) {
  const json* v = find(map, "categories");
  // The newer "categories" column wins, and the older one is read only when "categories" is
  // missing or null.
  if (!v) v = find(map, "selected_categories");
  if (!v) return {};
  std::vector<std::string> out;
  if (v->is_array()) {
    // List elements are neither trimmed nor filtered, and any element that is not text becomes its
    // JSON text.
    for (const auto& element : *v) out.push_back(json_values::toText(element));
  } else if (v->is_string()) {
    std::string_view s = v->get_ref<const std::string&>();
    size_t start = 0;
    // The loop also runs when start equals the size, so the piece after the last comma is read.
    // "a, ,b," gives ["a","b"] because empty pieces are skipped. An empty string makes one pass
    // with an empty piece and gives [].
    while (start <= s.size()) {
      size_t comma = s.find(',', start);
      if (comma == std::string_view::npos) comma = s.size();
      std::string piece = text::trim(s.substr(start, comma - start));
      if (!piece.empty()) out.push_back(std::move(piece));
      start = comma + 1;
    }
  }
  return out;
}

ProfileModel read(const json& map) {
  if (!map.is_object()) {
    throw RecordFormatError(
        "", "profile row must be a JSON object, got " + std::string(json_values::typeName(map)));
  }
  ProfileModel p;
  p.id = readText(map, "id", "");
  // Both fallbacks are evaluated eagerly. full_name wins, then name, then the empty string.
  p.name = readText(map, "full_name", readText(map, "name", ""));
  p.email = readText(map, "email", "");
  p.avatarUrl = readText(map, "avatar_url", "");
  p.region = readText(map, "preferred_region", readText(map, "region", "North America"));
  p.language = readText(map, "language", readText(map, "preferred_language", "en"));
  p.categories = readCategories(map);
  const json* setup = find(map, "has_completed_setup");
  // Only a real JSON true counts. The string "true" or the number 1 leaves setup unfinished.
  p.hasCompletedSetup = setup && setup->is_boolean() && setup->get<bool>();
  return p;
}

}  // namespace

ProfileModel ProfileModel::fromJson(const json& map) {
  try {
    return read(map);
  } catch (const std::exception& e) {
    engine::logWithStack(std::string("Auth failure: ") + e.what());
  } catch (...) {
    engine::logWithStack("Auth failure: unknown error");
  }
  // Reached only after a catch. The default keeps region "North America" and language "en".
  return ProfileModel{};
}

nlohmann::ordered_json ProfileModel::toLegacyMap() const {
  nlohmann::ordered_json out;
  out["id"] = id;
  out["name"] = name;
  out["full_name"] = name;
  out["email"] = email;
  out["avatar_url"] = avatarUrl;
  out["preferred_region"] = region;
  out["region"] = region;
  out["preferred_language"] = language;
  out["language"] = language;
  // Both generations get identical values, so a consumer reading either key sees the same profile.
  out["selected_categories"] = categories;
  out["categories"] = categories;
  out["has_completed_setup"] = hasCompletedSetup;
  return out;
}

}  // namespace vantrel
