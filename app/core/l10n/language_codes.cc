/*
 * Reduces any language code to one of the three shipped ones, and derives locales and switch
 * labels from that result.
 */
#include "app/core/l10n/language_codes.h"

#include "app/core/utils/text.h"

namespace vantrel {

std::string normalizeLanguageCode(const std::optional<std::string>& code) {
  std::string text = text::toLower(text::trim(code.value_or("")));
  // find gives npos when there is no "-", so substr keeps the whole text. "es-MX" gives "es", "UA"
  // gives "uk", and an empty or absent code gives "en".
  auto primary = text.substr(0, text.find('-'));
  if (primary == "uk" || primary == "ua") return "uk";
  if (primary == "es") return "es";
  return "en";
}

Locale localeFromLanguageCode(const std::optional<std::string>& code) {
  return Locale(normalizeLanguageCode(code));
}

std::string languageCodeFromLocale(const Locale& locale) {
  const std::string& code = locale.languageCode();
  if (code == "uk") return "UK";
  if (code == "es") return "ES";
  return "EN";
}

}  // namespace vantrel
