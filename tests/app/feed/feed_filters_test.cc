/*
 * Checks the feed filter rules: dropping articles tagged as originals, which articles each
 * category chip shows, the subscription match, the preferred region, and how resolveFilters
 * chooses categories and regions. Filters named in the request win; otherwise the stored profile
 * row is used, and the onboarding choices only when there is no profile. The resolve cases run the
 * coroutine on a FakeLoop through a fixture whose fake repository records its calls and whose
 * onboarding readers count their reads. This lets each case assert which sources were consulted as
 * well as the result.
 */
#include "app/core/utils/feed_filters.h"

#include <gtest/gtest.h>

#include "../support/fake_app_repository.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "feed_test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;
using std::chrono::hours;
using std::chrono::minutes;
using Ids = std::vector<std::string>;

// Tags match with case and surrounding spaces ignored, so "  Original " and "ORIGINAL" are
// dropped. "originals" is a different word and stays.
TEST(FeedFilterRules, ExcludeOriginalsKeepsOrder) {
  std::vector<Article> in = {article({.id = "a"}), article({.id = "orig", .tags = {"  Original "}}),
                             article({.id = "b", .tags = {"analysis", "originals"}}),
                             article({.id = "orig2", .tags = {"x", "ORIGINAL"}}),
                             article({.id = "c"})};
  // The kept articles come back in their input order.
  EXPECT_EQ(idsOf(FeedFilterRules::excludeOriginals(in)), (Ids{"a", "b", "c"}));
}

TEST(FeedFilterRules, VisibleArticlesPerChip) {
  // The fixed now turns each fixture age into a creation time, and the HOT chip orders by that
  // time.
  engine::testing::FakeLoop loop(fixedNow());
  FeedFilterRules rules;
  rules.categories = {"Sports"};
  rules.articles = {
      article({.id = "hot-old", .age = hours(5), .categories = {"Politics"}, .isHot = true}),
      article({.id = "tech-lower", .age = hours(1), .categories = {"technology & ai"}}),
      article({.id = "tech", .age = hours(2), .categories = {"Technology & AI"}}),
      article({.id = "hot-new", .age = hours(1), .categories = {"Sports"}, .isHot = true}),
      article({.id = "hot-original", .age = minutes(1), .isHot = true, .tags = {"original"}}),
      article({.id = "hot-undated", .categories = {"Sports"}, .isHot = true}),
  };
  struct Case {
    std::optional<std::string> chip;
    Ids shown;
  };
  // Under All, only the original is dropped and input order holds. HOT keeps hot non-originals
  // newest first (hot-new 1h, hot-old 5h), with the undated one last. A category chip matches its
  // text exactly, so "technology & ai" is left out. Sports keeps input order.
  const Case cases[] = {
      {std::nullopt, {"hot-old", "tech-lower", "tech", "hot-new", "hot-undated"}},
      {"HOT", {"hot-new", "hot-old", "hot-undated"}},
      {"Technology & AI", {"tech"}},
      {"Sports", {"hot-new", "hot-undated"}},
      {"hot",
       {}},  // chip keys are exact: lower-case "hot" is an (absent) category, not the hot chip
  };
  for (const auto& c : cases) {
    rules.selectedCategory = c.chip;
    // The chip is streamed so a failing row names its case, with "All" for no chip.
    EXPECT_EQ(idsOf(rules.visibleArticles()), c.shown) << c.chip.value_or("All");
  }
}

// With no chip selected, the article must share a subscribed category, ignoring case and spaces ("
// Sports" matches "sports"). With any chip selected the check always passes.
TEST(FeedFilterRules, SubscriptionAppliesOnlyUnderAll) {
  FeedFilterRules rules;
  rules.categories = {"sports"};
  const Article politics = article({.id = "p", .categories = {"Politics"}});
  const Article sports = article({.id = "s", .categories = {" Sports"}});
  EXPECT_FALSE(rules.matchesSubscribedCategories(politics));
  EXPECT_TRUE(rules.matchesSubscribedCategories(sports));
  for (const char* chip : {"HOT", "Business"}) {
    rules.selectedCategory = chip;
    EXPECT_TRUE(rules.matchesSubscribedCategories(politics)) << chip;
  }
}

TEST(FeedFilterRules, PreferredRegionIsTheFirstResolvedRegion) {
  FeedFilterRules rules;
  // No regions gives no preferred region; otherwise the first listed one is used.
  EXPECT_EQ(rules.preferredRegion(), std::nullopt);
  rules.regions = {"Europe", "Asia"};
  EXPECT_EQ(rules.preferredRegion(), "Europe");
}

// Writes the coroutine's result through out, so plain test code can read it once the loop has
// drained.
engine::Task<void> resolveInto(FeedFilterSources sources, std::optional<Ids> categories,
                               std::optional<Ids> regions, std::optional<FeedFilters>* out) {
  *out = co_await FeedFilterRules::resolveFilters(std::move(sources), std::move(categories),
                                                  std::move(regions));
}

class FeedFiltersResolve : public ::testing::Test {
 protected:
  // Spawns the resolve, runs the loop until no work is left, and throws if it never completed. A
  // stalled coroutine then fails the case instead of yielding an empty optional.
  FeedFilters run(std::optional<Ids> categories, std::optional<Ids> regions) {
    std::optional<FeedFilters> out;
    engine::spawn(resolveInto(sources(), categories, regions, &out));
    loop.runAll();
    if (!out) throw std::runtime_error("resolveFilters did not finish");
    return *out;
  }
  // Both onboarding readers bump the same counter, so one count shows whether either was read.
  FeedFilterSources sources() {
    return FeedFilterSources{&repo,
                             [this]() -> engine::Task<Ids> {
                               ++onboardingReads;
                               co_return onboardingCategories;
                             },
                             [this]() -> engine::Task<std::optional<std::string>> {
                               ++onboardingReads;
                               co_return onboardingRegion;
                             }};
  }

  engine::testing::FakeLoop loop{fixedNow()};
  FakeAppRepository repo;
  Ids onboardingCategories;
  std::optional<std::string> onboardingRegion;
  int onboardingReads = 0;
};

// Once either list is given, the missing one becomes empty and the given values are kept as they
// are. The region "mars" is not normalized, and two empty lists still count as given.
TEST_F(FeedFiltersResolve, GivenFiltersAreUsedAsTheyAre) {
  struct Case {
    std::optional<Ids> categories, regions;
    FeedFilters expected;
  };
  const Case cases[] = {
      {Ids{"Sports"}, Ids{"Europe"}, {{"Sports"}, {"Europe"}}},
      {Ids{"Sports"}, std::nullopt, {{"Sports"}, {}}},
      {std::nullopt, Ids{"mars"}, {{}, {"mars"}}},
      {Ids{}, Ids{}, {{}, {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.categories, c.regions), c.expected);
  }
  EXPECT_TRUE(repo.callsTo("getProfile").empty())
      << "no profile read when the request names filters";
  EXPECT_EQ(onboardingReads, 0);
}

TEST_F(FeedFiltersResolve, ProfileRowGivesTheFilters) {
  struct Case {
    const char* name;
    nlohmann::ordered_json row;
    FeedFilters expected;
  };
  // Blank entries are dropped, non-text entries become text (7 becomes "7"), and a non-list value
  // yields no categories. The region is trimmed and matched case-insensitively ("europe" becomes
  // "Europe"). An unknown region maps to "North America", while a blank or null one gives none.
  const Case cases[] = {
      {"list and region",
       {{"selected_categories", {"Sports", "", "Business"}}, {"preferred_region", " europe "}},
       {{"Sports", "Business"}, {"Europe"}}},
      {"categories not a list",
       {{"selected_categories", "Sports"}, {"preferred_region", nullptr}},
       {{}, {}}},
      {"entries turned into text", {{"selected_categories", {7, "World"}}}, {{"7", "World"}, {}}},
      {"unknown region",
       {{"selected_categories", nlohmann::json::array()}, {"preferred_region", "Mars"}},
       {{}, {"North America"}}},
      {"blank region", {{"preferred_region", "  "}}, {{}, {}}},
  };
  for (const auto& c : cases) {
    // Each case replaces the profile row before its own run.
    repo.profile.thenReturn(c.row);
    EXPECT_EQ(run(std::nullopt, std::nullopt), c.expected) << c.name;
  }
  EXPECT_EQ(onboardingReads, 0);
}

// With no profile row, the onboarding categories are used and "asia" becomes "Asia". The profile
// is still read on every run, hence two calls.
TEST_F(FeedFiltersResolve, WithoutProfileTheOnboardingChoicesApply) {
  onboardingCategories = {"Science", "Health"};
  onboardingRegion = "asia";
  EXPECT_EQ(run(std::nullopt, std::nullopt), (FeedFilters{{"Science", "Health"}, {"Asia"}}));
  onboardingRegion = std::nullopt;
  EXPECT_EQ(run(std::nullopt, std::nullopt), (FeedFilters{{"Science", "Health"}, {}}));
  EXPECT_EQ(repo.callsTo("getProfile").size(), 2u);
}

// A failing profile read is not thrown to the caller. It yields empty filters and exactly one log
// line with the error text.
TEST_F(FeedFiltersResolve, AFailedReadGivesEmptyFiltersAndALogLine) {
  engine::testing::LogCapture log;
  repo.profile.thenFail("profile table unreachable");
  EXPECT_EQ(run(std::nullopt, std::nullopt), FeedFilters{});
  EXPECT_EQ(log.lines(), (Ids{"Failed to read feed filters: profile table unreachable"}));
}

}  // namespace
}  // namespace vantrel
