// The pure playback helpers: queue mix modes, narration text and the voice catalogue.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/core/utils/article_narration.h"
#include "app/core/utils/queue_mixer.h"
#include "app/core/utils/supertonic_catalog.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Unlike seg(), this sets a category and leaves the segment unset.
FeedItemPtr story(std::string id) {
  auto i = std::make_shared<FeedItem>();
  i->id = std::move(id);
  i->category = "world";
  return i;
}

// The segment's id copies the item's id, so one string names both.
FeedItemPtr seg(std::string id) {
  auto i = std::make_shared<FeedItem>();
  i->id = std::move(id);
  DailySegment s;
  s.id = i->id;
  i->segment = s;
  return i;
}

// "S" for a story, "g" for a segment: "SSg" → story S1, story S2, segment G1.
std::vector<FeedItemPtr> listOf(const std::string& kinds) {
  std::vector<FeedItemPtr> out;
  int s = 0, g = 0;
  for (char k : kinds)
    out.push_back(k == 'S' ? story("S" + std::to_string(++s)) : seg("G" + std::to_string(++g)));
  return out;
}

std::vector<std::string> ids(const std::vector<FeedItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i->id);
  return out;
}

// Matching is exact: a different case, surrounding spaces, an empty name and an absent name all
// fall back to recommended.
TEST(QueueMixMode, ParsesExactNamesOnly) {
  const std::pair<std::optional<std::string_view>, QueueMixMode> cases[] = {
      {"recommended", QueueMixMode::recommended},
      {"random", QueueMixMode::random},
      {"asAdded", QueueMixMode::asAdded},
      {"asadded", QueueMixMode::recommended},
      {"Random", QueueMixMode::recommended},
      {" random", QueueMixMode::recommended},
      {"", QueueMixMode::recommended},
      {std::nullopt, QueueMixMode::recommended},
  };
  for (const auto& [name, mode] : cases) {
    EXPECT_EQ(QueueMixer::parse(name), mode) << (name ? *name : "<absent>");
  }
  // queueMixModeName and parse round-trip for all three modes.
  for (auto mode : {QueueMixMode::recommended, QueueMixMode::random, QueueMixMode::asAdded}) {
    EXPECT_EQ(QueueMixer::parse(queueMixModeName(mode)), mode);
  }
}

// Stories and segments each keep their own input order, and the output takes two stories, then one
// segment, until one kind runs out; the rest of the other kind is then appended. Trace for
// "SSSgggggg": S1 S2 G1, then S3 G2, then only segments remain, so G3 to G6 follow.
TEST(QueueMixer, SmartMixTakesTwoStoriesThenOneSegment) {
  struct Case {
    std::string kinds;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"SSSSSgg", {"S1", "S2", "G1", "S3", "S4", "G2", "S5"}},
      {"ggSSSSS",
       {"S1", "S2", "G1", "S3", "S4", "G2", "S5"}},  // the input order of kinds does not matter
      {"SSgggg", {"S1", "S2", "G1", "G2", "G3", "G4"}},
      {"gSgSgS", {"S1", "S2", "G1", "S3", "G2", "G3"}},
      {"Sg", {"S1", "G1"}},
      {"gS", {"S1", "G1"}},
      {"SSSS", {"S1", "S2", "S3", "S4"}},
      {"gggg", {"G1", "G2", "G3", "G4"}},
      {"SSSgggggg", {"S1", "S2", "G1", "S3", "G2", "G3", "G4", "G5", "G6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kinds);
    const auto input = listOf(c.kinds);
    const auto before = input;
    const auto out = QueueMixer::apply(input, QueueMixMode::recommended, 7);
    EXPECT_THAT(ids(out), ElementsAreArray(c.expected));
    EXPECT_EQ(input, before);  // same pointers in the same order
    // Nothing lost or duplicated: the same items, rearranged.
    EXPECT_EQ(std::multiset<FeedItemPtr>(out.begin(), out.end()),
              std::multiset<FeedItemPtr>(input.begin(), input.end()));
  }
}

// With zero or one item, every mode, random included, returns the input as it is; asAdded keeps a
// list of any length unchanged.
TEST(QueueMixer, FewerThanTwoItemsAndAsAddedKeepTheGivenOrder) {
  for (auto mode : {QueueMixMode::recommended, QueueMixMode::random, QueueMixMode::asAdded}) {
    SCOPED_TRACE(std::string(queueMixModeName(mode)));
    EXPECT_TRUE(QueueMixer::apply({}, mode, 1).empty());
    const auto one = listOf("g");
    EXPECT_EQ(QueueMixer::apply(one, mode, 1), one);
  }
  const auto mixed = listOf("ggSgSS");
  EXPECT_EQ(QueueMixer::apply(mixed, QueueMixMode::asAdded, 3), mixed);
}

// The seed alone fixes the permutation: the same seed repeats it, seeds 42 and 43 give different
// orders, and the input vector is left untouched.
TEST(QueueMixer, RandomIsAPermutationFixedBySeed) {
  std::vector<FeedItemPtr> items;
  for (int i = 0; i < 20; ++i) items.push_back(story("a" + std::to_string(i)));
  const auto before = items;
  const auto first = QueueMixer::apply(items, QueueMixMode::random, 42);
  EXPECT_EQ(QueueMixer::apply(items, QueueMixMode::random, 42), first);
  EXPECT_EQ(items, before);
  EXPECT_EQ(std::multiset<FeedItemPtr>(first.begin(), first.end()),
            std::multiset<FeedItemPtr>(items.begin(), items.end()));
  // 20! is about 2.4 × 10^18.
  EXPECT_NE(first, items);  // 20 items: staying in order by chance is 1 in 20!
  // The output is fixed for a given seed, so this result for 42 against 43 is the same on every
  // run.
  EXPECT_NE(QueueMixer::apply(items, QueueMixMode::random, 43), first);
  // Negative and large seeds are seeds like any other.
  EXPECT_EQ(QueueMixer::apply(items, QueueMixMode::random, -1),
            QueueMixer::apply(items, QueueMixMode::random, -1));
}

TEST(QueueMixer, RandomShuffleIsUniform) {
  // Every one of the 6 orders of three items, over many seeds, shows up about equally often.
  const auto items = listOf("SSS");
  std::map<std::vector<std::string>, int> counts;
  // With 60 000 runs, each order is expected 10 000 times. One count has a standard deviation of
  // √(60 000 · 1/6 · 5/6) ≈ 91, so the margin of 400 is about 4.4 of them.
  const int runs = 60000;
  for (int seed = 0; seed < runs; ++seed)
    ++counts[ids(QueueMixer::apply(items, QueueMixMode::random, seed))];
  // All six orders have to occur; a missing one would be an order the shuffle can never produce.
  ASSERT_EQ(counts.size(), 6u);
  for (const auto& [order, n] : counts) {
    EXPECT_NEAR(n, runs / 6, 400) << ::testing::PrintToString(
        order);  // about 4 standard deviations
  }
}

// Every run of white space becomes one ASCII space, including tabs, CR/LF, and the no-break, em
// and narrow no-break spaces. Both ends are trimmed, and input made only of white space gives "".
TEST(ArticleNarration, CollapsesWhiteSpaceAndTrims) {
  const std::pair<std::string, std::string> cases[] = {
      {"   First line.  \n\n  Second line.   ", "First line. Second line."},
      {"a\tb\r\nc", "a b c"},
      {"\u00a0Київ\u2003сьогодні\u202f ", "Київ сьогодні"},
      {"one", "one"},
      {"  \n ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(collapseWhitespace(in), out) << in;
}

// For "uk" the Ukrainian full text is used, collapsed. For "es" the Spanish full text is empty, so
// the English full text is used, not the Spanish summary.
TEST(ArticleNarration, UsesTheFullTextForTheLanguageElseTheDescription) {
  Article article;
  article.id = "a";
  article.summary = "English summary";
  article.fullArticle = "English  full\ntext";
  article.fullArticleUk = "  Повний\n\nтекст ";
  article.summaryEs = "Resumen";
  article.fullArticleEs = "";
  auto fromArticle = FeedItem::fromArticle(article, "en");
  EXPECT_EQ(buildArticleNarration(*fromArticle, "en"), "English full text");
  EXPECT_EQ(buildArticleNarration(*fromArticle, "uk"), "Повний текст");
  EXPECT_EQ(buildArticleNarration(*fromArticle, "es"), "English full text");  // empty Spanish text

  // With no full text the collapsed description is used, and full text made only of white space
  // counts as none; once plain has its own full text, that text is used even for "uk".
  FeedItem plain;
  plain.id = "p";
  plain.description = "  The   description ";
  EXPECT_EQ(buildArticleNarration(plain, "en"), "The description");
  plain.fullArticle = " \n\t ";
  EXPECT_EQ(buildArticleNarration(plain, "en"), "The description");
  plain.fullArticle = "Own full text";
  EXPECT_EQ(buildArticleNarration(plain, "uk"), "Own full text");
}

// Only the part before a hyphen counts, and it is lower-cased. "uk" and "es" are kept; every other
// code, including "pt", the empty code and "-es", becomes "en". An underscore is not a separator,
// so "uk_UA" also becomes "en".
TEST(SupertonicCatalog, NormalisesLanguages) {
  const std::pair<const char*, const char*> cases[] = {
      {"uk", "uk"},    {"UK", "uk"},    {"uk-UA", "uk"}, {"es", "es"},
      {"es-MX", "es"}, {"EN-gb", "en"}, {"pt", "en"},    {"pt-BR", "en"},
      {"", "en"},      {"ua", "en"},    {"-es", "en"},   {"uk_UA", "en"},
  };
  for (const auto& [code, lang] : cases)
    EXPECT_EQ(SupertonicCatalog::normalizeLanguage(code), lang) << code;
}

// Each language has M1 on speaker 0 at speed 1.0 and M3 on speaker 2 at speed 1.18, in that order.
TEST(SupertonicCatalog, HoldsExactlyTheCatalogueRows) {
  struct Row {
    const char* lang;
    const char* id;
    int speaker;
    const char* label;
    double speed;
    const char* greeting;
  };
  const Row rows[] = {
      {"uk", "M1", 0, "Оксана (Новинний, Рекомендовано)", 1.0,
       "Привіт, я Оксана, твій персональний голос новин у Vantrel."},
      {"uk", "M3", 2, "Тетяна (Дружній, М'який)", 1.18,
       "Привіт, я Тетяна, твій персональний голос новин у Vantrel."},
      {"es", "M1", 0, "Lucia (Noticiero, Recomendado)", 1.0,
       "Hola, soy Lucía, tu voz personal de noticias en Vantrel."},
      {"es", "M3", 2, "Elena (Amigable, Natural)", 1.18,
       "Hola, soy Elena, tu voz personal de noticias en Vantrel."},
      {"en", "M1", 0, "Sarah (News Anchor, Recommended)", 1.0,
       "Hello, I am Sarah, your personal Vantrel news voice."},
      {"en", "M3", 2, "Emma (Friendly, Natural)", 1.18,
       "Hello, I am Emma, your personal Vantrel news voice."},
  };
  for (const char* lang : {"uk", "es", "en"}) {
    const auto voices = SupertonicCatalog::voicesFor(lang);
    std::vector<const Row*> expected;
    for (const auto& r : rows) {
      if (std::string(r.lang) == lang) expected.push_back(&r);
    }
    // ASSERT ends this language's checks before the loop could index past the end of expected.
    ASSERT_EQ(voices.size(), expected.size()) << lang;
    for (size_t i = 0; i < voices.size(); ++i) {
      SCOPED_TRACE(std::string(lang) + " " + expected[i]->id);
      EXPECT_EQ(voices[i].id, expected[i]->id);
      EXPECT_EQ(voices[i].speakerIndex, expected[i]->speaker);
      EXPECT_EQ(voices[i].label, expected[i]->label);
      EXPECT_DOUBLE_EQ(voices[i].speed, expected[i]->speed);
      EXPECT_EQ(voices[i].greeting, expected[i]->greeting);
    }
  }
  // Every other language gets the English rows.
  EXPECT_EQ(SupertonicCatalog::voicesFor("de").data(), SupertonicCatalog::voicesFor("en").data());
}

// Stored ids match the catalogue without regard to case and come back in the catalogue's spelling.
// Unknown, empty, absent and space-padded ids give "M1", and "pt" resolves against the English
// rows, which include "M3".
TEST(SupertonicCatalog, ResolvesTheStoredVoice) {
  struct Case {
    const char* code;
    std::optional<std::string> stored;
    const char* expected;
  };
  const Case cases[] = {
      {"es", "m3", "M3"},         {"es", "M3", "M3"}, {"es", "Z9", "M1"}, {"es", "", "M1"},
      {"es", std::nullopt, "M1"}, {"uk", "m1", "M1"}, {"pt", "M3", "M3"}, {"en", " M3", "M1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SupertonicCatalog::resolveSpeaker(c.code, c.stored), c.expected)
        << c.code << " " << c.stored.value_or("<absent>");
  }
}

// The empty-feed message is pinned word for word in each of the three languages.
TEST(FeedRadioTexts, NoNarratedStoriesInEveryLanguage) {
  EXPECT_EQ(lookupAppLocalizations("en").noNarratedStories(),
            "No narrated stories are available in your feed right now.");
  EXPECT_EQ(lookupAppLocalizations("es").noNarratedStories(),
            "No hay historias narradas disponibles en tu feed ahora mismo.");
  EXPECT_EQ(lookupAppLocalizations("uk").noNarratedStories(),
            "Зараз у стрічці немає озвучених історій.");
}

}  // namespace
}  // namespace vantrel
