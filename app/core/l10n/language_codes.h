#pragma once
// Maps the language codes the app meets (stored preferences, profile columns, system locales) onto
// the three shipped languages.

#include <optional>
#include <string>

#include "app/core/l10n/locale.h"

namespace vantrel {

// Maps any language code the app meets onto "en", "es" or "uk": trimmed, lower-cased, the part
// before the first "-"; "uk" and "ua" are Ukrainian, "es" Spanish, everything else English.
std::string normalizeLanguageCode(const std::optional<std::string>& code);

// The same rule, giving the locale: English, Spanish or Ukrainian.
Locale localeFromLanguageCode(const std::optional<std::string>& code);

// The upper-case label of the language switches: "UK", "ES", or "EN" for anything else.
std::string languageCodeFromLocale(const Locale& locale);

}  // namespace vantrel
