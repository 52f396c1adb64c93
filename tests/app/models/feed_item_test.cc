/*
 * Tests how FeedItem, the display record for feed entries, is built from an Article in a chosen
 * language or from a DailySegment. It also covers the item's per-language views, ages, save times
 * and source lists. A FakeLoop fixes the clock so relative ages such as "5m ago" stay stable. The
 * fixture's article() and segment() supply filled-in inputs that single tests then edit. Factories
 * hand back pointers, so tests compare pointers for identity and dereferenced values for equality.
 */
#include "app/data/models/feed_item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "engine/testing/fake_loop.h"
#include "tests/app/models/model_test_support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using engine::testing::FakeLoop;
using nlohmann::json;
using Texts = std::vector<std::string>;

class FeedItemTest : public ::testing::Test {
 protected:
  FakeLoop loop_;  // now: 2025-03-07T10:00:00Z

  // The article has English, Ukrainian and Spanish titles, a summary only in English and
  // Ukrainian, and narration only in English and Ukrainian, so each language exercises a different
  // fallback. It was created five minutes before the loop's now and published three hours before.
  Article article() const {
    return Article::fromMap({{"id", "a1"},
                             {"title", "Title"},
                             {"summary", "Summary"},
                             {"full_article", "Full"},
                             {"title_uk", "Заголовок"},
                             {"summary_uk", "Підсумок"},
                             {"title_es", "Título"},
                             {"categories", {"Sports", "World News"}},
                             {"regions", {"Europe"}},
                             {"tags", "original, ai"},
                             {"is_hot", true},
                             {"importance_score", 2.5},
                             {"read_time_minutes", 3},
                             {"image_url", "https://img/1.jpg"},
                             {"source_name", "BBC"},
                             {"source_url", "https://bbc.co.uk/x"},
                             {"published_at", "2025-03-07T07:00:00Z"},
                             {"created_at", "2025-03-07T09:55:00Z"},
                             {"audio_url_en", "https://a/en.mp3"},
                             {"audio_url_uk", "https://a/uk.mp3"}});
  }

  DailySegment segment() const {
    DailySegment s;
    s.id = "s1";
    // Set five hours before now, so its age reads "5h ago".
    s.publishDate = loop_.now() - 5h;
    s.language = "en";
    s.category = "horoscope";
    s.subcategory = "leo";
    s.title = "Leo today";
    s.summaryShort = "Short";
    s.contentBody = "Body";
    s.audioUrl = "https://a/leo.mp3";
    return s;
  }
};

TEST_F(FeedItemTest, FromArticleTakesTheLanguageVersion) {
  Article a = article();
  auto uk = FeedItem::fromArticle(a, "uk");
  EXPECT_EQ(uk->id, "a1");
  EXPECT_EQ(uk->title, "Заголовок");
  EXPECT_EQ(uk->description, "Підсумок");
  // The full text has no per-language variant, so every language gets the English body.
  EXPECT_EQ(uk->fullArticle, "Full");
  EXPECT_EQ(uk->audioUrl, "https://a/uk.mp3");
  EXPECT_EQ(uk->timeAgo, "5хв тому");  // from created_at, not published_at
  EXPECT_EQ(uk->imageUrl, "https://img/1.jpg");
  EXPECT_EQ(uk->sourceName, "BBC");
  EXPECT_EQ(uk->sourceUrl, "https://bbc.co.uk/x");
  // The first listed category becomes the primary one. The tags text "original, ai" is split on
  // commas and trimmed into two entries.
  EXPECT_EQ(uk->category, "Sports");
  EXPECT_EQ(uk->categories, (Texts{"Sports", "World News"}));
  EXPECT_EQ(uk->regions, Texts{"Europe"});
  EXPECT_EQ(uk->tags, (Texts{"original", "ai"}));
  EXPECT_TRUE(uk->isHot);
  // A score of 2.5 rounds up to 3.
  EXPECT_EQ(uk->importance, 3);
  EXPECT_EQ(uk->readTimeMinutes, 3);
  EXPECT_EQ(uk->publishedAt, a.publishedAt);
  EXPECT_EQ(uk->article, a);
  EXPECT_FALSE(uk->segment.has_value());

  auto es = FeedItem::fromArticle(a, "es");
  EXPECT_EQ(es->title, "Título");
  // There is no Spanish summary, so the English one is used.
  EXPECT_EQ(es->description, "Summary");
  EXPECT_EQ(es->audioUrl, std::nullopt);  // no Spanish narration, no fallback
  EXPECT_EQ(es->timeAgo, "hace 5m");
}

TEST_F(FeedItemTest, FromArticleFallbacks) {
  Article bare = Article::fromMap({{"id", "b"}, {"published_at", "2025-03-05T10:00:00Z"}});
  auto item = FeedItem::fromArticle(bare, "en");
  // With no title, source, categories or creation time, the item falls back to fixed texts. The
  // primary category defaults to "World News" even though the category list stays empty.
  // Publication two days before now gives "2d ago".
  EXPECT_EQ(item->title, "Untitled story");
  EXPECT_EQ(item->sourceName, "Vantrel");
  EXPECT_EQ(item->category, "World News");
  EXPECT_TRUE(item->categories.empty());
  EXPECT_EQ(item->imageUrl, "");
  EXPECT_EQ(item->importance, 0);
  EXPECT_EQ(item->timeAgo, "2d ago");  // no creation time: publication time
  EXPECT_EQ(item->fullArticle, "");    // the (empty) summary

  Article emptyLocal = article();
  emptyLocal.title = "";
  emptyLocal.titleEs = "";
  // Both the Spanish and English titles are empty, so the placeholder is used rather than an empty
  // title.
  EXPECT_EQ(FeedItem::fromArticle(emptyLocal, "es")->title, "Untitled story");
  // An article with no dates at all gets an empty age.
  EXPECT_EQ(FeedItem::fromArticle(Article{}, "en")->timeAgo, "");
}

TEST_F(FeedItemTest, ImportanceRoundsHalvesAwayFromZero) {
  // Halves round away from zero on both sides (-2.5 gives -3), a missing score gives 0, and scores
  // beyond int range clamp to INT_MAX or INT_MIN.
  const std::pair<std::optional<double>, int> cases[] = {
      {std::nullopt, 0}, {2.5, 3},         {2.49, 2},         {-2.5, -3},
      {-0.4, 0},         {1e300, INT_MAX}, {-1e300, INT_MIN},
  };
  for (const auto& [score, expected] : cases) {
    Article a;
    a.importanceScore = score;
    EXPECT_EQ(FeedItem::fromArticle(a, "en")->importance, expected) << score.value_or(0);
  }
}

TEST_F(FeedItemTest, FromSegment) {
  DailySegment s = segment();
  auto item = FeedItem::fromSegment(s);
  EXPECT_EQ(item->id, "s1");
  EXPECT_EQ(item->title, "Leo today");
  EXPECT_EQ(item->description, "Short");
  EXPECT_EQ(item->imageUrl, "");
  EXPECT_EQ(item->sourceName, "Vantrel");
  EXPECT_EQ(item->timeAgo, "5h ago");
  // Segments get the fixed "segment" category. The segment's own category follows it in
  // categories, and its subcategory follows it in tags.
  EXPECT_EQ(item->category, "segment");
  EXPECT_EQ(item->categories, (Texts{"segment", "horoscope"}));
  EXPECT_TRUE(item->regions.empty());
  EXPECT_EQ(item->tags, (Texts{"segment", "leo"}));
  EXPECT_FALSE(item->isHot);
  EXPECT_EQ(item->importance, 0);
  EXPECT_EQ(item->fullArticle, "Body");
  EXPECT_EQ(item->sourceUrl, std::nullopt);
  EXPECT_EQ(item->audioUrl, "https://a/leo.mp3");
  EXPECT_EQ(item->publishedAt, s.publishDate);
  EXPECT_EQ(item->readTimeMinutes, std::nullopt);
  EXPECT_EQ(item->segment, s);
  EXPECT_FALSE(item->article.has_value());

  s.title = "";
  s.category = "  ";
  s.subcategory = "";
  // Blank or empty category and subcategory are left out of the lists, and an empty title becomes
  // "Daily segment".
  auto plain = FeedItem::fromSegment(s);
  EXPECT_EQ(plain->title, "Daily segment");
  EXPECT_EQ(plain->categories, Texts{"segment"});
  EXPECT_EQ(plain->tags, Texts{"segment"});
}

TEST_F(FeedItemTest, SavedSegmentAgeCountsFromSaveButDisplayAgeFromPublishDate) {
  DailySegment s = segment();
  s.publishDate = loop_.now() - 72h;
  s.savedAt = loop_.now() - 48h;
  auto item = FeedItem::fromSegment(s);
  EXPECT_EQ(item->savedAt, s.savedAt);
  // timeAgo counts from the save 48 hours ago. displayTimeAgoFor counts from the publish date 72
  // hours ago and picks its wording by language.
  EXPECT_EQ(item->timeAgo, "2d ago");
  EXPECT_EQ(item->displayTimeAgoFor("en"), "3d ago");
  EXPECT_EQ(item->displayTimeAgoFor("uk"), "3дн тому");
}

TEST_F(FeedItemTest, DisplayAgeOfArticlesPrefersCreationTime) {
  Article a = article();
  // The article was created five minutes ago; once that time is removed, the three-hour-old
  // publication time is used instead.
  EXPECT_EQ(FeedItem::fromArticle(a, "en")->displayTimeAgoFor("es"), "hace 5m");
  a.createdAt.reset();
  EXPECT_EQ(FeedItem::fromArticle(a, "en")->displayTimeAgoFor("en"), "3h ago");
}

TEST_F(FeedItemTest, ForLanguageRebuildsArticlesAndKeepsTheSaveTime) {
  auto en = FeedItem::fromArticle(article(), "en");
  auto saved = en->copyWith(loop_.now() - 1h);
  auto uk = FeedItem::forLanguage(saved, "uk");
  // For an article item, forLanguage gives a new object rebuilt from the article in the new
  // language.
  EXPECT_NE(uk, saved);
  EXPECT_EQ(uk->title, "Заголовок");
  EXPECT_EQ(uk->savedAt, saved->savedAt);  // the article itself has no save time

  // An article's own save time wins over the item's.
  Article withSave = article().copyWith(loop_.now() - 2h);
  auto item = FeedItem::fromArticle(withSave, "en")->copyWith(loop_.now() - 1h);
  // The article's own savedAt, two hours ago, replaces the item's one-hour save time.
  EXPECT_EQ(FeedItem::forLanguage(item, "es")->savedAt, withSave.savedAt);

  auto segmentItem = FeedItem::fromSegment(segment());
  EXPECT_EQ(FeedItem::forLanguage(segmentItem, "uk"), segmentItem);  // same object

  auto articleless = std::make_shared<const FeedItem>(FeedItem{.id = "x", .title = "X"});
  // With no article to rebuild from, the same pointer comes back, and a null pointer is passed
  // through.
  EXPECT_EQ(FeedItem::forLanguage(articleless, "es"), articleless);
  EXPECT_EQ(FeedItem::forLanguage(nullptr, "es"), nullptr);
}

TEST_F(FeedItemTest, CopyWithMakesANewItem) {
  auto item = FeedItem::fromArticle(article(), "en");
  auto when = loop_.now() - 10min;
  auto saved = item->copyWith(when);
  EXPECT_EQ(saved->savedAt, when);
  EXPECT_EQ(item->savedAt, std::nullopt);
  // Passing nullopt keeps the existing save time rather than clearing it, since the copy still
  // equals the saved item.
  auto kept = saved->copyWith(std::nullopt);
  EXPECT_NE(kept, saved);    // identity differs …
  EXPECT_EQ(*kept, *saved);  // … the value does not
}

TEST_F(FeedItemTest, LanguageViewsPreferTheArticle) {
  auto item = FeedItem::fromArticle(article(), "en");
  EXPECT_EQ(item->titleFor("uk"), "Заголовок");
  EXPECT_EQ(item->descriptionFor("es"), "Summary");
  EXPECT_EQ(item->fullArticleFor("uk"), "Full");
  // "ua" is accepted as an alias for Ukrainian narration, and a regional code such as "uk-UA"
  // resolves the same way.
  EXPECT_EQ(item->audioUrlFor("ua"), "https://a/uk.mp3");
  EXPECT_TRUE(item->hasAudio("uk-UA"));
  // No Spanish narration in the article: the item's own (English) address is used.
  EXPECT_EQ(item->audioUrlFor("es"), "https://a/en.mp3");

  Article padded = article();
  padded.titleUk = "  Заголовок ";
  padded.summaryEs = "  ";
  auto p = FeedItem::fromArticle(padded, "en");
  // Article texts are trimmed before use.
  EXPECT_EQ(p->titleFor("uk"), "Заголовок");
  // A blank (but non-empty) Spanish summary is chosen by the article, so the item's own text,
  // built for English, is shown.
  EXPECT_EQ(p->descriptionFor("es"), "Summary");

  // Without an article, the item's own texts are used for every language. An audio address that is
  // missing or only blank counts as no audio.
  FeedItem loose{.title = "Own title", .description = "Own text", .fullArticle = "Own full"};
  EXPECT_EQ(loose.titleFor("uk"), "Own title");
  EXPECT_EQ(loose.descriptionFor("uk"), "Own text");
  EXPECT_EQ(loose.fullArticleFor("uk"), "Own full");
  EXPECT_EQ(loose.audioUrlFor("uk"), std::nullopt);
  EXPECT_FALSE(loose.hasAudio("en"));
  loose.audioUrl = " ";
  EXPECT_FALSE(loose.hasAudio("en"));
}

TEST_F(FeedItemTest, SegmentAndOriginalTests) {
  EXPECT_TRUE(FeedItem::fromSegment(segment())->isSegment());
  EXPECT_FALSE(FeedItem::fromArticle(article(), "en")->isSegment());
  // isSegment accepts "segment", ignoring case and surrounding space, as the category, a listed
  // category (also in the plural) or a tag. It rejects the word when it is part of a longer word
  // such as "segmented".
  const FeedItem looks[] = {
      {.category = " Segment "},
      {.categories = {"news", "SEGMENTS"}},
      {.tags = {"segment"}},
  };
  for (const auto& item : looks) EXPECT_TRUE(item.isSegment());
  EXPECT_FALSE((FeedItem{.category = "segmented"}).isSegment());

  EXPECT_TRUE(FeedItem::fromArticle(article(), "en")->isOriginal());
  // With an article, the article's tags decide.
  FeedItem withArticle{.tags = {"original"}, .article = Article{}};
  EXPECT_FALSE(withArticle.isOriginal());
  // Without an article, the item's own tags are checked after trimming and ignoring case.
  EXPECT_TRUE((FeedItem{.tags = {" ORIGINAL"}}).isOriginal());
}

TEST_F(FeedItemTest, SourcesOfItemsWithoutArticle) {
  EXPECT_EQ(FeedItem::fromArticle(article(), "en")->allSources(),
            (std::vector<ArticleSource>{{"BBC", "https://bbc.co.uk/x"}}));
  // Items without an article yield one source from their own trimmed name and URL. A missing URL
  // becomes empty text, and a blank name gives no source at all.
  EXPECT_EQ((FeedItem{.sourceName = " Vantrel ", .sourceUrl = " https://v "}).allSources(),
            (std::vector<ArticleSource>{{"Vantrel", "https://v"}}));
  EXPECT_EQ((FeedItem{.sourceName = "Vantrel"}).allSources(),
            (std::vector<ArticleSource>{{"Vantrel", ""}}));
  EXPECT_TRUE((FeedItem{.sourceName = "  "}).allSources().empty());
}

}  // namespace
}  // namespace vantrel
