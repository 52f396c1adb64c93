/*
 * Checks how localized text sets are found: exact lookup by language code, the delegate's support
 * and load checks, the English fallback of of(), and a few named strings per shipped language.
 * isSet tells the concrete set apart by its dynamic type. Comparing addresses shows that lookup,
 * the delegate and each locale all reach the same object for a language. Any code other than the
 * three shipped ones fails lookup with an error that quotes it.
 */
#include "app/l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/core/l10n/language_codes.h"
#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_es.h"
#include "app/l10n/app_localizations_uk.h"

namespace vantrel {
namespace {

template <typename Set>
bool isSet(const AppLocalizations& l10n) {
  // True when l10n's dynamic type is Set or derives from it.
  return dynamic_cast<const Set*>(&l10n) != nullptr;
}

TEST(AppLocalizationsTest, LookupGivesTheSetOfEachShippedLanguage) {
  EXPECT_TRUE(isSet<AppLocalizationsEn>(lookupAppLocalizations("en")));
  EXPECT_TRUE(isSet<AppLocalizationsEs>(lookupAppLocalizations("es")));
  EXPECT_TRUE(isSet<AppLocalizationsUk>(lookupAppLocalizations("uk")));
  for (const Locale& locale : supportedLocales()) {
    SCOPED_TRACE(locale.languageCode());
    const AppLocalizations& l10n = lookupAppLocalizations(locale);
    EXPECT_EQ(l10n.languageCode(), locale.languageCode());
    // Looking up by Locale or by its code gives the same object, not an equal copy.
    EXPECT_EQ(&lookupAppLocalizations(locale.languageCode()), &l10n);
  }
}

TEST(AppLocalizationsTest, LookupOfAnyOtherCodeFailsWithTheLocaleQuoted) {
  // Lookup compares the language code exactly; mapping aliases and regional forms is the job of
  // localeFromLanguageCode.
  for (const char* code : {"fr", "ua", "EN", "uk-UA", " es", ""}) {
    SCOPED_TRACE(code);
    // The code is quoted exactly as given, so "" yields empty quotes.
    const std::string expected =
        std::string("AppLocalizations.delegate failed to load unsupported locale \"") + code + "\"";
    try {
      lookupAppLocalizations(code);
      ADD_FAILURE() << "no error for the code";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), expected);
      // The error is caught as std::invalid_argument and must also be an UnsupportedLocaleError.
      EXPECT_NE(dynamic_cast<const UnsupportedLocaleError*>(&error), nullptr);
    }
    EXPECT_THROW(lookupAppLocalizations(Locale(code)), UnsupportedLocaleError);
  }
}

TEST(AppLocalizationsTest, DelegateSupportsExactlyTheShippedCodes) {
  const AppLocalizationsDelegate& delegate = AppLocalizations::delegate;
  for (const char* code : {"en", "es", "uk"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(delegate.isSupported(Locale(code)));
    EXPECT_EQ(&delegate.load(Locale(code)), &lookupAppLocalizations(code));
  }
  // Support is an exact match on lowercase codes: "UK", regional forms and the alias "ua" are
  // refused, and loading them throws.
  for (const char* code : {"fr", "ua", "UK", "es-MX", ""}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(delegate.isSupported(Locale(code)));
    EXPECT_THROW(delegate.load(Locale(code)), UnsupportedLocaleError);
  }
  // Reload is refused both for a fresh delegate and for the same one.
  EXPECT_FALSE(delegate.shouldReload(AppLocalizationsDelegate{}));
  EXPECT_FALSE(delegate.shouldReload(delegate));
}

TEST(AppLocalizationsTest, OfGivesTheCurrentLocalesSetWithEnglishAsFallback) {
  struct Case {
    Locale locale;
    std::string expected;
  };
  // Aliases and regional forms resolve through localeFromLanguageCode ("ua" becomes uk, "es-MX"
  // becomes es). Unknown or empty codes fall back to English instead of throwing as lookup does.
  const Case cases[] = {
      {Locale::english(), "en"},
      {Locale::spanish(), "es"},
      {Locale::ukrainian(), "uk"},
      {localeFromLanguageCode("ua"), "uk"},
      {localeFromLanguageCode("es-MX"), "es"},
      {Locale("fr"), "en"},
      {Locale(""), "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.languageCode());
    EXPECT_EQ(AppLocalizations::of(c.locale).languageCode(), c.expected);
  }
}

TEST(AppLocalizationsTest, NamedTextsInEveryLanguage) {
  struct Case {
    std::string languageCode;
    std::string logIn;
    std::string notificationTitle;
    std::string notificationBody;
  };
  const Case cases[] = {
      {"en", "Log In", "Today's Segments Are Ready",
       "Fresh cultural traditions, horoscopes, and historical milestones are live. Add them to "
       "your personal radio!"},
      {"es", "Iniciar sesión", "Los segmentos de hoy están listos",
       "Las tradiciones culturales, horóscopos y figuras del día ya están disponibles. "
       "¡Agrégalos a tu radio personal!"},
      {"uk", "Увійти", "Щоденні сегменти вже зібрані",
       "Свіжі традиції, гороскопи та видатні постаті дня вже готові. Додайте їх до свого "
       "персонального радіо!"},
  };
  // Each language's set returns its own wording for these three keys.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languageCode);
    const AppLocalizations& l10n = lookupAppLocalizations(c.languageCode);
    EXPECT_EQ(l10n.loginRequiredButton(), c.logIn);
    EXPECT_EQ(l10n.dailySegmentsNotificationTitle(), c.notificationTitle);
    EXPECT_EQ(l10n.dailySegmentsNotificationBody(), c.notificationBody);
  }
}

}  // namespace
}  // namespace vantrel
