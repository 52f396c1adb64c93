#pragma once
// Display texts for the keys the backend and the controllers use: article categories, regions,
// daily segment categories and subcategories, zodiac signs and sign-in message codes. Each takes
// the text set of the current language.

#include <span>
#include <string>
#include <string_view>

#include "app/l10n/app_localizations.h"

namespace vantrel {

// Exact, case-sensitive key; an unknown key is shown as it came.
std::string categoryLabel(const AppLocalizations& l10n, std::string_view key);
// Exact region name; an unknown name is shown as it came.
std::string regionLabel(const AppLocalizations& l10n, std::string_view name);
// Matched trimmed and lower-cased; an unknown key is shown in title case.
std::string segmentCategoryLabel(const AppLocalizations& l10n, std::string_view key);
// Matched trimmed and lower-cased against the notable-births subcategories; anything else is
// taken to be a zodiac sign (horoscope segments carry the sign as their subcategory).
std::string segmentSubcategoryLabel(const AppLocalizations& l10n, std::string_view key);
// Matched trimmed and lower-cased; an unknown id is shown in title case.
std::string zodiacLabel(const AppLocalizations& l10n, std::string_view id);

// A sign-in message code as a text. The controller passes on backend errors it could not classify
// as they are, so a non-blank text that is not a code is shown unchanged; a blank one gets the
// generic message.
std::string authMessage(const AppLocalizations& l10n, std::string_view code);

// "world_history" → "World History": trimmed, underscores as blanks, each word with its first
// character upper-cased and the rest lower-cased, words joined by single blanks. Unicode-aware.
std::string titleCase(std::string_view text);

// The keys each operation above knows, each with the text that shows it.
struct LabelEntry {
  std::string_view key;
  AppLocalizations::Text (AppLocalizations::*text)() const;
};
std::span<const LabelEntry> categoryLabelEntries();
std::span<const LabelEntry> regionLabelEntries();
std::span<const LabelEntry> segmentCategoryLabelEntries();
std::span<const LabelEntry> segmentSubcategoryLabelEntries();
std::span<const LabelEntry> zodiacLabelEntries();
std::span<const LabelEntry> authMessageEntries();

}  // namespace vantrel
