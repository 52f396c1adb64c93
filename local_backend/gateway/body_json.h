#pragma once
// Request bodies as JSON, with a bound on nesting. The JSON library copies and serialises values
// recursively, so a body of a few hundred kilobytes nested a hundred thousand levels deep would
// overflow a worker's stack; such bodies are refused before a value is ever built.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace local_backend {

// Deeper than any body a client sends (the app's deepest is three levels) and shallow enough that
// copying or printing it stays far from the stack's end.
inline constexpr int kMaxJsonDepth = 512;

struct BodyJson {
  std::optional<nlohmann::json> value;  // nullopt: not JSON, or nested too deeply
  bool tooDeep = false;
};

// True when arrays and objects nest deeper than maxDepth (brackets inside strings do not count).
// Looks at the text only; malformed JSON is left to the parser.
bool nestsDeeperThan(std::string_view text, int maxDepth);

BodyJson parseBodyJson(std::string_view text);

}  // namespace local_backend
