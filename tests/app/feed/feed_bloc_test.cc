/*
 * Behaviour tests for FeedBloc driven through a fake repository, a controllable listened-ids
 * source and onboarding callbacks, all on a fake loop. Each test adds events, runs the loop, and
 * then checks the published states, which the fixture records as one-line strings through
 * describe(). It also checks the repository calls the bloc made and the lines it logged. The tests
 * cover where the filters come from, filtering and ranking of fetched articles, category chips and
 * the hot query, errors, and moving finished articles down without refetching.
 */
#include "app/features/feed/presentation/bloc/feed_bloc.h"

#include <gtest/gtest.h>

#include <memory>

#include "../support/fake_app_repository.h"
#include "engine/observable.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "feed_test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;
using std::chrono::hours;
using std::chrono::minutes;
using Ids = std::vector<std::string>;

// The finished-articles set as the feed sees it, under the test's control.
struct FakeListenedIds {
  // Holds the finished ids. Tests change it with add(), and the bloc sees the change through the
  // listen callback in source().
  engine::Observable<IdSet> ids;
  // Counts how often the bloc asks the source to load, so a test can check it was both started and
  // awaited.
  int ensureLoadedCalls = 0;

  // Builds a new set with the id added and publishes it. Adding an id already present gives an
  // equal set, and a test expects no new feed state from it.
  void add(const std::string& id) { ids.set(ids.value().with(id)); }

  // The three callables capture this, so this object must outlive the bloc. The fixture declares
  // it before the bloc so it is destroyed after.
  ListenedIdsSource source() {
    return ListenedIdsSource{
        [this]() -> engine::Task<void> {
          ++ensureLoadedCalls;
          co_return;
        },
        [this]() -> const IdSet& { return ids.value(); },
        [this](std::function<void()> onChange) {
          return ids.listen([cb = std::move(onChange)](const IdSet&) { cb(); });
        }};
  }
};

std::string join(const Ids& ids) {
  std::string out;
  // Comma-joins without a trailing comma, e.g. {"a","b"} gives "a,b" and an empty list gives "".
  for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

// One line per state: "Loading", "Loaded[a,b] cats=Sports sel=HOT", "Error: …".
std::string describe(const FeedState& s) {
  if (std::holds_alternative<FeedInitial>(s)) return "Initial";
  if (std::holds_alternative<FeedLoading>(s)) return "Loading";
  if (auto* e = std::get_if<FeedError>(&s)) return "Error: " + e->message;
  // Only FeedLoaded is left, so std::get cannot fail here.
  const auto& l = std::get<FeedLoaded>(s);
  // An unset selected category is shown as "All".
  return "Loaded[" + join(idsOf(l.items)) + "] cats=" + join(l.categories) +
         " sel=" + l.selectedCategory.value_or("All");
}

// Builds a profile row the fake repository returns from getProfile. A missing region becomes JSON
// null.
nlohmann::ordered_json profileRow(const Ids& categories, std::optional<std::string> region) {
  nlohmann::ordered_json row;
  row["selected_categories"] = categories;
  row["preferred_region"] =
      region ? nlohmann::ordered_json(*region) : nlohmann::ordered_json(nullptr);
  return row;
}

class FeedBlocTest : public ::testing::Test {
 protected:
  FeedBlocTest() {
    FeedBlocDependencies deps;
    deps.repository = &repo;
    deps.listened = listened.source();
    // The onboarding callbacks read the fixture fields when awaited, not at construction, so a
    // test can set them later.
    deps.onboardingCategories = [this]() -> engine::Task<Ids> { co_return onboardingCategories; };
    deps.onboardingRegion = [this]() -> engine::Task<std::optional<std::string>> {
      co_return onboardingRegion;
    };
    bloc = std::make_unique<FeedBloc>(std::move(deps));
    // Records every state the bloc publishes, including repeats, for takeStates() to compare.
    subscription = bloc->listen([this](const FeedState& s) { states.push_back(describe(s)); });
  }

  // Throws if the bloc is not in the loaded state, which fails the test.
  const FeedLoaded& loaded() const { return std::get<FeedLoaded>(bloc->state()); }
  // The published states since the last call.
  Ids takeStates() { return std::exchange(states, {}); }

  engine::testing::FakeLoop loop{fixedNow()};
  engine::testing::LogCapture log;
  FakeAppRepository repo;
  FakeListenedIds listened;
  Ids onboardingCategories;
  std::optional<std::string> onboardingRegion;
  std::unique_ptr<FeedBloc> bloc;
  Ids states;
  // Declared last, so it is destroyed first, before the bloc and the recorded states it writes to.
  engine::Subscription subscription;
};

// The articles the server answers for a Sports/Europe listener (fetch order is not rank order).
std::vector<Article> sportsAnswer() {
  // "original" carries the Original tag, "silent" has no English narration and "politics" is
  // outside Sports, so the loaded feed must drop all three.
  return {
      article({.id = "fresh", .age = minutes(20), .categories = {"Sports"}}),
      article(
          {.id = "global", .age = minutes(150), .regions = {"Global"}, .categories = {"Sports"}}),
      article(
          {.id = "original", .age = minutes(5), .categories = {"Sports"}, .tags = {"Original"}}),
      article({.id = "silent", .age = minutes(5), .categories = {"Sports"}, .narratedEn = false}),
      article({.id = "politics", .age = minutes(5), .categories = {"Politics"}}),
      article(
          {.id = "europe", .age = minutes(100), .regions = {"Europe"}, .categories = {"sports "}}),
      article(
          {.id = "yesterday", .age = hours(30), .regions = {"Global"}, .categories = {"Sports"}}),
  };
}

TEST_F(FeedBlocTest, LoadPublishesLoadingThenTheFilteredRankedFeed) {
  repo.userFeed.thenReturn(sportsAnswer());
  bloc->add(LoadFeed{"en", Ids{"Sports"}, Ids{"Europe"}});
  loop.runAll();

  // Kept items are ranked: "global" is 150 min old with tier 1, "europe" is 100 min old with tier
  // 2 because "sports " matches once trimmed, "fresh" has tier 3, and "yesterday" is in bucket 4
  // despite its Global tag.
  EXPECT_EQ(takeStates(),
            (Ids{"Loading", "Loaded[global,europe,fresh,yesterday] cats=Sports sel=All"}));
  ASSERT_EQ(repo.calls.size(), 1u) << "filters given in the event: no profile read";
  const auto& call = repo.calls[0];
  EXPECT_EQ(call.operation, "getUserFeed");
  EXPECT_EQ(call.categories, Ids{"Sports"});
  EXPECT_EQ(call.languageCode, "en");
  EXPECT_EQ(call.region, "Europe");
  EXPECT_GE(listened.ensureLoadedCalls, 2) << "started at construction and awaited by the fetch";
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FeedBlocTest, ItemsAreBuiltForTheLoadedLanguage) {
  // Only the Spanish article is kept for "es". Its title comes from the Spanish field.
  auto spanish = article({.id = "es", .age = minutes(1), .narratedEn = false});
  spanish.titleEs = "Noticia";
  spanish.audioUrlEs = "https://media.example/es.m4a";
  auto englishOnly = article({.id = "en-only", .age = minutes(2)});
  repo.userFeed.thenReturn({spanish, englishOnly});
  bloc->add(LoadFeed{"es", Ids{}, Ids{}});
  loop.runAll();

  ASSERT_EQ(idsOf(loaded().items), Ids{"es"});
  EXPECT_EQ(loaded().items[0]->title, "Noticia");
  EXPECT_EQ(repo.calls.at(0).languageCode, "es");
  // An empty regions list in the event sends no region.
  EXPECT_EQ(repo.calls.at(0).region, std::nullopt);
}

TEST_F(FeedBlocTest, WhereTheFiltersComeFrom) {
  struct Case {
    const char* name;
    std::optional<Ids> categories, regions;
    std::optional<nlohmann::ordered_json> profile;
    Ids expectedCategories;
    std::optional<std::string> expectedRegion;
    size_t profileReads;
  };
  // Filters given in the event are used as they are. Only when both are absent does the bloc read
  // the profile, and if that returns nothing it uses onboarding. Regions are capitalised on the
  // way, so "asia" becomes "Asia" and "oceania" becomes "Oceania".
  const Case cases[] = {
      {"both given", Ids{"Sports"}, Ids{"Europe"}, std::nullopt, {"Sports"}, "Europe", 0},
      {"categories only: no region",
       Ids{"Sports"},
       std::nullopt,
       std::nullopt,
       {"Sports"},
       std::nullopt,
       0},
      {"neither: the profile",
       std::nullopt,
       std::nullopt,
       profileRow({"Business"}, "asia"),
       {"Business"},
       "Asia",
       1},
      {"neither and no profile: onboarding",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"Health"},
       "Oceania",
       1},
  };
  onboardingCategories = {"Health"};
  onboardingRegion = "oceania";
  for (const auto& c : cases) {
    // The fake repository keeps calls across loop runs, so each case clears them to count only its
    // own.
    repo.calls.clear();
    // A profile that is there but must not be read when the event names the filters.
    repo.profile.otherwise(profileRow({"Business"}, "Asia"));
    // Queued answers are used once. Cases that expect no profile read queue nothing, so only the
    // default remains.
    if (c.profileReads) repo.profile.thenReturn(c.profile);
    repo.userFeed.thenReturn({});
    bloc->add(LoadFeed{"en", c.categories, c.regions});
    loop.runAll();
    EXPECT_EQ(repo.callsTo("getProfile").size(), c.profileReads) << c.name;
    auto feed = repo.callsTo("getUserFeed");
    ASSERT_EQ(feed.size(), 1u) << c.name;
    EXPECT_EQ(feed[0].categories, c.expectedCategories) << c.name;
    EXPECT_EQ(feed[0].region, c.expectedRegion) << c.name;
    EXPECT_EQ(loaded().categories, c.expectedCategories) << c.name;
  }
}

TEST_F(FeedBlocTest, FailedLoadAndFailedRefreshPublishTheirMessages) {
  repo.userFeed.thenFail("connection refused");
  bloc->add(LoadFeed{"en", Ids{}, Ids{}});
  loop.runAll();
  // The raw repository message is logged and the state carries a fixed user-facing text.
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Error: Could not load the feed."}));

  repo.userFeed.thenReturn({article({.id = "a", .age = minutes(1)})});
  bloc->add(RefreshFeed{"en", std::nullopt, std::nullopt});
  loop.runAll();
  repo.userFeed.thenFail("timed out");
  bloc->add(RefreshFeed{"en", std::nullopt, std::nullopt});
  loop.runAll();
  // The first refresh recovers from the error state straight to Loaded with no Loading in between.
  EXPECT_EQ(takeStates(), (Ids{"Loaded[a] cats= sel=All", "Error: Could not refresh the feed."}))
      << "a refresh never shows the loading state";
  EXPECT_EQ(log.lines(),
            (Ids{"Feed load failed: connection refused", "Feed refresh failed: timed out"}));
}

TEST_F(FeedBlocTest, RefreshReplacesTheListWithoutLoading) {
  // Two queued answers: the load gets the first and the refresh the second.
  repo.userFeed.thenReturn({article({.id = "a", .age = minutes(1)})})
      .thenReturn(
          {article({.id = "a", .age = minutes(1)}), article({.id = "b", .age = minutes(2)})});
  bloc->add(LoadFeed{"en", Ids{}, Ids{}});
  loop.runAll();
  const auto firstItem = loaded().items.at(0);
  bloc->add(RefreshFeed{"en", Ids{}, Ids{}});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[a] cats= sel=All", "Loaded[a,b] cats= sel=All"}));
  EXPECT_NE(loaded().items.at(0), firstItem) << "a refetch builds new items";
}

class FeedChipTest : public FeedBlocTest {
 protected:
  // A listener subscribed to Sports and Technology, with a loaded "All" feed.
  void loadAll() {
    // Subscribed to Sports and Tech in Europe. s2 is hot, which the HOT chip test relies on.
    repo.profile.otherwise(profileRow({"Sports", "Tech"}, "Europe"));
    repo.userFeed.thenReturn({
        article({.id = "s1", .age = minutes(10), .categories = {"Sports"}}),
        article({.id = "t1", .age = minutes(20), .categories = {"Tech"}}),
        article({.id = "s2", .age = minutes(30), .categories = {"Sports"}, .isHot = true}),
    });
    bloc->add(LoadFeed{"en", std::nullopt, std::nullopt});
    loop.runAll();
    ASSERT_EQ(takeStates(), (Ids{"Loading", "Loaded[s1,t1,s2] cats=Sports,Tech sel=All"}));
    // Clears the load's calls so that chip tests count only their own.
    repo.calls.clear();
  }
};

TEST_F(FeedChipTest, AChipPublishesAtOnceFromHeldArticlesThenFetches) {
  loadAll();
  // Holds the next fetch open so the locally filtered state can be seen before the answer is
  // released.
  repo.userFeed.thenHold();
  bloc->add(FilterFeedByCategory{"Tech"});
  loop.runUntilIdle();
  // The local list is the held "All" articles filtered to the chip, so only t1.
  EXPECT_EQ(takeStates(), (Ids{"Loaded[t1] cats=Sports,Tech sel=Tech"}))
      << "before the backend answers";
  auto feed = repo.callsTo("getUserFeed");
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].categories, Ids{"Tech"}) << "the one selected category goes to the backend";
  EXPECT_EQ(feed[0].region, "Europe");
  EXPECT_EQ(repo.callsTo("getProfile").size(), 1u) << "the filters are re-read";

  // Released in reverse age order, the answer is published ranked newest first.
  repo.userFeed.release(0, {article({.id = "t2", .age = minutes(5), .categories = {"Tech"}}),
                            article({.id = "t1", .age = minutes(20), .categories = {"Tech"}})});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loaded[t2,t1] cats=Sports,Tech sel=Tech"}));

  repo.calls.clear();
  // Selecting the already selected chip publishes nothing and makes no repository call.
  bloc->add(FilterFeedByCategory{"Tech"});
  loop.runAll();
  EXPECT_TRUE(takeStates().empty()) << "the selected chip again does nothing";
  EXPECT_TRUE(repo.calls.empty());
}

TEST_F(FeedChipTest, AChipWhoseCategoryWasUnsubscribedFallsBackToAll) {
  loadAll();
  repo.userFeed.thenReturn({article({.id = "s1", .age = minutes(10), .categories = {"Sports"}})});
  bloc->add(FilterFeedByCategory{"Sports"});
  loop.runAll();
  // First the local filter of the held articles, then the fetched answer.
  EXPECT_EQ(takeStates(), (Ids{"Loaded[s1,s2] cats=Sports,Tech sel=Sports",
                               "Loaded[s1] cats=Sports,Tech sel=Sports"}));

  // The listener drops Sports from the profile; the next fetch clears the selection.
  repo.profile.otherwise(profileRow({"Tech"}, "Europe"));
  // The refresh's profile read now returns only Tech, so the Sports selection falls back to All
  // and s1 is filtered out as unsubscribed.
  repo.userFeed.thenReturn({
      article({.id = "t1", .age = minutes(20), .categories = {"Tech"}}),
      article({.id = "s1", .age = minutes(10), .categories = {"Sports"}}),
  });
  bloc->add(RefreshFeed{"en", std::nullopt, std::nullopt});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loaded[t1] cats=Tech sel=All"}));
  EXPECT_EQ(repo.callsTo("getUserFeed").back().categories, Ids{"Tech"});
}

TEST_F(FeedChipTest, HotUsesTheHotQueryWithoutTheSubscriptionFilter) {
  loadAll();
  // h-listened is marked finished before the hot answer arrives. States published by the mark are
  // discarded.
  listened.add("h-listened");
  loop.runAll();
  takeStates();
  repo.articles.thenReturn({
      article({.id = "h-old", .age = hours(6), .categories = {"Politics"}, .isHot = true}),
      article({.id = "h-listened", .age = minutes(1), .categories = {"Sports"}, .isHot = true}),
      article({.id = "not-hot", .age = minutes(2), .categories = {"Sports"}}),
      article({.id = "h-new", .age = minutes(3), .categories = {"Business"}, .isHot = true}),
      article({.id = "h-original", .age = minutes(4), .isHot = true, .tags = {"original"}}),
      article({.id = "h-silent", .age = minutes(4), .isHot = true, .narratedEn = false}),
  });
  bloc->add(FilterFeedByCategory{"HOT"});
  loop.runAll();
  // Locally only s2 is hot. From the answer, not-hot, h-original (tag in lower case) and h-silent
  // are dropped, but Politics and Business are kept. h-new (3 min) leads h-old (6 h), and
  // h-listened goes last as finished.
  EXPECT_EQ(takeStates(), (Ids{"Loaded[s2] cats=Sports,Tech sel=HOT",
                               "Loaded[h-new,h-old,h-listened] cats=Sports,Tech sel=HOT"}));
  auto hot = repo.callsTo("getArticles");
  ASSERT_EQ(hot.size(), 1u);
  EXPECT_EQ(hot[0].isHot, true);
  // The subscription is sent as the categories of the hot query even though the answer is not
  // filtered by it.
  EXPECT_EQ(hot[0].categories, (Ids{"Sports", "Tech"}));
  EXPECT_TRUE(repo.callsTo("getUserFeed").empty());
}

TEST_F(FeedBlocTest, HotWithoutSubscriptionSendsNoCategories) {
  repo.userFeed.thenReturn({});
  bloc->add(LoadFeed{"en", Ids{}, Ids{}});
  loop.runAll();
  repo.articles.thenReturn({});
  bloc->add(FilterFeedByCategory{"HOT"});
  loop.runAll();
  auto hot = repo.callsTo("getArticles");
  ASSERT_EQ(hot.size(), 1u);
  // An empty subscription is sent as no categories at all, not as an empty list.
  EXPECT_EQ(hot[0].categories, std::nullopt);
}

TEST_F(FeedChipTest, AFailedChipFetchKeepsTheLocalListAndOnlyLogs) {
  loadAll();
  repo.userFeed.thenFail("server error 500");
  bloc->add(FilterFeedByCategory{"Sports"});
  loop.runAll();
  // Only the local state is published. The failure does not replace it with an error.
  EXPECT_EQ(takeStates(), (Ids{"Loaded[s1,s2] cats=Sports,Tech sel=Sports"}));
  EXPECT_EQ(log.lines(), Ids{"Feed category fetch failed: server error 500"});
}

TEST_F(FeedChipTest, AChipAfterAnErrorShowsTheArticlesStillHeld) {
  loadAll();
  // One failure for the refresh and one for the chip's own fetch.
  repo.userFeed.thenFail("offline").thenFail("offline");
  bloc->add(RefreshFeed{"en", std::nullopt, std::nullopt});
  loop.runAll();
  bloc->add(FilterFeedByCategory{"Tech"});
  loop.runAll();
  // After the error state the chip still filters the articles from the last successful load.
  EXPECT_EQ(takeStates(),
            (Ids{"Error: Could not refresh the feed.", "Loaded[t1] cats=Sports,Tech sel=Tech"}));
}

class FeedListenedTest : public FeedBlocTest {
 protected:
  void loadFour() {
    repo.userFeed.thenReturn({
        article({.id = "a", .age = minutes(1)}),
        article({.id = "b", .age = minutes(2)}),
        article({.id = "c", .age = minutes(3)}),
        article({.id = "d", .age = minutes(4)}),
    });
    bloc->add(LoadFeed{"en", Ids{}, Ids{}});
    loop.runAll();
    // Ages 1 to 4 min, so the ranked order matches the ids.
    ASSERT_EQ(takeStates(), (Ids{"Loading", "Loaded[a,b,c,d] cats= sel=All"}));
    repo.calls.clear();
  }
};

TEST_F(FeedListenedTest, AFinishedArticleMovesToTheEndWithoutAFetch) {
  loadFour();
  const auto before = loaded().items;
  listened.add("b");
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loaded[a,c,d,b] cats= sel=All"}));
  EXPECT_TRUE(repo.calls.empty()) << "no fetch";
  const auto& after = loaded().items;
  // Shared pointers are compared, not ids, to show that items are reused, not rebuilt.
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[3], before[1]) << "the same item objects, only reordered";

  listened.add("b-unrelated");  // not in the list
  listened.add("b");            // no change of the set
  loop.runAll();
  EXPECT_TRUE(takeStates().empty());

  // "a" is placed after "b", which was finished earlier: the mark appends to the end and does not
  // re-sort the listened tail.
  listened.add("a");
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loaded[c,d,b,a] cats= sel=All"}))
      << "after the ones finished earlier";
}

TEST_F(FeedListenedTest, AMoveToBottomOfTheLastItemPublishesNothing) {
  loadFour();
  // "d" is already last, so moving it changes nothing and nothing is published.
  listened.add("d");
  loop.runAll();
  EXPECT_TRUE(takeStates().empty());
  // An id not in the list is ignored without publishing.
  bloc->add(MoveArticleToBottom{"missing"});
  loop.runAll();
  EXPECT_TRUE(takeStates().empty());
}

TEST_F(FeedListenedTest, FinishedBeforeTheFirstListAreRankedNotMoved) {
  // The load waits while two articles are marked finished.
  repo.userFeed.thenHold();
  bloc->add(LoadFeed{"en", Ids{}, Ids{}});
  loop.runUntilIdle();
  listened.add("a");
  listened.add("c");
  loop.runUntilIdle();
  repo.userFeed.release(
      0, {article({.id = "a", .age = minutes(1)}), article({.id = "b", .age = minutes(2)}),
          article({.id = "c", .age = minutes(3)}), article({.id = "d", .age = minutes(4)})});
  loop.runAll();
  // Ranking places a and c after b and d, newest first among the listened (a 1 min, c 3 min).
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[b,d,a,c] cats= sel=All"}));
  // The first list already reflects them: the next finished article moves alone.
  listened.add("b");
  loop.runAll();
  // b is appended after c, not ranked in among the listened, which would give d,a,b,c.
  EXPECT_EQ(takeStates(), (Ids{"Loaded[d,a,c,b] cats= sel=All"}));
}

// With nothing loaded there is no list to reorder, so the state stays Initial.
TEST_F(FeedBlocTest, MoveToBottomIsIgnoredBeforeTheFeedIsLoaded) {
  bloc->add(MoveArticleToBottom{"a"});
  loop.runAll();
  EXPECT_TRUE(takeStates().empty());
  EXPECT_TRUE(std::holds_alternative<FeedInitial>(bloc->state()));
}

TEST_F(FeedBlocTest, OverlappingFetchesBothPublishAndTheLastToFinishWins) {
  repo.userFeed.thenHold().thenHold();
  bloc->add(LoadFeed{"en", Ids{}, Ids{}});
  bloc->add(RefreshFeed{"en", Ids{}, Ids{}});
  loop.runUntilIdle();
  // Fetches are not serialised: both are in flight at once.
  ASSERT_EQ(repo.userFeed.heldCount(), 2u) << "the second fetch starts while the first waits";
  repo.userFeed.release(1, {article({.id = "second", .age = minutes(1)})});
  loop.runAll();
  repo.userFeed.release(0, {article({.id = "first", .age = minutes(1)})});
  loop.runAll();
  // Both answers are published in the order they arrive, so the older request, released last,
  // replaces the newer one.
  EXPECT_EQ(takeStates(),
            (Ids{"Loading", "Loaded[second] cats= sel=All", "Loaded[first] cats= sel=All"}));
}

TEST_F(FeedBlocTest, AFetchRanksWithTheChipCurrentWhenItsAnswerArrives) {
  // The load gets an empty answer and the refresh is held.
  repo.userFeed.thenReturn({}).thenHold();
  bloc->add(LoadFeed{"en", Ids{"Sports", "Tech"}, Ids{}});
  loop.runAll();
  bloc->add(RefreshFeed{"en", Ids{"Sports", "Tech"}, Ids{}});
  loop.runUntilIdle();
  repo.userFeed.thenReturn({});
  repo.profile.otherwise(profileRow({"Sports", "Tech"}, std::nullopt));
  bloc->add(FilterFeedByCategory{"Tech"});
  loop.runAll();
  // The chip's own fetch returned nothing, and the held list was empty.
  EXPECT_EQ(describe(bloc->state()), "Loaded[] cats=Sports,Tech sel=Tech");
  // The refresh asked for everything; its answer arrives with "Tech" selected.
  repo.userFeed.release(0, {article({.id = "s", .age = minutes(1), .categories = {"Sports"}}),
                            article({.id = "t", .age = minutes(2), .categories = {"Tech"}})});
  // The held refresh answer is filtered by the chip selected now, so "s" is dropped.
  loop.runAll();
  EXPECT_EQ(describe(bloc->state()), "Loaded[t] cats=Sports,Tech sel=Tech");
}

}  // namespace
}  // namespace vantrel
