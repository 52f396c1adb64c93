/*
 * Parsing a request body runs in two passes: a text scan rejects bodies nested deeper than
 * kMaxJsonDepth, and only then is the text parsed, with exceptions off, so invalid JSON leaves
 * value empty instead of throwing.
 */
#include "body_json.h"

namespace local_backend {

// Example with maxDepth 1: in "[[1]]" the second '[' raises depth to 2 and the scan returns true
// at once. A stray ']' never takes depth below zero.
bool nestsDeeperThan(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > maxDepth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

BodyJson parseBodyJson(std::string_view text) {
  BodyJson out;
  if (nestsDeeperThan(text, kMaxJsonDepth)) {
    out.tooDeep = true;
    return out;
  }
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) out.value = std::move(parsed);
  return out;
}

}  // namespace local_backend
