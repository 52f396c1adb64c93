/*
 * Maps language codes to the three built-in text sets and offers that mapping two ways:
 * lookupAppLocalizations and the delegate's load throw UnsupportedLocaleError for an unknown code,
 * while AppLocalizations::of returns English instead. Every path goes through findSet, so a new
 * language needs its include, its constant and one line there.
 */
#include "app/l10n/app_localizations.h"

#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_es.h"
#include "app/l10n/app_localizations_uk.h"

namespace vantrel {
namespace {

// One constant object per language. Building them is also what makes the compiler refuse a set
// that misses a text: an abstract class cannot be instantiated.
constinit const AppLocalizationsEn kEnglish;
constinit const AppLocalizationsEs kSpanish;
constinit const AppLocalizationsUk kUkrainian;

// Compares the whole code exactly and case-sensitively, so "EN" or "en-US" return null just like
// an unknown language.
const AppLocalizations* findSet(std::string_view languageCode) {
  if (languageCode == "en") return &kEnglish;
  if (languageCode == "es") return &kSpanish;
  if (languageCode == "uk") return &kUkrainian;
  return nullptr;
}

}  // namespace

UnsupportedLocaleError::UnsupportedLocaleError(const Locale& locale)
    : std::invalid_argument("AppLocalizations.delegate failed to load unsupported locale \"" +
                            locale.languageCode() + "\"") {}

bool AppLocalizationsDelegate::isSupported(const Locale& locale) const {
  return findSet(locale.languageCode()) != nullptr;
}

const AppLocalizations& AppLocalizationsDelegate::load(const Locale& locale) const {
  return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate&) const {
  return false;
}

const AppLocalizations& lookupAppLocalizations(const Locale& locale) {
  const AppLocalizations* set = findSet(locale.languageCode());
  if (!set) throw UnsupportedLocaleError(locale);
  return *set;
}

const AppLocalizations& lookupAppLocalizations(std::string_view languageCode) {
  // Wraps the code in a Locale so both overloads share one failure path and one error message.
  return lookupAppLocalizations(Locale(std::string(languageCode)));
}

constinit const AppLocalizationsDelegate AppLocalizations::delegate;

std::span<const Locale> AppLocalizations::supportedLocales() {
  return vantrel::supportedLocales();
}

// Unlike lookupAppLocalizations this never throws; an unknown code such as "fr" gets kEnglish.
const AppLocalizations& AppLocalizations::of(const Locale& locale) {
  const AppLocalizations* set = findSet(locale.languageCode());
  return set ? *set : kEnglish;
}

}  // namespace vantrel
