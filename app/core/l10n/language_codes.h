#pragma once
#include <optional>
#include <string>

namespace vantrel {

// Maps any language code the app meets onto "en", "es" or "uk": trimmed, lower-cased, the part
// before the first "-"; "uk" and "ua" are Ukrainian, "es" Spanish, everything else English.
std::string normalizeLanguageCode(const std::optional<std::string>& code);

}  // namespace vantrel
