/*
 * Tests DailySegment: reading a backend or stored row with fromMap, writing it back with toJson,
 * and the key, share-text and audio helpers. The fixture pins the local zone at UTC+2 and the
 * clock to a fake loop, because date-only values become local midnight and a missing or unreadable
 * publish date takes the loop's current time. Reading never throws, whatever the shape of the
 * input.
 */
#include "app/data/models/daily_segment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/core/app_config.h"
#include "engine/testing/fake_loop.h"
#include "tests/app/models/model_test_support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using engine::testing::FakeLoop;
using nlohmann::json;
using testing::at;

class DailySegmentTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone zone_{"<+02>-2"};  // local = UTC+2, no daylight saving
  FakeLoop loop_;                            // now: 2025-03-07T10:00:00Z
};

TEST_F(DailySegmentTest, ReadsABackendRow) {
  DailySegment s = DailySegment::fromMap({{"id", 17},
                                          {"publish_date", "2025-03-07"},
                                          {"language", "UK"},
                                          {"category", "Horoscope"},
                                          {"subcategory", "leo"},
                                          {"title", "Лев"},
                                          {"summary_short", "Коротко"},
                                          {"content_body", "Текст"},
                                          {"is_bundle", true},
                                          {"created_at", "2025-03-07T04:00:00.5+00:00"},
                                          {"audio_url", "https://a/leo.mp3"},
                                          {"saved_at", "2025-03-07T09:00:00Z"}});
  EXPECT_EQ(s.id, "17");
  // Midnight of 7 March at UTC+2 is 22:00 UTC on the 6th.
  EXPECT_EQ(s.publishDate, at("2025-03-06T22:00:00Z"));  // local midnight
  // The language is lower-cased.
  EXPECT_EQ(s.language, "uk");
  EXPECT_EQ(s.category, "Horoscope");
  EXPECT_EQ(s.subcategory, "leo");
  EXPECT_EQ(s.title, "Лев");
  EXPECT_EQ(s.summaryShort, "Коротко");
  EXPECT_EQ(s.contentBody, "Текст");
  EXPECT_TRUE(s.isBundle);
  EXPECT_EQ(s.createdAt, at("2025-03-07T04:00:00.5Z"));
  EXPECT_EQ(s.audioUrl, "https://a/leo.mp3");
  EXPECT_EQ(s.savedAt, at("2025-03-07T09:00:00Z"));
}

TEST_F(DailySegmentTest, MissingKeysTakeDefaultsAndNeverFail) {
  // Not only missing keys: null, an array or text in place of the object also gives every default,
  // and the text "true" does not set the bundle flag.
  for (const json& map : {json::object(), json(nullptr), json::array({1, 2}), json("text"),
                          json{{"publish_date", "someday"}, {"is_bundle", "true"}}}) {
    SCOPED_TRACE(map.dump());
    DailySegment s = DailySegment::fromMap(map);
    EXPECT_EQ(s.id, "");
    EXPECT_EQ(s.publishDate, loop_.now());
    EXPECT_EQ(s.language, "en");
    EXPECT_EQ(s.category, "");
    EXPECT_EQ(s.title, "");
    EXPECT_EQ(s.summaryShort, "");
    EXPECT_EQ(s.contentBody, "");
    EXPECT_FALSE(s.isBundle);
    EXPECT_EQ(s.createdAt, std::nullopt);
    EXPECT_EQ(s.audioUrl, std::nullopt);
    EXPECT_EQ(s.savedAt, std::nullopt);
    EXPECT_FALSE(s.hasAudio());
  }
}

TEST_F(DailySegmentTest, OlderColumnNamesAndLooseValues) {
  // The older names fill summaryShort and contentBody, and a numeric audio_url is turned into
  // text.
  DailySegment older = DailySegment::fromMap(
      {{"summary", "S"}, {"content", "C"}, {"language", " ES "}, {"audio_url", 5}});
  EXPECT_EQ(older.summaryShort, "S");
  EXPECT_EQ(older.contentBody, "C");
  EXPECT_EQ(older.language, " es ");  // lower-cased, not trimmed
  EXPECT_EQ(older.audioUrl, "5");

  DailySegment both = DailySegment::fromMap(
      {{"summary_short", ""}, {"summary", "S"}, {"content_body", nullptr}, {"content", "C"}});
  EXPECT_EQ(both.summaryShort, "");  // present, even if empty
  EXPECT_EQ(both.contentBody, "C");  // null counts as missing
}

TEST_F(DailySegmentTest, DateRule) {
  // A value with a time keeps it, and date-only text, even unpadded, becomes local midnight (22:00
  // UTC the day before). Impossible dates, words and numbers are absent, which for publishDate
  // means the loop's now.
  const std::pair<json, std::optional<engine::WallTime>> cases[] = {
      {"2025-03-05T08:30:00Z", at("2025-03-05T08:30:00Z")},
      {"2025-03-05", at("2025-03-04T22:00:00Z")},
      {"2025-3-5", at("2025-03-04T22:00:00Z")},
      {"2025-02-30", std::nullopt},
      {"yesterday", std::nullopt},
      {20250305, std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    DailySegment s = DailySegment::fromMap({{"publish_date", value}, {"saved_at", value}});
    EXPECT_EQ(s.savedAt, expected);
    EXPECT_EQ(s.publishDate, expected.value_or(loop_.now()));
  }
}

DailySegment full() {
  DailySegment s;
  s.id = "seg-1";
  s.publishDate = at("2025-03-07T15:45:00Z");
  s.language = "es";
  s.category = "births";
  s.subcategory = "science";
  s.title = "Marie Curie";
  s.summaryShort = "Resumen";
  s.contentBody = "Contenido";
  s.isBundle = true;
  s.createdAt = at("2025-03-07T04:00:00.123456Z");
  s.audioUrl = "https://a/curie.mp3";
  s.savedAt = at("2025-03-07T09:30:00Z");
  return s;
}

// Keys come out in a fixed order; publish_date is written as the local date only, and both
// timestamps get six fractional digits.
TEST_F(DailySegmentTest, ToJsonWritesTheStoredFormInOrder) {
  EXPECT_EQ(full().toJson().dump(),
            R"({"id":"seg-1","publish_date":"2025-03-07","language":"es","category":"births",)"
            R"("subcategory":"science","title":"Marie Curie","summary_short":"Resumen",)"
            R"("content_body":"Contenido","is_bundle":true,)"
            R"("created_at":"2025-03-07T04:00:00.123456Z","audio_url":"https://a/curie.mp3",)"
            R"("saved_at":"2025-03-07T09:30:00.000000Z"})");
  DailySegment bare;
  bare.publishDate = at("2025-03-07T23:30:00Z");  // already 8 March locally
  auto j = bare.toJson();
  // 23:30 UTC is 01:30 on 8 March at UTC+2.
  EXPECT_EQ(j["publish_date"], "2025-03-08");
  EXPECT_TRUE(j["created_at"].is_null());
  EXPECT_TRUE(j["audio_url"].is_null());
  EXPECT_TRUE(j["saved_at"].is_null());
}

TEST_F(DailySegmentTest, RoundTripLosesOnlyTheTimeOfDay) {
  // The second segment is published at 00:30 UTC, 02:30 local, so its local date differs from its
  // UTC date only in time of day.
  for (DailySegment s : {full(), DailySegment{.publishDate = at("2025-01-01T00:30:00Z")}}) {
    // Stored as JSON text, as the saved-segments store does.
    DailySegment back = DailySegment::fromMap(json::parse(s.toJson().dump()));
    DailySegment expected = s;
    // The expected date is local midnight of the segment's own local day, since toJson keeps only
    // the date.
    expected.publishDate =
        *localMidnight(toLocalTm(s.publishDate).tm_year + 1900, toLocalTm(s.publishDate).tm_mon + 1,
                       toLocalTm(s.publishDate).tm_mday);
    EXPECT_EQ(back, expected);
  }
}

TEST_F(DailySegmentTest, CopyWithReplacesTheSaveTimeEvenByNothing) {
  DailySegment s = full();
  auto later = at("2025-03-07T11:00:00Z");
  EXPECT_EQ(s.copyWith(later).savedAt, later);
  EXPECT_EQ(s.copyWith(std::nullopt).savedAt, std::nullopt);
  // Copying twice, the second time with the original savedAt, gives back an equal segment.
  DailySegment back = s.copyWith(later).copyWith(s.savedAt);
  EXPECT_EQ(back, s);
}

TEST_F(DailySegmentTest, KeysAndShareText) {
  // Keys are trimmed and lower-cased. shareBody prefers the content body and falls back to the
  // short summary when the body is blank.
  DailySegment s{.category = "  Horoscope ",
                 .subcategory = " LEO ",
                 .title = "  Leo today ",
                 .summaryShort = " Short ",
                 .contentBody = "  Body  "};
  EXPECT_EQ(s.categoryKey(), "horoscope");
  EXPECT_EQ(s.subcategoryKey(), "leo");
  EXPECT_EQ(s.shareBody(), "Body");
  const std::string listen = "Listen on Vantrel: " + AppConfig::websiteUrl();
  // Share text puts the upper-cased category and subcategory joined by a bullet, then the title,
  // the body and the website line, with blank lines between; empty parts are left out, so a
  // default segment gives only the website line.
  EXPECT_EQ(s.toShareText(), "HOROSCOPE • LEO\n\nLeo today\n\nBody\n\n" + listen);

  DailySegment sparse{.category = "births", .summaryShort = " Short ", .contentBody = " "};
  EXPECT_EQ(sparse.shareBody(), "Short");
  EXPECT_EQ(sparse.toShareText(), "BIRTHS\n\nShort\n\n" + listen);

  EXPECT_EQ(DailySegment{}.toShareText(), listen);
  EXPECT_EQ((DailySegment{.category = "свята"}).categoryKey(), "свята");
  // Upper-casing for the share text also applies to Cyrillic.
  EXPECT_EQ((DailySegment{.category = "свята"}).toShareText(), "СВЯТА\n\n" + listen);
}

TEST_F(DailySegmentTest, HasAudioNeedsANonBlankAddress) {
  EXPECT_TRUE(full().hasAudio());
  // A whitespace-only address counts as no audio.
  EXPECT_FALSE((DailySegment{.audioUrl = " "}).hasAudio());
  EXPECT_FALSE(DailySegment{}.hasAudio());
}

}  // namespace
}  // namespace vantrel
