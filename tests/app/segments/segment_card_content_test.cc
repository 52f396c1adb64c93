/*
 * Checks the pure helpers that turn a daily segment into what a card shows and plays.
 * segmentCardContent picks a badge, a flag, a title and a text with fallbacks in the given
 * interface language. segmentListenEvent chooses to play, pause or resume from the current
 * PlaybackState, and segmentPlaying says whether this segment is the one playing.
 * segmentCategoryEmoji maps a feed item's category, and formatLocalDatePattern writes an instant
 * as a local date in a language. The tests are table-driven or short sequences built from the
 * local seg helper.
 */
#include "app/features/segments/presentation/segment_card_content.h"

#include <gtest/gtest.h>

#include "../models/model_test_support.h"
#include "app/core/l10n/date_format.h"
#include "engine/testing/fake_loop.h"

namespace vantrel {
namespace {

// Builds a segment whose id comes from category and subcategory, e.g. "s-births-science"; summary
// and body default to empty, so callers pass only what a case needs.
DailySegment seg(std::string category, std::string subcategory, std::string title,
                 std::string summary = "", std::string body = "") {
  DailySegment s;
  s.id = "s-" + category + "-" + subcategory;
  s.category = std::move(category);
  s.subcategory = std::move(subcategory);
  s.title = std::move(title);
  s.summaryShort = std::move(summary);
  s.contentBody = std::move(body);
  return s;
}

TEST(SegmentCardContent, BadgeTitleAndBodyWithTheirFallbacks) {
  struct Case {
    const char* name;
    const char* language;
    DailySegment segment;
    SegmentCardContent expected;
  };
  // The rows show that the category is trimmed and case-folded (" Horoscope " is still a
  // horoscope). A blank or whitespace-only title or summary falls back to the next source. Only
  // horoscope rows set the boolean field. Other categories use the localized subcategory label as
  // the badge, and an empty badge when there is no subcategory.
  const Case cases[] = {
      {"a horoscope shows the sign's symbol and its localized name",
       "es",
       seg(" Horoscope ", "Aries", "Aries today", "Short", "Long"),
       {"♈", true, "Aries", "Short"}},
      {"a horoscope for no sign gets the stand-in badge",
       "en",
       seg("horoscope", "ophiuchus", "Ophiuchus", "S"),
       {"✦", true, "Ophiuchus", "S"}},
      {"a horoscope without a subcategory keeps its own title",
       "en",
       seg("horoscope", "", "Stars today", "S"),
       {"✦", true, "Stars today", "S"}},
      {"a sign name in Ukrainian",
       "uk",
       seg("horoscope", "leo", "", "", "Тіло"),
       {"♌", true, "Лев", "Тіло"}},
      {"other segments: subcategory label and the segment's title",
       "en",
       seg("births", "science", "Marie Curie", "Physicist"),
       {"Science", false, "Marie Curie", "Physicist"}},
      {"blank title: the subcategory label",
       "es",
       seg("births", "arts", "  ", "", "Cuerpo"),
       {"Artes", false, "Artes", "Cuerpo"}},
      {"blank title and no subcategory: the category label, and no badge",
       "en",
       seg("holidays", "", "", "", ""),
       {"", false, "Holidays & Traditions", ""}},
      {"blank summary: the body",
       "en",
       seg("events", "", "Moon landing", " ", "Apollo 11"),
       {"", false, "Moon landing", "Apollo 11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The localizations are looked up from the row's language code, so the "es" and "uk" rows
    // check translated labels and sign names.
    EXPECT_EQ(segmentCardContent(c.segment, lookupAppLocalizations(c.language)), c.expected);
  }
}

TEST(SegmentCardContent, ListenStartsPausesAndResumes) {
  // Holds a fake loop for the test's lifetime, so one is current while events and feed items are
  // built.
  engine::testing::FakeLoop loop;
  auto s = seg("spiritual", "quote", "Patience", "short", "");
  s.id = "sp1";
  // A default PlaybackState carries no feed item, so a play event is expected; std::get throws and
  // fails the test if another alternative comes back.
  const auto start = std::get<PlayArticleTts>(segmentListenEvent(PlaybackState{}, s, "uk"));
  EXPECT_EQ(start.text, "short") << "a blank body narrates the summary";
  EXPECT_EQ(start.title, "Patience");
  EXPECT_EQ(start.subtitle, "Vantrel • Segments");
  EXPECT_EQ(start.imageUrl, "");
  EXPECT_EQ(start.languageCode, "uk");
  ASSERT_TRUE(start.feedItem);
  EXPECT_EQ(start.feedItem->id, "sp1");
  EXPECT_TRUE(start.feedItem->isSegment());

  s.contentBody = "the whole note";
  EXPECT_EQ(std::get<PlayArticleTts>(segmentListenEvent(PlaybackState{}, s, "en")).text,
            "the whole note");

  // The loaded state reuses the feed item from the start event, so it refers to the same segment
  // id as s.
  PlaybackState loaded;
  loaded.feedItem = start.feedItem;
  loaded.title = "Patience";
  // Preparing and playing both ask to pause, but segmentPlaying is true only for playing.
  for (auto status : {PlaybackStatus::preparing, PlaybackStatus::playing}) {
    loaded.status = status;
    EXPECT_EQ(segmentListenEvent(loaded, s, "en"), PlaybackEvent(PausePlayback{}));
    EXPECT_EQ(segmentPlaying(loaded, s), status == PlaybackStatus::playing);
  }
  loaded.status = PlaybackStatus::paused;
  EXPECT_EQ(segmentListenEvent(loaded, s, "en"), PlaybackEvent(ResumePlayback{}));
  EXPECT_FALSE(segmentPlaying(loaded, s));

  // Another segment playing: this one starts.
  auto other = s;
  other.id = "sp2";
  loaded.status = PlaybackStatus::playing;
  EXPECT_TRUE(std::holds_alternative<PlayArticleTts>(segmentListenEvent(loaded, other, "en")));
}

TEST(SegmentCardContent, CategoryEmojiOfDigestItems) {
  engine::testing::FakeLoop loop;
  struct Case {
    const char* category;
    const char* emoji;
  };
  // Categories are trimmed and case-folded here too ("Spiritual "); an unknown category gives the
  // same emoji as an article.
  const Case cases[] = {{"horoscope", "🔮"}, {"Spiritual ", "🧘"}, {"births", "🎂"},
                        {"events", "🌍"},    {"holidays", "🎈"},   {"weather", "✨"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    EXPECT_EQ(segmentCategoryEmoji(*FeedItem::fromSegment(seg(c.category, "", "T"))), c.emoji);
  }
  Article article;
  article.id = "a1";
  article.title = "Story";
  EXPECT_EQ(segmentCategoryEmoji(*FeedItem::fromArticle(article, "en")), "✨");
}

TEST(DateFormat, WeekdayMonthAndDayInTheInterfaceLanguage) {
  // A POSIX TZ rule for US Eastern time with its daylight-saving changes, so the result does not
  // depend on the machine's own zone.
  testing::ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  // 03:30 UTC on the 16th is still the 15th in New York: the local day is the one written.
  const auto when = testing::at("2026-12-16T03:30:00Z");
  EXPECT_EQ(formatLocalDatePattern(when, "EEEE, MMM d", "en"), "Tuesday, Dec 15");
  EXPECT_EQ(formatLocalDatePattern(when, "EEEE, MMM d", "es"), "martes, dic 15");
  EXPECT_EQ(formatLocalDatePattern(when, "EEEE, MMM d", "uk"), "вівторок, груд. 15");
  EXPECT_EQ(formatLocalDatePattern(when, "MMM d", "pt-BR"), "Dec 15") << "unknown: English";
}

}  // namespace
}  // namespace vantrel
