#pragma once
// Unicode-aware text helpers. Every trim and case change in the app goes through these, so that
// Cyrillic and accented Latin behave like ASCII does (" ÁREA " → "área", "УКР" → "укр").
// Invalid UTF-8 is repaired (U+FFFD) before any change, never passed on.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::text {

// Removes Unicode white space (including no-break and other Zs spaces) at both ends.
std::string trim(std::string_view s);
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
// Empty after trimming.
bool isBlank(std::string_view s);
// The number of characters (code points), not bytes: "пароль" is 6 long.
size_t length(std::string_view s);
// The text as valid UTF-8 (invalid sequences replaced).
std::string validUtf8(std::string_view s);
// Lower-cases A–Z and nothing else, bytes passed through as they are: for protocol text (URI
// schemes and hosts, provider names, voice and language keys) that no language's case rules may
// touch, where toLower is for words people read.
std::string asciiLower(std::string_view s);

}  // namespace vantrel::text
