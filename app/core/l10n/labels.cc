/*
 * Maps backend keys to localized display texts through constant tables that pair each key with an
 * AppLocalizations getter. A lookup searches its table linearly and calls the matched getter. On a
 * miss, each kind falls back in its own way: the raw key, title case, or the zodiac table.
 * Category, region and auth keys must match exactly, while segment and zodiac keys are trimmed and
 * lower-cased first. The tables are also exposed as spans, so callers can list the keys each
 * lookup knows.
 */
#include "app/core/l10n/labels.h"

#include <glib.h>

#include <algorithm>

#include "app/core/utils/text.h"

namespace vantrel {
namespace {

// Keys as the backend and the controllers write them; one row per key, pointing at its text.
constexpr LabelEntry kCategories[] = {
    {"World News", &AppLocalizations::categoryWorldNews},
    {"Society & Human Rights", &AppLocalizations::categorySocietyHumanRights},
    {"Lifestyle & Travel", &AppLocalizations::categoryLifestyleTravel},
    {"Crypto & Web3", &AppLocalizations::categoryCryptoWeb3},
    {"Art & Culture", &AppLocalizations::categoryArtCulture},
    {"Environment & Climate", &AppLocalizations::categoryEnvironmentClimate},
    {"Health & Wellness", &AppLocalizations::categoryHealthWellness},
    {"Entertainment & Cinema", &AppLocalizations::categoryEntertainmentCinema},
    {"Sports", &AppLocalizations::categorySports},
    {"Science & Space", &AppLocalizations::categoryScienceSpace},
    {"Business & Economy", &AppLocalizations::categoryBusinessEconomy},
    {"Technology & AI", &AppLocalizations::categoryTechnologyAi},
    {"Good News", &AppLocalizations::categoryGoodNews},
    {"Inspiring People", &AppLocalizations::categoryInspiringPeople},
    {"Trending Now", &AppLocalizations::categoryTrendingNow},
    {"Future & Innovation", &AppLocalizations::categoryFutureInnovation},
    {"HOT", &AppLocalizations::categoryHot},
};

// Region names compare exactly, so spelling and letter case must match what the backend sends.
constexpr LabelEntry kRegions[] = {
    {"North America", &AppLocalizations::regionNorthAmerica},
    {"Latin America", &AppLocalizations::regionLatinAmerica},
    {"Europe", &AppLocalizations::regionEurope},
    {"Asia", &AppLocalizations::regionAsia},
    {"Africa", &AppLocalizations::regionAfrica},
    {"Middle East", &AppLocalizations::regionMiddleEast},
    {"Oceania", &AppLocalizations::regionOceania},
};

// Keys must stay lower case: lookups lower-case the incoming key, so an entry with a capital
// letter here could never match.
constexpr LabelEntry kSegmentCategories[] = {
    {"horoscope", &AppLocalizations::segmentCategoryHoroscope},
    {"spiritual", &AppLocalizations::segmentCategorySpiritual},
    {"births", &AppLocalizations::segmentCategoryBirths},
    {"events", &AppLocalizations::segmentCategoryEvents},
    {"holidays", &AppLocalizations::segmentCategoryHolidays},
};

// Also lower case, for the same reason; a subcategory not listed here is tried against
// kZodiacSigns.
constexpr LabelEntry kSegmentSubcategories[] = {
    {"science", &AppLocalizations::segmentSubcategoryScience},
    {"arts", &AppLocalizations::segmentSubcategoryArts},
    {"history", &AppLocalizations::segmentSubcategoryHistory},
};

// Lower-case keys; zodiacLabel searches here, and through it segmentSubcategoryLabel does too.
constexpr LabelEntry kZodiacSigns[] = {
    {"aries", &AppLocalizations::zodiacAries},
    {"taurus", &AppLocalizations::zodiacTaurus},
    {"gemini", &AppLocalizations::zodiacGemini},
    {"cancer", &AppLocalizations::zodiacCancer},
    {"leo", &AppLocalizations::zodiacLeo},
    {"virgo", &AppLocalizations::zodiacVirgo},
    {"libra", &AppLocalizations::zodiacLibra},
    {"scorpio", &AppLocalizations::zodiacScorpio},
    {"sagittarius", &AppLocalizations::zodiacSagittarius},
    {"capricorn", &AppLocalizations::zodiacCapricorn},
    {"aquarius", &AppLocalizations::zodiacAquarius},
    {"pisces", &AppLocalizations::zodiacPisces},
};

// Keys are the camelCase codes themselves and match exactly, with no lower-casing, unlike the
// segment tables.
constexpr LabelEntry kAuthMessages[] = {
    {"authErrorInvalidCredentials", &AppLocalizations::authErrorInvalidCredentials},
    {"authErrorEmailNotConfirmed", &AppLocalizations::authErrorEmailNotConfirmed},
    {"authErrorEmailInUse", &AppLocalizations::authErrorEmailInUse},
    {"authErrorWeakPassword", &AppLocalizations::authErrorWeakPassword},
    {"authErrorRateLimit", &AppLocalizations::authErrorRateLimit},
    {"authErrorSignupsDisabled", &AppLocalizations::authErrorSignupsDisabled},
    {"authErrorNetwork", &AppLocalizations::authErrorNetwork},
    {"authErrorFillAll", &AppLocalizations::authErrorFillAll},
    {"confirmationEmailSent", &AppLocalizations::confirmationEmailSent},
    {"passwordResetSent", &AppLocalizations::passwordResetSent},
    {"authErrorGeneric", &AppLocalizations::authErrorGeneric},
};

// Linear search that returns the first matching row, so with duplicate keys the earlier row wins.
// Null means not found, and each caller turns that into its own fallback.
const LabelEntry* findEntry(std::span<const LabelEntry> entries, std::string_view key) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [key](const LabelEntry& entry) { return entry.key == key; });
  return it == entries.end() ? nullptr : &*it;
}

// Calls the row's getter on l10n through the member-function pointer and copies its text into an
// owned string.
std::string textOf(const AppLocalizations& l10n, const LabelEntry& entry) {
  return std::string((l10n.*entry.text)());
}

// Segment keys are matched loosely (any letter case, surrounding blanks); category and region keys
// are not.
std::string looseKey(std::string_view key) {
  return text::toLower(text::trim(key));
}

}  // namespace

// "Sports" finds its row; "sports" does not and is returned unchanged.
std::string categoryLabel(const AppLocalizations& l10n, std::string_view key) {
  const LabelEntry* entry = findEntry(kCategories, key);
  return entry ? textOf(l10n, *entry) : std::string(key);
}

std::string regionLabel(const AppLocalizations& l10n, std::string_view name) {
  const LabelEntry* entry = findEntry(kRegions, name);
  return entry ? textOf(l10n, *entry) : std::string(name);
}

std::string segmentCategoryLabel(const AppLocalizations& l10n, std::string_view key) {
  const LabelEntry* entry = findEntry(kSegmentCategories, looseKey(key));
  // The fallback title-cases the key as given, and titleCase trims on its own: " daily_quote "
  // becomes "Daily Quote".
  return entry ? textOf(l10n, *entry) : titleCase(key);
}

std::string segmentSubcategoryLabel(const AppLocalizations& l10n, std::string_view key) {
  const LabelEntry* entry = findEntry(kSegmentSubcategories, looseKey(key));
  // On a miss the key goes on unchanged, zodiacLabel normalizes it again, and its title-case
  // fallback applies last. "Aries " gives the zodiac text; "world_history" gives "World History".
  return entry ? textOf(l10n, *entry) : zodiacLabel(l10n, key);
}

std::string zodiacLabel(const AppLocalizations& l10n, std::string_view id) {
  const LabelEntry* entry = findEntry(kZodiacSigns, looseKey(id));
  return entry ? textOf(l10n, *entry) : titleCase(id);
}

std::string authMessage(const AppLocalizations& l10n, std::string_view code) {
  // A blank code, either empty or only whitespace, gets the generic message before any lookup.
  if (text::isBlank(code)) return std::string(l10n.authErrorGeneric());
  const LabelEntry* entry = findEntry(kAuthMessages, code);
  return entry ? textOf(l10n, *entry) : std::string(code);
}

std::string titleCase(std::string_view input) {
  std::string spaced = text::trim(input);  // also valid UTF-8 from here on
  std::replace(spaced.begin(), spaced.end(), '_', ' ');

  // Words are the non-empty runs between blanks, so underscores at either end of a key leave no
  // stray blank behind.
  std::string out;
  const char* p = spaced.data();
  const char* end = p + spaced.size();
  // Example: " world_history_" is trimmed and becomes "world history ". The loop finds "world" and
  // "history" and writes "World History"; the trailing blank is skipped and yields no word.
  while (p < end) {
    while (p < end && g_unichar_isspace(g_utf8_get_char(p))) p = g_utf8_next_char(p);
    if (p == end) break;
    const char* word = p;
    while (p < end && !g_unichar_isspace(g_utf8_get_char(p))) p = g_utf8_next_char(p);
    // The inner loop has just passed at least one non-blank character, so the word is never empty.
    // rest points at its second character, so the first character, however many UTF-8 bytes it
    // takes, is upper-cased alone and the remainder lower-cased.
    const char* rest = g_utf8_next_char(word);
    if (!out.empty()) out += ' ';
    out += text::toUpper(std::string_view(word, rest - word));
    out += text::toLower(std::string_view(rest, p - rest));
  }
  return out;
}

// These spans view namespace-scope constant arrays, so they stay valid for the whole run of the
// program.
std::span<const LabelEntry> categoryLabelEntries() {
  return kCategories;
}
std::span<const LabelEntry> regionLabelEntries() {
  return kRegions;
}
std::span<const LabelEntry> segmentCategoryLabelEntries() {
  return kSegmentCategories;
}
std::span<const LabelEntry> segmentSubcategoryLabelEntries() {
  return kSegmentSubcategories;
}
std::span<const LabelEntry> zodiacLabelEntries() {
  return kZodiacSigns;
}
std::span<const LabelEntry> authMessageEntries() {
  return kAuthMessages;
}

}  // namespace vantrel
