#pragma once
// Small readers shared by the records: how a JSON value is looked up and turned into text.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vantrel::json_values {

// The value under key, or nullptr when the key is missing, holds null, or row is not an object.
// (Backend rows carry null for empty columns; every read rule treats that as absent.)
const nlohmann::json* find(const nlohmann::json& row, std::string_view key);

// A value turned into text: texts as they are, numbers and booleans as written in JSON, null as
// "null", lists and objects as their JSON text.
std::string toText(const nlohmann::json& value);

// The name of the value's JSON type, for error messages ("number", "array", …).
std::string_view typeName(const nlohmann::json& value);

// The code lower-cased, cut at the first "-" (not trimmed): "uk-UA" → "uk".
std::string primarySubtag(std::string_view code);

}  // namespace vantrel::json_values
