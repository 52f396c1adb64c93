/*
 * Implements the small JSON readers that every record parser shares. `find` treats a missing key,
 * a null value and a row that is not an object all as absent. `toText` turns any value into a
 * string, `typeName` gives the names used in error messages, and `primarySubtag` reduces a
 * language code to its first part.
 */
#include "app/data/models/json_values.h"

#include "app/core/utils/text.h"

namespace vantrel::json_values {

const nlohmann::json* find(const nlohmann::json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  // Null counts as missing so that an empty backend column takes the reader's fallback instead of
  // becoming the text "null".
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string toText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::null:
      // Reached only when a value is passed in directly, since find never returns a null value.
      return "null";
    default:
      // Floats, lists, objects. Invalid UTF-8 inside is replaced rather than thrown on.
      return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

std::string_view typeName(const nlohmann::json& value) {
  switch (value.type()) {
    // All three numeric storage kinds report "number", so messages never separate integers from
    // floats.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "number";
    default:
      return value.type_name();
  }
}

std::string primarySubtag(std::string_view code) {
  std::string lower = text::toLower(code);
  // When there is no "-", find gives npos and substr keeps the whole lower-cased code: "EN" gives
  // "en", and "es-MX" gives "es".
  return lower.substr(0, lower.find('-'));
}

}  // namespace vantrel::json_values
