/*
 * Tests how free-form language codes map onto the three supported locales, how a locale yields an
 * uppercase display code, and the order in which supported locales are offered.
 * localeFromLanguageCode and normalizeLanguageCode run on the same cases, so the two must always
 * agree.
 */
#include "app/core/l10n/language_codes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"

namespace vantrel {
namespace {

// The cases show trimming (no-break space included), case folding, keeping only the primary subtag
// before '-', "ua" counting as Ukrainian, and English for missing, empty or unknown codes; "
// es-419 " trims to "es-419", whose primary subtag "es" gives es.
TEST(LanguageCodesTest, MapsAnyCodeOntoTheThreeLanguages) {
  struct Case {
    std::optional<std::string> code;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "en"}, {"", "en"},   {"   ", "en"},   {"en", "en"},       {"en-GB", "en"},
      {"fr", "en"},         {"pt", "en"}, {"-uk", "en"},  // the primary subtag is empty
      {"ukr", "en"},                                      // only the two-letter codes count
      {"uk", "uk"},         {"ua", "uk"}, {"UA", "uk"},    {"uk-UA", "uk"},    {" UK ", "uk"},
      {"\u00a0uk\t", "uk"},  // no-break space is trimmed too
      {"es", "es"},         {"ES", "es"}, {"es-MX", "es"}, {" es-419 ", "es"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code ? "\"" + *c.code + "\"" : std::string("no value"));
    EXPECT_EQ(localeFromLanguageCode(c.code), Locale(c.expected));
    EXPECT_EQ(normalizeLanguageCode(c.code), c.expected);
  }
}

TEST(LanguageCodesTest, DisplayCodeOfLocale) {
  struct Case {
    std::string languageCode;
    std::string expected;
  };
  // languageCodeFromLocale does not normalise its input, so Locale("UK") is an unknown code and
  // shows as "EN".
  const std::vector<Case> cases = {
      {"uk", "UK"}, {"es", "ES"}, {"en", "EN"}, {"fr", "EN"},
      {"", "EN"},   {"UK", "EN"},  // locales hold normalised codes; anything else is English
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languageCode);
    EXPECT_EQ(languageCodeFromLocale(Locale(c.languageCode)), c.expected);
  }
  // Going through localeFromLanguageCode first normalises, so "ua" and " UK " both show as "UK".
  for (const char* code : {"ua", " UK ", "es-MX"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(languageCodeFromLocale(localeFromLanguageCode(code)),
              code == std::string("es-MX") ? "ES" : "UK");
  }
}

// The free function and the AppLocalizations one must both list en, uk, es in this order.
TEST(LocaleTest, SupportedLocalesInShellOrder) {
  const std::vector<Locale> expected = {Locale("en"), Locale("uk"), Locale("es")};
  auto supported = supportedLocales();
  EXPECT_EQ(std::vector<Locale>(supported.begin(), supported.end()), expected);
  auto offered = AppLocalizations::supportedLocales();
  EXPECT_EQ(std::vector<Locale>(offered.begin(), offered.end()), expected);
  EXPECT_EQ(Locale::english().languageCode(), "en");
  EXPECT_EQ(Locale::spanish().languageCode(), "es");
  EXPECT_EQ(Locale::ukrainian().languageCode(), "uk");
}

}  // namespace
}  // namespace vantrel
