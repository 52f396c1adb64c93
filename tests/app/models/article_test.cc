/*
 * Tests Article::fromMap, which reads a backend row into an Article, and the accessors built on
 * it. Reading is lenient column by column: list columns, trimmed optional texts, whole-number read
 * times and decimal scores each follow their own rule. A wrongly typed text column, unparsable
 * score text, or a row that is not an object throws RecordFormatError naming the column. The
 * accessor tests cover language fallbacks for text and narration, source lists and copyWith.
 */
#include "app/data/models/article.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/models/record_format_error.h"
#include "tests/app/models/model_test_support.h"

namespace vantrel {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

Article read(const json& row) {
  return Article::fromMap(row);
}

struct ListCase {
  const char* name;
  json value;
  Texts expected;
};

// Tracing "brackets": the text is bracketed, so quotes are removed and the trailing empty piece is
// dropped, which leaves Sports and World News. "half bracket" has no closing bracket, so it falls
// to the plain comma rule and keeps "[Sports".
TEST(ArticleRead, ListColumnsFollowTheListRule) {
  const ListCase cases[] = {
      // 1. absent (or null)
      {"null", nullptr, {}},
      // 2. a JSON list: every element as text, nothing dropped
      {"list", json::array({"Sports", 7, "", " padded "}), {"Sports", "7", "", " padded "}},
      // 3. neither list nor text
      {"number", 7, {"7"}},
      {"real", 7.5, {"7.5"}},
      {"boolean", true, {"true"}},
      // 4. blank text
      {"blank text", "   ", {}},
      // 5. PostgreSQL array text and bracketed text: quotes removed, empties dropped
      {"braces", "{Sports,\"Technology & AI\"}", {"Sports", "Technology & AI"}},
      {"brackets", "['Sports', \"World News\", ]", {"Sports", "World News"}},
      {"empty braces", "{}", {}},
      {"padded brackets", "  [Asia]  ", {"Asia"}},
      {"quoted empties", "{\"\",''}", {}},
      // 6. plain comma-separated text: pieces trimmed, quotes kept
      {"commas", "Sports, World News", {"Sports", "World News"}},
      {"commas with empties", ",Sports,, ,", {"Sports"}},
      {"quotes kept", "\"Sports\", Asia", {"\"Sports\"", "Asia"}},
      {"half bracket", "[Sports, Asia", {"[Sports", "Asia"}},
      {"single", "original", {"original"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same rule applies to all three columns.
    Article a = read({{"categories", c.value}, {"regions", c.value}, {"tags", c.value}});
    EXPECT_EQ(a.categories, c.expected);
    EXPECT_EQ(a.regions, c.expected);
    EXPECT_EQ(a.tags, c.expected);
  }
  // A missing column reads as an empty list, the same as null.
  EXPECT_EQ(read(json::object()).categories, Texts{});
}

TEST(ArticleRead, SourceColumnsAreTrimmedTextOrAbsent) {
  // Empty or whitespace-only text is absent; other scalars become text, so 42 gives "42" and false
  // gives "false".
  const std::pair<json, std::optional<std::string>> cases[] = {
      {nullptr, std::nullopt},   {"", std::nullopt}, {" \t ", std::nullopt},
      {"  Reuters ", "Reuters"}, {42, "42"},         {false, "false"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    Article a = read({{"source_name", value},
                      {"source_url", value},
                      {"source_name_2", value},
                      {"source_url_2", value},
                      {"source_name_3", value},
                      {"source_url_3", value},
                      {"audio_url_uk", value},
                      {"audio_url_es", value}});
    // Pointers to the eight fields let one expectation cover each of them.
    for (const auto* field : {&a.sourceName, &a.sourceUrl, &a.sourceName2, &a.sourceUrl2,
                              &a.sourceName3, &a.sourceUrl3, &a.audioUrlUk, &a.audioUrlEs}) {
      EXPECT_EQ(*field, expected);
    }
  }
}

TEST(ArticleRead, EnglishNarrationFallsBackToTheOlderAudioColumn) {
  // The newer column wins when it holds non-blank text; blank or null falls back to audio_url, and
  // when both are empty there is nothing.
  const struct {
    json row;
    std::optional<std::string> en;
  } cases[] = {
      {{{"audio_url", " https://a/old.mp3 "}}, "https://a/old.mp3"},
      {{{"audio_url_en", "https://a/en.mp3"}, {"audio_url", "https://a/old.mp3"}},
       "https://a/en.mp3"},
      {{{"audio_url_en", "  "}, {"audio_url", "https://a/old.mp3"}}, "https://a/old.mp3"},
      {{{"audio_url_en", nullptr}, {"audio_url", "https://a/old.mp3"}}, "https://a/old.mp3"},
      {{{"audio_url_en", ""}, {"audio_url", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.dump());
    EXPECT_EQ(read(c.row).audioUrlEn, c.en);
  }
  // English narration from "audio_url" does not make Spanish narration.
  Article a = read({{"audio_url", "https://a/old.mp3"}});
  EXPECT_EQ(a.localizedAudioUrl("en"), "https://a/old.mp3");
  EXPECT_EQ(a.localizedAudioUrl("es"), std::nullopt);
  EXPECT_FALSE(a.hasAudioFor("es"));
}

TEST(ArticleRead, ScalarColumns) {
  // The zone is fixed at UTC for the date parsing below.
  testing::ScopedTimeZone zone("UTC0");
  Article a = read({{"id", 981},
                    {"read_time_minutes", 4.9},
                    {"is_hot", true},
                    {"is_generating_audio", "true"},
                    {"published_at", "2025-03-07T08:00:00Z"},
                    {"created_at", "2025-03-07 09:00:00+00"},
                    {"saved_at", "not a date"},
                    {"importance_score", " 7.5 "}});
  EXPECT_EQ(a.id, "981");
  // 4.9 is cut toward zero, not rounded.
  EXPECT_EQ(a.readTimeMinutes, 4);
  EXPECT_TRUE(a.isHot);
  EXPECT_FALSE(a.isGeneratingAudio);  // only the boolean true counts
  EXPECT_EQ(a.publishedAt, testing::at("2025-03-07T08:00:00Z"));
  // The space-separated form with a +00 offset reads as the same instant as the ISO form.
  EXPECT_EQ(a.createdAt, testing::at("2025-03-07T09:00:00Z"));
  // An unparsable date reads as absent rather than failing the row.
  EXPECT_EQ(a.savedAt, std::nullopt);
  // The score text is trimmed and then parsed.
  EXPECT_EQ(a.importanceScore, 7.5);

  Article empty = read(json::object());
  // An empty row equals a default-constructed Article.
  EXPECT_EQ(empty, Article{});
}

TEST(ArticleRead, UnknownColumnsBetweenKnownOnesAreIgnored) {
  // Keys that sort before, between and after the known columns (the backend adds columns).
  Article a = read({{"a", 1},
                    {"audio_url_fr", "https://a/fr.mp3"},
                    {"audio_url_uk", "https://a/uk.mp3"},
                    {"id", "x1"},
                    {"id_old", "x0"},
                    {"is_hot", true},
                    {"source_name_2", "AP"},
                    {"source_name_20", "?"},
                    {"summary_fr", 5},
                    {"tags", "original"},
                    {"title_fr", 5},
                    {"title_uk", "Заголовок"},
                    {"zz", nullptr}});
  EXPECT_EQ(a.id, "x1");
  EXPECT_EQ(a.audioUrlUk, "https://a/uk.mp3");
  // title_fr and summary_fr hold numbers, which would throw on a known text column, so unknown
  // keys are skipped without type checks; audio_url_fr does not fill audioUrlEn.
  EXPECT_EQ(a.audioUrlEn, std::nullopt);
  EXPECT_TRUE(a.isHot);
  EXPECT_EQ(a.sourceName2, "AP");
  EXPECT_EQ(a.tags, Texts{"original"});
  EXPECT_EQ(a.titleUk, "Заголовок");
  EXPECT_EQ(a.title, "");
}

TEST(ArticleRead, ReadTimeIsAWholeNumberOrAbsent) {
  // Numbers are cut toward zero (12.99 gives 12, -2.5 gives -2), while text, booleans and arrays
  // are absent.
  const std::pair<json, std::optional<int>> cases[] = {
      {12, 12},
      {-3, -3},
      {12.99, 12},
      {-2.5, -2},
      {"12", std::nullopt},
      {true, std::nullopt},
      {json::array({1}), std::nullopt},
      // Out of range for the field: treated as missing rather than converted.
      {1e300, std::nullopt},
      {int64_t{1} << 40, std::nullopt},
      {uint64_t{1} << 63, std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(read({{"read_time_minutes", value}}).readTimeMinutes, expected);
  }
}

TEST(ArticleRead, ImportanceScore) {
  // Numbers are used as they are, and text is trimmed and parsed with sign and exponent allowed.
  // Non-text non-numbers are absent, but unparsable text throws, as a later test shows.
  const std::pair<json, std::optional<double>> cases[] = {
      {0.75, 0.75},
      {3, 3.0},
      {"0.5", 0.5},
      {"+2", 2.0},
      {"-1e2", -100.0},
      {" 4 ", 4.0},
      {true, std::nullopt},
      {json::array(), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(read({{"importance_score", value}}).importanceScore, expected);
  }
}

// "1e999" overflows a double and "nan" is refused, so both count as not a decimal number. Rows
// that are not objects fail with an empty field name.
TEST(ArticleRead, UnreadableRowsFailNamingTheColumn) {
  const struct {
    json row;
    const char* field;
    const char* fragment;
  } cases[] = {
      {{{"title", 5}}, "title", "\"title\" must be a text, got number"},
      {{{"summary", json::array()}}, "summary", "\"summary\" must be a text, got array"},
      {{{"image_url", false}}, "image_url", "got boolean"},
      {{{"full_article_es", json::object()}}, "full_article_es", "got object"},
      {{{"importance_score", "abc"}}, "importance_score", "not a decimal number: \"abc\""},
      {{{"importance_score", ""}}, "importance_score", "not a decimal number"},
      {{{"importance_score", "nan"}}, "importance_score", "not a decimal number"},
      {{{"importance_score", "1e999"}}, "importance_score", "not a decimal number"},
      {{{"importance_score", "+-1"}}, "importance_score", "not a decimal number"},
      {json::array({{{"title", "x"}}}), "", "must be a JSON object, got array"},
      {"title", "", "got string"},
      {nullptr, "", "got null"},
      {42, "", "got number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.dump());
    try {
      read(c.row);
      ADD_FAILURE() << "row was accepted";
    } catch (const RecordFormatError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

// A 500-character value is not echoed in full; the message stays under 120 characters.
TEST(ArticleRead, LongUnparsableScoreIsQuotedShortened) {
  std::string junk(500, 'x');
  try {
    read({{"importance_score", junk}});
    FAIL() << "row was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_LT(std::string(e.what()).size(), 120u);
  }
}

// The Ukrainian summary is empty and there is no Ukrainian full text; the Ukrainian audio address
// is padded to show trimming.
Article multilingual() {
  return read({{"title", "Title"},
               {"summary", "Summary"},
               {"full_article", "Full"},
               {"title_uk", "Заголовок"},
               {"summary_uk", ""},
               {"title_es", "Título"},
               {"summary_es", "Resumen"},
               {"full_article_es", "Completo"},
               {"audio_url_en", "https://a/en.mp3"},
               {"audio_url_uk", " https://a/uk.mp3 "},
               {"audio_url_es", "https://a/es.mp3"}});
}

// Text lookups compare the code exactly, so "uk-UA", "ua" and "ES" all get English.
TEST(ArticleAccessors, LocalizedTextComparesTheCodeExactly) {
  Article a = multilingual();
  const struct {
    const char* code;
    const char* title;
    const char* summary;
    const char* full;
  } cases[] = {
      {"en", "Title", "Summary", "Full"},
      {"uk", "Заголовок", "Summary", "Full"},  // empty Ukrainian summary falls back
      {"es", "Título", "Resumen", "Completo"},
      {"uk-UA", "Title", "Summary", "Full"},
      {"ua", "Title", "Summary", "Full"},
      {"ES", "Title", "Summary", "Full"},
      {"", "Title", "Summary", "Full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(a.localizedTitle(c.code), c.title);
    EXPECT_EQ(a.localizedSummary(c.code), c.summary);
    EXPECT_EQ(a.localizedFullArticle(c.code), c.full);
  }
}

TEST(ArticleAccessors, FullTextFallsBackToEnglishThenToTheSummary) {
  // An empty Ukrainian full text counts as missing, and with no English full text the summary
  // stands in.
  Article noFull = read({{"summary", "Summary"}, {"full_article_uk", ""}});
  EXPECT_EQ(noFull.localizedFullArticle("uk"), "Summary");
  EXPECT_EQ(noFull.localizedFullArticle("en"), "Summary");
  // An empty English full text is still "present".
  Article emptyFull = read({{"summary", "Summary"}, {"full_article", ""}});
  EXPECT_EQ(emptyFull.localizedFullArticle("es"), "");
}

// Narration takes the primary subtag regardless of case and accepts ua for Ukrainian, so "es-MX"
// gives Spanish; any other code, "pt" or empty, gives English.
TEST(ArticleAccessors, NarrationUsesThePrimarySubtagAndAcceptsUa) {
  Article a = multilingual();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"uk", "https://a/uk.mp3"},   {"UA", "https://a/uk.mp3"},    {"uk-UA", "https://a/uk.mp3"},
      {"ua-x", "https://a/uk.mp3"}, {"es-MX", "https://a/es.mp3"}, {"en", "https://a/en.mp3"},
      {"pt", "https://a/en.mp3"},   {"", "https://a/en.mp3"},
  };
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(a.localizedAudioUrl(code), expected);
    EXPECT_TRUE(a.hasAudioFor(code));
  }
  // The regional code picks Ukrainian narration but the English title.
  EXPECT_EQ(a.localizedTitle("uk-UA"), "Title");

  Article englishOnly = read({{"audio_url_en", "https://a/en.mp3"}});
  // English stands in only for codes that are neither Ukrainian nor Spanish, so an English-only
  // article has no Ukrainian narration.
  EXPECT_EQ(englishOnly.localizedAudioUrl("uk"), std::nullopt);
  EXPECT_FALSE(englishOnly.hasAudioFor("uk"));
  Article blank;
  blank.audioUrlEs = "   ";
  // Set directly, without reading; a whitespace-only address still counts as no narration.
  EXPECT_FALSE(blank.hasAudioFor("es"));
}

TEST(ArticleAccessors, OriginalTag) {
  // A tag matches when, trimmed and ignoring case, it is exactly "original"; longer words
  // containing it do not count.
  EXPECT_TRUE(Article::hasOriginalTag({"news", " Original "}));
  EXPECT_TRUE(Article::hasOriginalTag({"ORIGINAL"}));
  EXPECT_FALSE(Article::hasOriginalTag({"originals", "unoriginal"}));
  EXPECT_FALSE(Article::hasOriginalTag({}));
}

TEST(ArticleAccessors, SourcesKeepOnlyNamedOnesInOrder) {
  Article a;
  // A blank-named source is dropped along with its address. Kept names and addresses are trimmed,
  // and an absent address becomes empty text.
  a.sourceName = " BBC ";
  a.sourceName2 = "  ";
  a.sourceUrl2 = "https://ignored";
  a.sourceName3 = "AP";
  a.sourceUrl3 = " https://ap.org ";
  EXPECT_EQ(a.allSources(), (std::vector<ArticleSource>{{"BBC", ""}, {"AP", "https://ap.org"}}));
  // additionalSources leaves out the first source.
  EXPECT_EQ(a.additionalSources(), (std::vector<ArticleSource>{{"AP", "https://ap.org"}}));

  Article fromRow = read({{"source_name", "Reuters"},
                          {"source_url", "https://reuters.com"},
                          {"source_name_2", "AFP"},
                          {"source_url_2", "https://afp.com"}});
  EXPECT_EQ(fromRow.allSources(), (std::vector<ArticleSource>{{"Reuters", "https://reuters.com"},
                                                              {"AFP", "https://afp.com"}}));
  EXPECT_TRUE(Article{}.allSources().empty());
}

TEST(ArticleCopy, CopyWithReplacesOnlyTheSaveTime) {
  Article a = multilingual();
  auto when = testing::at("2025-03-01T12:00:00Z");
  Article saved = a.copyWith(when);
  EXPECT_EQ(saved.savedAt, when);
  // copyWith(std::nullopt) clears savedAt, which gives back the original, since multilingual() has
  // no save time.
  EXPECT_EQ(saved.copyWith(std::nullopt), a);
  EXPECT_NE(saved, a);
}

}  // namespace
}  // namespace vantrel
