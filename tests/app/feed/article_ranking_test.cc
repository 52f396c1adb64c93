/*
 * Unit tests for the ranking helpers that order feed items and articles. They pin the pure keys
 * first: the freshness bucket, the geographic tier, the time fallbacks and category overlap. They
 * then check the composite orders built from those keys, which are the main feed, the hot feed,
 * creation order and publication order. A fake loop fixes the current time, so every age in a
 * fixture is measured from fixedNow() unless a test moves the clock or installs its own.
 */
#include "app/core/utils/article_ranking.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <unordered_set>

#include "engine/testing/fake_loop.h"
#include "feed_test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;
using std::chrono::hours;
using std::chrono::minutes;
using Ids = std::vector<std::string>;

// Builds one feed item from a fixture for the English language code, which is what every ranking
// test here ranks.
FeedItemPtr item(const ArticleFixture& s) {
  return FeedItem::fromArticle(article(s), "en");
}

// Keeps the fixture order, so any order in a result comes from the ranking and not from this
// helper.
std::vector<FeedItemPtr> items(const std::vector<ArticleFixture>& fixtures) {
  std::vector<FeedItemPtr> out;
  for (const auto& s : fixtures) out.push_back(item(s));
  return out;
}

class RankingTest : public ::testing::Test {
 protected:
  // The ranking reads the current time from this loop. Moving it with setNow() changes the ages
  // that byMainFeed sees, as MainFeedMeasuresAgeAgainstTheLoopClock shows.
  engine::testing::FakeLoop loop{fixedNow()};
};

// ---- keys ------------------------------------------------------------------------------------

TEST_F(RankingTest, FreshnessBucketEdges) {
  struct Case {
    const char* name;
    engine::WallTime time;
    int bucket;
  };
  const auto now = fixedNow();
  // Each edge is paired with a time just inside it: under 3 h is bucket 1, [3 h, 8 h) is bucket 2,
  // [8 h, 24 h) is bucket 3, and 24 h or older is bucket 4. Times later than now count as the
  // freshest bucket, and the epoch falls into the oldest.
  const Case cases[] = {
      {"later than now", now + hours(2), 1},
      {"now", now, 1},
      {"2h59", now - minutes(179), 1},
      {"3h minus 1us", now - hours(3) + std::chrono::microseconds(1), 1},
      {"exactly 3h", now - hours(3), 2},
      {"3h01", now - minutes(181), 2},
      {"7h59", now - minutes(479), 2},
      {"exactly 8h", now - hours(8), 3},
      {"23h59", now - minutes(1439), 3},
      {"exactly 24h", now - hours(24), 4},
      {"a week", now - hours(24 * 7), 4},
      {"epoch", ArticleRanking::epoch, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArticleRanking::freshnessBucket(c.time, now), c.bucket) << c.name;
  }
}

TEST_F(RankingTest, GeographicTier) {
  struct Case {
    Ids regions;
    std::optional<std::string> preferred;
    int tier;
  };
  // A "global" region, trimmed and case-insensitive, gives tier 1 even without a preferred region.
  // A region equal to the trimmed preferred one gives tier 2, and everything else gives tier 3,
  // including an empty region list and a preferred region of only spaces.
  const Case cases[] = {
      {{"  gLoBaL "}, "Europe", 1},
      {{"Europe", "Global"}, "Asia", 1},
      {{"global"}, std::nullopt, 1},
      {{"Europe"}, "Europe", 2},
      {{" europe "}, "EUROPE", 2},
      {{"\u00a0Europe\u2003"}, "Europe", 2},  // no-break and em spaces are trimmed too
      {{"\tGLOBAL\n"}, std::nullopt, 1},
      {{"\vglobal"}, std::nullopt, 3},  // a vertical tab is a control character, not a space
      {{"Asia", "Europe"}, " europe", 2},
      {{"North America"}, "Mars", 2},  // an unknown preferred region counts as North America
      {{"Europe"}, "Mars", 3},
      {{"Europe"}, std::nullopt, 3},
      {{"Europe"}, "   ", 3},
      {{}, "Europe", 3},
      {{"Asia"}, "Europe", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArticleRanking::geoTierFromRegions(c.regions, c.preferred), c.tier)
        << ::testing::PrintToString(c.regions) << " preferred " << c.preferred.value_or("<none>");
  }
}

TEST_F(RankingTest, TimeFallbacks) {
  const auto t1 = fixedNow() - hours(1);
  const auto t2 = fixedNow() - hours(2);
  const auto t3 = fixedNow() - hours(3);
  struct Case {
    const char* name;
    std::optional<engine::WallTime> created, published, itemPublished;
    engine::WallTime ingested, publishedOf;
  };
  // ingestedAtOf takes the article creation time, then the article publication time, then the
  // item's own time. publishedAtOf takes the item time first, then creation, then publication.
  // Both fall back to epoch when nothing is set.
  const Case cases[] = {
      {"all three", t1, t2, t3, t1, t3},
      {"no creation", std::nullopt, t2, t3, t2, t3},
      {"item time only", std::nullopt, std::nullopt, t3, t3, t3},
      {"no item time", t1, t2, std::nullopt, t1, t1},
      {"publication only", std::nullopt, t2, std::nullopt, t2, t2},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, ArticleRanking::epoch,
       ArticleRanking::epoch},
  };
  for (const auto& c : cases) {
    Article a = article({.id = "x"});
    a.createdAt = c.created;
    a.publishedAt = c.published;
    FeedItem i = *FeedItem::fromArticle(a, "en");
    i.publishedAt = c.itemPublished;
    EXPECT_EQ(ArticleRanking::ingestedAtOf(i), c.ingested) << c.name;
    EXPECT_EQ(ArticleRanking::publishedAtOf(i), c.publishedOf) << c.name;
  }
  // A default FeedItem carries no article times, so ingestedAtOf can only use the item's own
  // publishedAt.
  FeedItem segmentLike;
  segmentLike.id = "s";
  segmentLike.publishedAt = t2;
  EXPECT_EQ(ArticleRanking::ingestedAtOf(segmentLike), t2);
  // An article with no creation time ranks as if it had been created at the epoch.
  EXPECT_EQ(ArticleRanking::createdAtOf(Article{}), ArticleRanking::epoch);
}

// ---- main feed -------------------------------------------------------------------------------

struct MainFeedCase {
  const char* name;
  std::vector<ArticleFixture> input;
  Ids listened;
  std::optional<std::string> preferred;
  // Ids in the exact order byMainFeed must return.
  Ids expected;
};

TEST_F(RankingTest, MainFeedOrder) {
  // Sort keys in order: unlistened before listened, then freshness bucket, then geographic tier,
  // then newest first. Listened items skip bucket and tier and go newest first at the end. In the
  // first case, 181 min is bucket 2 and 179 min is bucket 1, so the global tag cannot lift
  // "old-global".
  const MainFeedCase cases[] = {
      {"bucket wins over tier at the 3 h edge",
       {{.id = "old-global", .age = minutes(181), .regions = {"Global"}},
        {.id = "fresh", .age = minutes(179)}},
       {},
       "Europe",
       {"fresh", "old-global"}},
      {"inside a bucket: global, own region, others, whatever the times",
       {{.id = "untagged", .age = minutes(5)},
        {.id = "own", .age = minutes(30), .regions = {"Europe"}},
        {.id = "global", .age = minutes(170), .regions = {" GLOBAL "}}},
       {},
       "Europe",
       {"global", "own", "untagged"}},
      {"newest first inside a tier",
       {{.id = "b", .age = minutes(60)},
        {.id = "a", .age = minutes(10)},
        {.id = "c", .age = minutes(120)}},
       {},
       std::nullopt,
       {"a", "b", "c"}},
      {"unknown preferred region ranks North America second",
       {{.id = "other", .age = minutes(1), .regions = {"Asia"}},
        {.id = "na", .age = minutes(100), .regions = {"North America"}}},
       {},
       "Mars",
       {"na", "other"}},
      {"no preferred region: a regional item is just another item",
       {{.id = "eu", .age = minutes(100), .regions = {"Europe"}},
        {.id = "plain", .age = minutes(1)}},
       {},
       std::nullopt,
       {"plain", "eu"}},
      {"buckets in order across the day",
       {{.id = "day", .age = hours(30)},
        {.id = "h10", .age = hours(10)},
        {.id = "h4", .age = hours(4)},
        {.id = "h1", .age = hours(1)}},
       {},
       std::nullopt,
       {"h1", "h4", "h10", "day"}},
      {"an undated item is in bucket 4 and still leads an older untagged one by tier",
       {{.id = "undated", .regions = {"Global"}}, {.id = "days-old", .age = hours(72)}},
       {},
       std::nullopt,
       {"undated", "days-old"}},
      {"an undated untagged item goes after a dated one of the same tier",
       {{.id = "undated"}, {.id = "days-old", .age = hours(72)}},
       {},
       std::nullopt,
       {"days-old", "undated"}},
      {"finished items go last, newest first, even the freshest",
       {{.id = "done-fresh", .age = minutes(1), .regions = {"Global"}},
        {.id = "old", .age = hours(50)},
        {.id = "done-older", .age = hours(5)},
        {.id = "mid", .age = hours(4)}},
       {"done-older", "done-fresh"},
       std::nullopt,
       {"mid", "old", "done-fresh", "done-older"}},
  };
  for (const auto& c : cases) {
    // std::set here and std::unordered_set in other tests: ArticleRanking::in accepts either
    // container.
    std::set<std::string> listened(c.listened.begin(), c.listened.end());
    auto ranked =
        ArticleRanking::byMainFeed(items(c.input), ArticleRanking::in(listened), c.preferred);
    EXPECT_EQ(idsOf(ranked), c.expected) << c.name;
  }
}

// At now, both items are bucket 1 and "b" wins on tier 1. After 2 h 30, "b" is 210 min old (bucket
// 2) and "a" is 150 min old (still bucket 1), so "a" leads.
TEST_F(RankingTest, MainFeedMeasuresAgeAgainstTheLoopClock) {
  // Two and a half hours later "b" has left the first bucket, so its global tag no longer helps.
  auto tagged = items(
      {{.id = "a", .age = minutes(0)}, {.id = "b", .age = minutes(60), .regions = {"Global"}}});
  const std::unordered_set<std::string> none;
  EXPECT_EQ(idsOf(ArticleRanking::byMainFeed(tagged, ArticleRanking::in(none), std::nullopt)),
            (Ids{"b", "a"}));
  loop.setNow(fixedNow() + hours(2) + minutes(30));
  EXPECT_EQ(idsOf(ArticleRanking::byMainFeed(tagged, ArticleRanking::in(none), std::nullopt)),
            (Ids{"a", "b"}));
}

// A loop that only tells the time, and counts how often it is asked.
class CountingClock final : public engine::Loop {
 public:
  // Installs itself as the current loop for its lifetime and puts the previous loop back in the
  // destructor, so it must be created after the fixture's FakeLoop and destroyed before it.
  CountingClock() : previous_(engine::Loop::current()) { engine::Loop::setCurrent(this); }
  ~CountingClock() override { engine::Loop::setCurrent(&previous_); }
  // Counts every read. mutable is needed because now() is const.
  engine::WallTime now() const override {
    ++reads;
    return fixedNow();
  }
  engine::MonoTime monotonicNow() const override { return {}; }
  // Ranking must only ask for the time. Any scheduling or posting throws so the test fails.
  engine::Timer schedule(engine::Millis, std::function<void()>) override {
    throw std::logic_error("unused");
  }
  void post(std::function<void()>) override { throw std::logic_error("unused"); }
  void postFromThread(std::function<void()>) override { throw std::logic_error("unused"); }
  void runOnWorker(std::function<void()>, std::function<void()>) override {
    throw std::logic_error("unused");
  }
  mutable int reads = 0;

 private:
  engine::Loop& previous_;
};

TEST_F(RankingTest, MainFeedReadsTheClockOncePerCall) {
  std::vector<ArticleFixture> fixtures;
  // Ages step by 37 min up to 2183 min (about 36 h), so the 60 items span all four buckets.
  for (int i = 0; i < 60; ++i)
    fixtures.push_back({.id = std::to_string(i), .age = minutes(i * 37)});
  auto list = items(fixtures);
  CountingClock clock;
  const std::unordered_set<std::string> none;
  auto ranked = ArticleRanking::byMainFeed(list, ArticleRanking::in(none), "Europe");
  // One read per call means every item's age is measured against the same instant, even though a
  // 60-item sort compares many pairs.
  EXPECT_EQ(clock.reads, 1);
  EXPECT_EQ(ranked.size(), 60u);
}

TEST_F(RankingTest, MainFeedEmptyAndSingle) {
  const std::unordered_set<std::string> listened{"only"};
  // An empty input gives an empty result, and the listened set plays no part.
  EXPECT_TRUE(ArticleRanking::byMainFeed({}, ArticleRanking::in(listened), std::nullopt).empty());
  auto one = items({{.id = "only", .age = minutes(3)}});
  auto ranked = ArticleRanking::byMainFeed(one, ArticleRanking::in(listened), std::nullopt);
  ASSERT_EQ(ranked.size(), 1u);
  // Ranking passes the shared pointers through rather than building new items.
  EXPECT_EQ(ranked[0], one[0]) << "the same item object";
}

// ---- listened at the bottom, hot feed ---------------------------------------------------------

TEST_F(RankingTest, ListenedAtBottomKeepsUnlistenedOrderAndSortsListenedNewestFirst) {
  // Input order deliberately not by time: the unlistened half must not be sorted.
  auto list = items({{.id = "u-old", .age = hours(20)},
                     {.id = "l-old", .age = hours(30)},
                     {.id = "u-new", .age = minutes(2)},
                     {.id = "l-new", .age = hours(1)},
                     {.id = "u-mid", .age = hours(5)}});
  // "not-in-list" matches nothing and has no effect: only ids that are present move.
  const std::set<std::string> listened{"l-old", "l-new", "not-in-list"};
  auto out = ArticleRanking::withListenedAtBottom(
      list, [](const FeedItemPtr& i) { return i->id; }, ArticleRanking::in(listened));
  EXPECT_EQ(idsOf(out), (Ids{"u-old", "u-new", "u-mid", "l-new", "l-old"}));
  // The hot feed order is exactly the listened-at-bottom order of the given list.
  EXPECT_EQ(idsOf(ArticleRanking::byHotFeed(list, ArticleRanking::in(listened))), idsOf(out));
}

// For one-element vectors moved in, the same buffer comes back, so no element is copied or
// reallocated.
TEST_F(RankingTest, ShortListsComeBackWithoutCopying) {
  const std::set<std::string> listened{"a"};
  auto one = items({{.id = "a", .age = hours(1)}});
  const auto* buffer = one.data();
  auto out = ArticleRanking::withListenedAtBottom(
      std::move(one), [](const FeedItemPtr& i) { return i->id; }, ArticleRanking::in(listened));
  EXPECT_EQ(out.data(), buffer);

  std::vector<Article> articles = {article({.id = "x"})};
  const auto* articleBuffer = articles.data();
  EXPECT_EQ(ArticleRanking::byCreatedAtDesc(std::move(articles)).data(), articleBuffer);

  auto single = items({{.id = "p"}});
  const auto* itemBuffer = single.data();
  EXPECT_EQ(ArticleRanking::byPublishedAtDesc(std::move(single)).data(), itemBuffer);
}

// ---- creation and publication order -------------------------------------------------------------

TEST_F(RankingTest, ByCreatedAtDescPutsUndatedLast) {
  // The undated article has no creation time, ranks as epoch and so comes last.
  std::vector<Article> in = {article({.id = "undated"}), article({.id = "old", .age = hours(9)}),
                             article({.id = "new", .age = minutes(9)})};
  EXPECT_EQ(idsOf(ArticleRanking::byCreatedAtDesc(in)), (Ids{"new", "old", "undated"}));
}

TEST_F(RankingTest, ByPublishedAtDescUsesTheItemTimeThenTheArticleTimes) {
  // Builds an item whose own time and article times are set independently, to exercise each step
  // of the publishedAtOf fallback.
  auto make = [](std::string id, std::optional<engine::WallTime> itemPublished,
                 std::optional<engine::WallTime> created,
                 std::optional<engine::WallTime> published) {
    Article a = article({.id = id});
    a.createdAt = created;
    a.publishedAt = published;
    auto built = *FeedItem::fromArticle(a, "en");
    built.publishedAt = itemPublished;
    return std::make_shared<const FeedItem>(built);
  };
  const auto n = fixedNow();
  // The input order is scrambled so that only the fallback chain decides the result.
  std::vector<FeedItemPtr> in = {
      make("nothing", std::nullopt, std::nullopt, std::nullopt),
      make("created-2h", std::nullopt, n - hours(2), n - minutes(1)),  // creation beats publication
      make("item-1h", n - hours(1), n - hours(50), std::nullopt),      // the item's own time first
      make("published-3h", std::nullopt, std::nullopt, n - hours(3)),
  };
  EXPECT_EQ(idsOf(ArticleRanking::byPublishedAtDesc(in)),
            (Ids{"item-1h", "created-2h", "published-3h", "nothing"}));
}

// ---- categories --------------------------------------------------------------------------------

TEST_F(RankingTest, CategoryOverlap) {
  struct Case {
    Ids article;
    Ids subscribed;
    bool overlaps;
  };
  // Names are compared trimmed and case-insensitively, including Cyrillic. An empty or all-blank
  // subscription overlaps every article, while an article with no categories overlaps no non-empty
  // subscription.
  const Case cases[] = {
      {{"Sports "}, {"sports"}, true},
      {{"Sports"}, {"  ", ""}, true},
      {{"Sports"}, {}, true},
      {{}, {"Sports"}, false},
      {{"Politics", "Technology & AI"}, {"technology & ai"}, true},
      {{"Politics"}, {"Sports", "Business"}, false},
      {{"Спорт"}, {" СПОРТ "}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArticleRanking::overlapsCategories(c.article, c.subscribed), c.overlaps)
        << ::testing::PrintToString(c.article) << " vs " << ::testing::PrintToString(c.subscribed);
  }
}

}  // namespace
}  // namespace vantrel
