/*
 * Wraps GLib's UTF-8 routines so each helper first repairs its input with validUtf8 and then works
 * on code points rather than bytes; asciiLower alone skips the repair. GLib's allocated results
 * are copied into the returned std::string and freed by g_autofree when the function returns.
 */
#include "app/core/utils/text.h"

#include <glib.h>

namespace vantrel::text {

std::string validUtf8(std::string_view s) {
  // Valid input is returned as a plain copy, without a GLib allocation.
  if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return std::string(s);
  g_autofree char* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  return fixed;
}

size_t length(std::string_view input) {
  const std::string s = validUtf8(input);
  return static_cast<size_t>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
}

std::string trim(std::string_view input) {
  std::string s = validUtf8(input);
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* prev = g_utf8_find_prev_char(begin, end);
    // find_prev_char returns null once no character lies between begin and end, which ends the
    // backward scan.
    if (!prev || !g_unichar_isspace(g_utf8_get_char(prev))) break;
    end = prev;
  }
  return std::string(begin, end);
}

std::string toLower(std::string_view input) {
  std::string s = validUtf8(input);
  g_autofree char* out = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  return out;
}

std::string asciiLower(std::string_view input) {
  std::string out(input);
  // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so g_ascii_tolower leaves them
  // unchanged.
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

std::string toUpper(std::string_view input) {
  std::string s = validUtf8(input);
  g_autofree char* out = g_utf8_strup(s.data(), static_cast<gssize>(s.size()));
  return out;
}

bool isBlank(std::string_view s) {
  return trim(s).empty();
}

}  // namespace vantrel::text
