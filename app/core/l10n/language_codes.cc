#include "app/core/l10n/language_codes.h"

#include <glib.h>

namespace vantrel {

std::string normalizeLanguageCode(const std::optional<std::string>& code) {
  g_autofree char* folded = g_utf8_strdown(code.value_or("").c_str(), -1);
  std::string text = g_strstrip(folded);
  auto primary = text.substr(0, text.find('-'));
  if (primary == "uk" || primary == "ua") return "uk";
  if (primary == "es") return "es";
  return "en";
}

}  // namespace vantrel
