/*
 * Tests the helpers that turn stored keys into display text through an AppLocalizations set, and
 * the titleCase fallback they share. The en, es and uk helpers fetch the three localization sets
 * by language code. Table-driven cases call each label function through a LabelFn pointer on known
 * keys, unknown keys and blank auth texts, and SCOPED_TRACE names the operation, key and language
 * so a failure points at one row. The last test walks every entry of every label table in each
 * supported locale, checking key order, the entry's own text, uniqueness, script and untranslated
 * Spanish copies.
 */
#include "app/core/l10n/labels.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"

namespace vantrel {
namespace {

using LabelFn = std::string (*)(const AppLocalizations&, std::string_view);

// Each helper returns a reference to the set for one code; the Case structs below keep these
// references for the whole test, which relies on the returned sets living at least that long.
const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}
const AppLocalizations& es() {
  return lookupAppLocalizations("es");
}
const AppLocalizations& uk() {
  return lookupAppLocalizations("uk");
}

// Steps through s one UTF-8 character at a time and returns true as soon as a code point's Unicode
// script is Cyrillic, e.g. true at the first letter of "Лев" and false for "Leo"; an empty view
// skips the loop and gives false.
bool hasCyrillic(std::string_view s) {
  for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p)) {
    if (g_unichar_get_script(g_utf8_get_char(p)) == G_UNICODE_SCRIPT_CYRILLIC) return true;
  }
  return false;
}

// The cases show that underscores and runs of whitespace split words, empty pieces are dropped,
// and each word gets one uppercase first letter with the rest lowercased, non-ASCII letters
// included: "  hello   WORLD  " becomes "Hello World", and "___" becomes "".
TEST(TitleCaseTest, Cases) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"world_history", "World History"},
      {"full_moon", "Full Moon"},
      {"leo", "Leo"},
      {"x", "X"},
      {"ЛЕВ", "Лев"},
      {"ÁRIES", "Áries"},
      {"éCLIPSE solar", "Éclipse Solar"},
      {"нОВИЙ_місяць", "Новий Місяць"},
      {"  hello   WORLD  ", "Hello World"},
      {"a\t\n b", "A B"},
      {"new__moon", "New Moon"},
      {"_leo_", "Leo"},  // no stray blanks from underscores at the ends
      {"mcDONALD", "Mcdonald"},
      {"", ""},
      {"   ", ""},
      {"___", ""},
  };
  for (const auto& c : cases) {
    // The input is quoted so blank and whitespace-only cases stay visible in the failure output.
    SCOPED_TRACE("\"" + c.input + "\"");
    EXPECT_EQ(titleCase(c.input), c.expected);
  }
}

// One known key per table and language, through the operation screens call.
TEST(LabelsTest, KnownKeys) {
  struct Case {
    const char* operation;
    LabelFn label;
    // A reference member makes Case non-assignable; the vector below is only built from the
    // initializer list and then read, which needs copy construction alone.
    const AppLocalizations& l10n;
    std::string key;
    std::string expected;
  };
  // Category and region keys must match exactly, while segment and zodiac keys still match with
  // extra spaces or another case (" Births ", "ARTS", " SCORPIO "); "HOT" keeps its English text
  // in Spanish but not in Ukrainian.
  const std::vector<Case> cases = {
      {"category", categoryLabel, en(), "World News", "World News"},
      {"category", categoryLabel, es(), "Technology & AI", "Tecnología e IA"},
      {"category", categoryLabel, es(), "HOT", "HOT"},
      {"category", categoryLabel, uk(), "Health & Wellness", "Здоров'я та добробут"},
      {"category", categoryLabel, uk(), "HOT", "ГАРЯЧЕ"},
      {"region", regionLabel, en(), "Middle East", "Middle East"},
      {"region", regionLabel, es(), "Africa", "África"},
      {"region", regionLabel, uk(), "Europe", "Європа"},
      {"segment category", segmentCategoryLabel, en(), "horoscope", "Daily Horoscope"},
      {"segment category", segmentCategoryLabel, en(), "HOLIDAYS", "Holidays & Traditions"},
      {"segment category", segmentCategoryLabel, es(), " Births ", "Figuras notables del día"},
      {"segment category", segmentCategoryLabel, uk(), "  Horoscope  ", "Гороскоп дня"},
      {"segment subcategory", segmentSubcategoryLabel, en(), "science", "Science"},
      {"segment subcategory", segmentSubcategoryLabel, es(), "ARTS", "Artes"},
      {"segment subcategory", segmentSubcategoryLabel, uk(), " history", "Історія"},
      {"segment subcategory", segmentSubcategoryLabel, uk(), "Leo", "Лев"},
      {"segment subcategory", segmentSubcategoryLabel, es(), " Gemini ", "Géminis"},
      {"zodiac", zodiacLabel, en(), "pisces", "Pisces"},
      {"zodiac", zodiacLabel, es(), "Capricorn", "Capricornio"},
      {"zodiac", zodiacLabel, uk(), " SCORPIO ", "Скорпіон"},
      {"auth", authMessage, en(), "authErrorInvalidCredentials", "Invalid email or password."},
      {"auth", authMessage, es(), "passwordResetSent",
       "Enlace de restablecimiento enviado. Revisa tu correo."},
      {"auth", authMessage, uk(), "authErrorNetwork",
       "Немає з'єднання з інтернетом. Перевірте мережу."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " \"" + c.key + "\" in " +
                 std::string(c.l10n.languageCode()));
    // The label is called through the function pointer, so every operation listed must have the
    // LabelFn signature.
    EXPECT_EQ(c.label(c.l10n, c.key), c.expected);
  }
}

// Keys no table knows: category and region labels show them as they came, the segment labels in
// title case. The fallback is the same in every language.
TEST(LabelsTest, UnknownKeys) {
  struct Case {
    const char* operation;
    LabelFn label;
    std::string key;
    std::string expected;
  };
  // "sports" misses the "Sports" key and " World News " keeps its spaces, so category lookup
  // neither trims nor folds case; "science" through zodiacLabel gives "Science" by title case, not
  // from the subcategory table.
  const std::vector<Case> cases = {
      {"category", categoryLabel, "sports", "sports"},  // exact and case-sensitive
      {"category", categoryLabel, " World News ", " World News "},
      {"category", categoryLabel, "world_news", "world_news"},
      {"category", categoryLabel, "", ""},
      {"region", regionLabel, "europe", "europe"},
      {"region", regionLabel, "Antarctica", "Antarctica"},
      {"region", regionLabel, " Asia", " Asia"},
      {"segment category", segmentCategoryLabel, "world_history", "World History"},
      {"segment category", segmentCategoryLabel, "  culture_NOTES ", "Culture Notes"},
      {"segment category", segmentCategoryLabel, "", ""},
      {"segment subcategory", segmentSubcategoryLabel, "full_moon", "Full Moon"},
      {"segment subcategory", segmentSubcategoryLabel, "world_history", "World History"},
      {"zodiac", zodiacLabel, "ophiuchus", "Ophiuchus"},
      {"zodiac", zodiacLabel, "new_MOON", "New Moon"},
      {"zodiac", zodiacLabel, "science", "Science"},  // a subcategory, not a sign: title case
  };
  // Every case runs under each of the three sets, so a fallback that differs by language fails
  // here.
  for (const AppLocalizations* l10n : {&en(), &es(), &uk()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.operation) + " \"" + c.key + "\" in " +
                   std::string(l10n->languageCode()));
      EXPECT_EQ(c.label(*l10n, c.key), c.expected);
    }
  }
}

// Texts that are not exact keys come back unchanged, even a key name in another case or with a
// leading space; a text that is blank after trimming, no-break space included, gives the generic
// message, just like the authErrorGeneric key.
TEST(AuthMessageTest, PassesUnknownTextsThroughAndBlankIsGeneric) {
  struct Case {
    const AppLocalizations& l10n;
    std::string generic;
  };
  const Case languages[] = {
      {en(), "Something went wrong. Please try again."},
      {es(), "Algo salió mal. Inténtalo de nuevo."},
      {uk(), "Щось пішло не так. Спробуйте ще раз."},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(std::string(language.l10n.languageCode()));
    // Backend texts the controller could not classify, shown as they are.
    for (const char* text : {"Sign-in timed out. Please try again.", "  Server said no  ",
                             "AUTHERRORNETWORK", " authErrorNetwork"}) {
      EXPECT_EQ(authMessage(language.l10n, text), text);
    }
    for (const char* blank : {"", " ", "\t\n", "\u00a0"}) {
      EXPECT_EQ(authMessage(language.l10n, blank), language.generic);
    }
    EXPECT_EQ(authMessage(language.l10n, "authErrorGeneric"), language.generic);
  }
}

// Every key of every table, in every language: the table holds exactly the keys the app knows, and
// each has a text of its own in the set's language.
TEST(LabelsTest, EveryKeyHasATextInEveryLanguage) {
  struct Table {
    const char* name;
    // Each LabelEntry holds a key and a pointer to an AppLocalizations member function that yields
    // its text, called below as l10n.*entry.text.
    std::span<const LabelEntry> entries;
    LabelFn label;
    // The keys the table must hold, in table order.
    std::vector<std::string> keys;
  };
  const std::vector<Table> tables = {
      {"categories",
       categoryLabelEntries(),
       categoryLabel,
       {"World News", "Society & Human Rights", "Lifestyle & Travel", "Crypto & Web3",
        "Art & Culture", "Environment & Climate", "Health & Wellness", "Entertainment & Cinema",
        "Sports", "Science & Space", "Business & Economy", "Technology & AI", "Good News",
        "Inspiring People", "Trending Now", "Future & Innovation", "HOT"}},
      {"regions",
       regionLabelEntries(),
       regionLabel,
       {"North America", "Latin America", "Europe", "Asia", "Africa", "Middle East", "Oceania"}},
      {"segment categories",
       segmentCategoryLabelEntries(),
       segmentCategoryLabel,
       {"horoscope", "spiritual", "births", "events", "holidays"}},
      {"segment subcategories",
       segmentSubcategoryLabelEntries(),
       segmentSubcategoryLabel,
       {"science", "arts", "history"}},
      {"zodiac signs",
       zodiacLabelEntries(),
       zodiacLabel,
       {"aries", "taurus", "gemini", "cancer", "leo", "virgo", "libra", "scorpio", "sagittarius",
        "capricorn", "aquarius", "pisces"}},
      {"auth messages",
       authMessageEntries(),
       authMessage,
       {"authErrorInvalidCredentials", "authErrorEmailNotConfirmed", "authErrorEmailInUse",
        "authErrorWeakPassword", "authErrorRateLimit", "authErrorSignupsDisabled",
        "authErrorNetwork", "authErrorFillAll", "confirmationEmailSent", "passwordResetSent",
        "authErrorGeneric"}},
  };
  // Words Spanish writes as English does; any other Spanish text equal to the English one is an
  // untranslated copy.
  const std::set<std::string> sameInSpanish = {"HOT", "Asia", "Aries", "Leo", "Virgo", "Libra"};

  for (const auto& table : tables) {
    SCOPED_TRACE(table.name);
    std::vector<std::string> keys;
    for (const auto& entry : table.entries) keys.emplace_back(entry.key);
    // The whole vector is compared, so a key added to a table must also be added here in the same
    // position.
    EXPECT_EQ(keys, table.keys);

    for (const Locale& locale : supportedLocales()) {
      const AppLocalizations& l10n = lookupAppLocalizations(locale);
      // Texts already produced in this table and locale; a failed insert means two keys share one
      // text.
      std::set<std::string> seen;
      for (const auto& entry : table.entries) {
        const std::string key(entry.key);
        SCOPED_TRACE(key + " in " + locale.languageCode());
        const std::string text = table.label(l10n, key);
        // The label function must return exactly the entry's own text, so it has to take its text
        // from this table and no other mapping.
        EXPECT_EQ(text, (l10n.*entry.text)());
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(seen.insert(text).second) << "shared by two keys: " << text;
        // Ukrainian texts must contain Cyrillic and the other languages none, which catches a text
        // left in the wrong language.
        EXPECT_EQ(hasCyrillic(text), locale.languageCode() == "uk") << text;
        if (locale.languageCode() == "es") {
          const std::string english = table.label(en(), key);
          // A Spanish text may equal the English one only when that English word is listed above:
          // "Leo" passes as "Leo", while "Africa" must differ, as "África" does.
          EXPECT_EQ(text == english, sameInSpanish.count(english) == 1) << text;
        }
      }
    }
  }
  // Category keys and region names are English already.
  for (const auto& entry : categoryLabelEntries()) {
    // Category keys and region names are their own English labels, so the English texts must equal
    // the keys.
    EXPECT_EQ(categoryLabel(en(), entry.key), entry.key);
  }
  for (const auto& entry : regionLabelEntries()) {
    EXPECT_EQ(regionLabel(en(), entry.key), entry.key);
  }
}

}  // namespace
}  // namespace vantrel
