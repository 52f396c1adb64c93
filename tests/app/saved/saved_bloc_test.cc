// SavedBloc with a scripted repository, an in-memory segment store and a real preference file:
// optimistic saves and their rollback, pending saves that survive a reload, the 14-day window, the
// merge and stored order, the mix mode and its seeds, the filter, and the session reset.

#include "app/features/saved/presentation/bloc/saved_bloc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "tests/app/support/recording_app_repository.h"

namespace {

using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using namespace vantrel;
using std::chrono::hours;

// In-memory SavedSegmentsSource. It records every call in `calls` in the order it arrives, so
// tests can check which store operation ran last. `stored` keeps the newest save at the front.
class MemorySegments final : public SavedSegmentsSource {
 public:
  std::vector<DailySegment> stored;
  std::vector<std::string> calls;
  std::optional<std::string> failSave;

  engine::Task<std::vector<DailySegment>> load() override {
    calls.push_back("load");
    co_return stored;
  }
  // The call is recorded before the optional throw. A failing save therefore still shows up in
  // `calls`, but it leaves `stored` untouched, which is the state a rollback test expects.
  engine::Task<void> save(DailySegment s) override {
    calls.push_back("save:" + s.id);
    if (failSave) throw std::runtime_error(*failSave);
    stored.insert(stored.begin(), s);
    co_return;
  }
  engine::Task<void> remove(std::string id) override {
    calls.push_back("remove:" + id);
    // Removes every segment with a matching id, so a duplicate id leaves nothing behind.
    std::erase_if(stored, [&](const DailySegment& s) { return s.id == id; });
    co_return;
  }
};

// Article with distinct English and Spanish titles, so a test can tell which language the queue is
// labelled in. A null savedAt gives an undated save.
Article article(const std::string& id, std::optional<engine::WallTime> savedAt) {
  Article a;
  a.id = id;
  a.title = "Title " + id;
  a.titleEs = "Título " + id;
  a.savedAt = savedAt;
  return a;
}

// Segment counterpart of `article`. A null savedAt lets the bloc stamp its own save time.
DailySegment segment(const std::string& id, std::optional<engine::WallTime> savedAt) {
  DailySegment s;
  s.id = id;
  s.category = "horoscope";
  s.title = "Segment " + id;
  s.savedAt = savedAt;
  return s;
}

std::vector<std::string> idsOf(const std::vector<FeedItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i->id);
  return out;
}

using Ids = std::vector<std::string>;

// Each test gets its own preference file in a directory named after the process id and the test
// name, so concurrent runs and other tests never share stored order or mix mode.
class SavedBlocTest : public ::testing::Test {
 protected:
  SavedBlocTest() {
    dir_ = std::filesystem::temp_directory_path() /
           ("saved_bloc_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run that had the same process id and test name, so every
    // test starts with no stored keys.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // Teardown runs in a set order. The bloc goes first so it starts no new work, then detached
  // tasks are cancelled while the store they may reference still exists, and only then are the
  // store and its directory released.
  ~SavedBlocTest() override {
    bloc.reset();
    engine::cancelDetachedTasks();
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Opens the store once and caches it. The bloc's `preferences` factory and the test helpers both
  // come through here, so values set with setPref are what the bloc reads, and storedOrder sees
  // what the bloc wrote.
  engine::Task<std::shared_ptr<engine::PreferenceStore>> openStore() {
    if (!store_) store_ = co_await engine::PreferenceStore::open(dir_ / "preferences.json");
    co_return store_;
  }
  std::shared_ptr<engine::PreferenceStore> prefs() {
    // `this` is passed as a coroutine parameter rather than captured, because the lambda object is
    // a temporary. Parameters are copied into the coroutine frame, while captures would dangle
    // once the lambda is destroyed. The setPref lambdas pass their values the same way.
    engine::spawn([](SavedBlocTest* t) -> engine::Task<void> { co_await t->openStore(); }(this));
    loop.runUntilIdle();
    return store_;
  }
  // Writes synchronously from the test's point of view: the write is spawned and the fake loop is
  // drained before returning.
  void setPref(const std::string& key, std::vector<std::string> value) {
    auto store = prefs();
    engine::spawn([](std::shared_ptr<engine::PreferenceStore> s, std::string k,
                     std::vector<std::string> v) -> engine::Task<void> {
      co_await s->setStringList(k, v);
    }(store, key, std::move(value)));
    loop.runUntilIdle();
  }
  void setPref(const std::string& key, std::string value) {
    auto store = prefs();
    engine::spawn([](std::shared_ptr<engine::PreferenceStore> s, std::string k,
                     std::string v) -> engine::Task<void> {
      co_await s->setString(k, v);
    }(store, key, std::move(value)));
    loop.runUntilIdle();
  }
  // Yields nullopt while the key was never written. The segment test relies on this to show that a
  // segment save leaves the order alone.
  std::optional<Ids> storedOrder() { return prefs()->getStringList(SavedBloc::kOrderKey); }

  // Builds the bloc without any auth event, so it stays in its initial state until a test signs in
  // or sends an event. Every published state is appended to `states` in order.
  void make() {
    SavedBlocDependencies deps;
    deps.repository = &repo;
    deps.segments = segments;
    deps.preferences = [this] { return openStore(); };
    deps.authStates = &auth;
    bloc = std::make_unique<SavedBloc>(std::move(deps));
    sub = bloc->listen([this](const SavedState& s) { states.push_back(s); });
  }
  // Signed in and loaded with what the repository and the segment store hold.
  void makeLoaded() {
    make();
    auth.add(AuthState{AuthChangeEvent::signedIn, std::nullopt});
    loop.runUntilIdle();
    ASSERT_TRUE(loaded()) << "not loaded";
  }
  // Null unless the current state is SavedLoaded.
  const SavedLoaded* loaded() const { return std::get_if<SavedLoaded>(&bloc->state()); }
  // An empty result means either that the queue is loaded and empty or that the bloc has not
  // loaded at all.
  Ids queue() const { return loaded() ? idsOf(loaded()->savedItems) : Ids{}; }
  // Virtual clock of the fake loop. Save times are built relative to it, so the window and
  // ordering checks do not depend on real time.
  engine::WallTime now() const { return loop.now(); }

  FakeLoop loop;
  LogCapture log;
  vantrel::testing::RecordingAppRepository repo;
  // Shared so the test keeps a handle to inspect `calls` and `stored` after handing the store to
  // the bloc.
  std::shared_ptr<MemorySegments> segments = std::make_shared<MemorySegments>();
  engine::ReplayStream<AuthState> auth;
  std::unique_ptr<SavedBloc> bloc;
  std::vector<SavedState> states;
  engine::Subscription sub;

 private:
  std::filesystem::path dir_;
  std::shared_ptr<engine::PreferenceStore> store_;
};

// ---- loading --------------------------------------------------------------------------------

TEST_F(SavedBlocTest, FirstLoadGoesThroughLoadingToTheMergedQueue) {
  // Save times of -30h for a1, -5h for s1 and -1h for a2 give the ascending merged order a1, s1,
  // a2, across both sources.
  repo.savedArticles = {article("a2", now() - hours(1)), article("a1", now() - hours(30))};
  segments->stored = {segment("s1", now() - hours(5))};
  makeLoaded();
  // At least two states are expected: the loading state and then the loaded one.
  ASSERT_GE(states.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<SavedLoading>(states[0]));
  // Oldest save first, segments and articles mixed by their save time.
  EXPECT_EQ(queue(), (Ids{"a1", "s1", "a2"}));
  EXPECT_EQ(loaded()->savedIds, (std::set<std::string>{"a1", "a2", "s1"}));
  EXPECT_EQ(loaded()->currentFilter, SavedFilter::today);
  EXPECT_EQ(loaded()->mixSeed, 0);
  EXPECT_EQ(loaded()->queueMixMode, QueueMixMode::recommended);
}

// A save 15 days old is dropped. A save exactly kWindowSeconds old is kept, so the boundary is
// inclusive. A save 13 days old is kept, and the undated one survives.
TEST_F(SavedBlocTest, TheFourteenDayWindowDropsOlderSavesAndKeepsUndatedOnes) {
  repo.savedArticles = {article("old", now() - hours(24 * 15)),
                        article("edge", now() - std::chrono::seconds(SavedBloc::kWindowSeconds)),
                        article("recent", now() - hours(24 * 13)),
                        article("undated", std::nullopt)};
  makeLoaded();
  // Undated counts as saved at the epoch and comes first.
  EXPECT_EQ(queue(), (Ids{"undated", "edge", "recent"}));
}

// The stored order is b, gone, a. The unknown id "gone" is skipped, b and a lead in the stored
// order, and c, which has no stored place, follows in merged order.
TEST_F(SavedBlocTest, TheStoredOrderComesFirstAndNewSavesFollowInMergedOrder) {
  repo.savedArticles = {article("a", now() - hours(3)), article("b", now() - hours(2)),
                        article("c", now() - hours(1))};
  setPref(SavedBloc::kOrderKey, Ids{"b", "gone", "a"});
  makeLoaded();
  EXPECT_EQ(queue(), (Ids{"b", "a", "c"}));
}

// Exercises the ordering rule directly, without a bloc or any I/O.
TEST(SavedOrderRules, OrderedDigestItemsTable) {
  auto item = [](const std::string& id, const std::string& title) {
    auto i = std::make_shared<FeedItem>();
    i->id = id;
    i->title = title;
    return FeedItemPtr(i);
  };
  struct Case {
    const char* name;
    std::vector<FeedItemPtr> merged;
    Ids stored;
    // Written as id/title so the duplicate-id case can show which of the two copies survived.
    std::vector<std::string> expected;  // id/title
  };
  // In the last case, "zzz" matches nothing. The result a/2, b/1 shows that the later "a" replaces
  // the earlier one at the earlier one's position.
  const std::vector<Case> cases = {
      {"no stored order", {item("a", "1"), item("b", "1")}, {}, {"a/1", "b/1"}},
      {"a single item ignores the order", {item("a", "1")}, {"x", "a"}, {"a/1"}},
      {"stored then the rest",
       {item("a", "1"), item("b", "1"), item("c", "1")},
       {"c", "a"},
       {"c/1", "a/1", "b/1"}},
      {"one id twice: the later item at the earlier place",
       {item("a", "1"), item("b", "1"), item("a", "2")},
       {"zzz"},
       {"a/2", "b/1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const auto& i : saved_detail::orderedDigestItems(c.merged, c.stored)) {
      got.push_back(i->id + "/" + i->title);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// A failing first fetch ends in SavedError with a fixed user-facing message, while the log keeps
// the backend's reason.
TEST_F(SavedBlocTest, AFailedFirstLoadShowsTheError) {
  repo.failNext("fetchSavedArticles", "timeout");
  make();
  auth.add(AuthState{AuthChangeEvent::signedIn, std::nullopt});
  loop.runUntilIdle();
  ASSERT_TRUE(std::holds_alternative<SavedError>(bloc->state()));
  EXPECT_EQ(std::get<SavedError>(bloc->state()).message, "Could not load saved articles.");
  EXPECT_TRUE(log.contains("Saved items load failed: timeout"));
}

// After a successful load, a failing reload publishes no error and leaves the last queue in place.
TEST_F(SavedBlocTest, AFailedReloadKeepsThePublishedQueue) {
  repo.savedArticles = {article("a", now() - hours(1))};
  makeLoaded();
  repo.failNext("fetchSavedArticles", "timeout");
  bloc->add(LoadSavedItems{"en"});
  loop.runUntilIdle();
  EXPECT_EQ(queue(), Ids{"a"});
  EXPECT_TRUE(log.contains("Saved items load failed: timeout"));
}

// The gate keeps the fetch pending. The Spanish titles must therefore come from relabelling the
// items already held, and they stay Spanish once the fetch completes.
TEST_F(SavedBlocTest, SwitchingTheLanguageRelabelsTheQueueBeforeTheBackendAnswers) {
  repo.savedArticles = {article("a", now() - hours(1))};
  makeLoaded();
  EXPECT_EQ(loaded()->savedItems[0]->title, "Title a");
  auto gate = repo.hold("fetchSavedArticles");
  bloc->add(LoadSavedItems{"es"});
  loop.runUntilIdle();
  EXPECT_EQ(loaded()->savedItems[0]->title, "Título a");
  EXPECT_EQ(bloc->languageCode(), "es");
  gate->complete();
  loop.runUntilIdle();
  EXPECT_EQ(loaded()->savedItems[0]->title, "Título a");
}

// ---- optimistic saves -----------------------------------------------------------------------

TEST_F(SavedBlocTest, SavingFromTheInitialStatePublishesAOneItemQueue) {
  // Nothing is signed in or loaded. The save itself publishes a loaded state with the default
  // filter, stamps savedAt with the current time because the article had none, and writes the
  // stored order.
  make();
  auto item = FeedItem::fromArticle(article("a", std::nullopt), "en");
  bloc->add(ToggleSaved{item});
  loop.runUntilIdle();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(queue(), Ids{"a"});
  EXPECT_EQ(loaded()->currentFilter, SavedFilter::today);
  EXPECT_EQ(loaded()->savedItems[0]->savedAt, now());
  EXPECT_EQ(repo.calls, Ids{"saveArticle:a"});
  EXPECT_EQ(storedOrder(), Ids{"a"});
}

// Before the first load the queue on screen is only the new save; the order the listener chose
// earlier is still the stored one and must survive with the new id at its end.
TEST_F(SavedBlocTest, SavingBeforeTheFirstLoadKeepsTheStoredOrder) {
  // The stored order is x, y. Saving a and then y shows a, y on screen, and the stored order
  // becomes x, y, a: y keeps its place and only the new id a is appended.
  setPref(SavedBloc::kOrderKey, Ids{"x", "y"});
  make();
  bloc->add(ToggleSaved{FeedItem::fromArticle(article("a", std::nullopt), "en")});
  bloc->add(ToggleSaved{FeedItem::fromArticle(article("y", std::nullopt), "en")});
  loop.runUntilIdle();
  EXPECT_EQ(queue(), (Ids{"a", "y"}));
  EXPECT_EQ(storedOrder(), (Ids{"x", "y", "a"}));
}

// The gate holds the backend save, and failNext makes it fail once released. Between the two
// phases the optimistic state is visible. Afterwards the queue, savedIds, stored order and pending
// set are all back to the original.
TEST_F(SavedBlocTest, ABackendFailureRollsTheOptimisticSaveBack) {
  repo.savedArticles = {article("a", now() - hours(1))};
  makeLoaded();
  auto gate = repo.hold("saveArticle");
  repo.failNext("saveArticle", "permission denied");
  bloc->add(ToggleSaved{FeedItem::fromArticle(article("b", std::nullopt), "en")});
  loop.runUntilIdle();
  // On screen at once, while the backend still works on it.
  EXPECT_EQ(queue(), (Ids{"a", "b"}));
  EXPECT_EQ(storedOrder(), (Ids{"a", "b"}));
  gate->complete();
  loop.runUntilIdle();
  EXPECT_EQ(queue(), Ids{"a"});
  EXPECT_FALSE(loaded()->savedIds.contains("b"));
  EXPECT_EQ(storedOrder(), Ids{"a"});
  EXPECT_TRUE(bloc->pendingSaveIds().empty());
  EXPECT_TRUE(log.contains("Toggle save persist failed: permission denied"));
}

// The reload returns a and c without b. The pending save b is appended after the merged backend
// list, giving a, c, b.
TEST_F(SavedBlocTest, AReloadOvertakingAPendingSaveStillShowsItAtTheEnd) {
  repo.savedArticles = {article("a", now() - hours(2)), article("c", now() - hours(1))};
  makeLoaded();
  auto gate = repo.hold("saveArticle");
  bloc->add(ToggleSaved{FeedItem::fromArticle(article("b", std::nullopt), "en")});
  loop.runUntilIdle();
  // The backend has not stored b yet when the reload asks it.
  bloc->add(LoadSavedItems{"en"});
  loop.runUntilIdle();
  EXPECT_EQ(queue(), (Ids{"a", "c", "b"}));
  EXPECT_EQ(bloc->pendingSaveIds(), Ids{"b"});

  // Once the save completes and the backend lists b with savedAt now, the merge places b last by
  // time, and the pending entry is dropped.
  gate->complete();
  loop.runUntilIdle();
  repo.savedArticles.push_back(article("b", now()));
  bloc->add(LoadSavedItems{"en"});
  loop.runUntilIdle();
  // Caught up: the backend's copy replaces the pending one, which is forgotten.
  EXPECT_EQ(queue(), (Ids{"a", "c", "b"}));
  EXPECT_TRUE(bloc->pendingSaveIds().empty());
}

// Both toggles are queued before the loop runs. The second sees the item as already saved and
// removes it, so the backend gets exactly one save and one removal, and nothing stays pending.
TEST_F(SavedBlocTest, SavingTwiceQuicklyUnsavesTheSecondTime) {
  makeLoaded();
  auto item = FeedItem::fromArticle(article("a", std::nullopt), "en");
  bloc->add(ToggleSaved{item});
  bloc->add(ToggleSaved{item});
  loop.runUntilIdle();
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(repo.count("saveArticle:a"), 1);
  EXPECT_EQ(repo.count("removeSavedArticle:a"), 1);
  EXPECT_TRUE(bloc->pendingSaveIds().empty());
}

// Unlike a failed save, a failed removal is not rolled back. The item stays off screen and only a
// log line records the failure, with a message that lacks the word "persist".
TEST_F(SavedBlocTest, AFailedBackendRemovalLeavesTheItemRemovedOnScreen) {
  repo.savedArticles = {article("a", now() - hours(1))};
  makeLoaded();
  repo.failNext("removeSavedArticle", "offline");
  bloc->add(ToggleSaved{loaded()->savedItems[0]});
  loop.runUntilIdle();
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(log.contains("Toggle save failed: offline"));
}

// An item with an empty id publishes no state and reaches no backend save.
TEST_F(SavedBlocTest, ItemsWithoutAnIdAreIgnored) {
  makeLoaded();
  const auto before = states.size();
  bloc->add(ToggleSaved{FeedItem::fromArticle(article("", std::nullopt), "en")});
  loop.runUntilIdle();
  EXPECT_EQ(states.size(), before);
  EXPECT_EQ(repo.count("saveArticle"), 0);
}

// ---- segments -------------------------------------------------------------------------------

TEST_F(SavedBlocTest, SegmentsAreSavedInTheStoreAndRemovedThroughTheirItem) {
  // A segment save goes to the segment store, not the repository, and it is stamped with the
  // current time.
  makeLoaded();
  bloc->add(ToggleSaved{FeedItem::fromSegment(segment("s1", std::nullopt))});
  loop.runUntilIdle();
  EXPECT_EQ(queue(), Ids{"s1"});
  EXPECT_EQ(loaded()->savedItems[0]->savedAt, now());
  EXPECT_EQ(segments->calls.back(), "save:s1");
  // A segment save leaves the stored order alone.
  EXPECT_FALSE(storedOrder());
  EXPECT_EQ(repo.count("saveArticle"), 0);

  // Toggling the item taken from the queue removes it through the segment store.
  bloc->add(ToggleSaved{loaded()->savedItems[0]});
  loop.runUntilIdle();
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(segments->calls.back(), "remove:s1");
}

// The ToggleSavedSegment event path with a failing store: the optimistic entry and its pending id
// are both undone.
TEST_F(SavedBlocTest, AFailedSegmentSaveIsRolledBack) {
  makeLoaded();
  segments->failSave = "store locked";
  bloc->add(ToggleSavedSegment{segment("s1", std::nullopt)});
  loop.runUntilIdle();
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(bloc->pendingSaveIds().empty());
  EXPECT_TRUE(log.contains("Toggle saved segment persist failed: store locked"));
}

// ---- filter, mix and reorder ----------------------------------------------------------------

TEST_F(SavedBlocTest, TheFilterKeepsAChosenDateWhenTodayIsChosenAgain) {
  // Returning to today keeps the previously chosen date in selectedDate, so switching back does
  // not lose it.
  makeLoaded();
  const auto day = now() - hours(48);
  bloc->add(ChangeSavedFilter{SavedFilter::dateSelection, day});
  loop.runUntilIdle();
  EXPECT_EQ(loaded()->currentFilter, SavedFilter::dateSelection);
  bloc->add(ChangeSavedFilter{SavedFilter::today, std::nullopt});
  loop.runUntilIdle();
  EXPECT_EQ(loaded()->currentFilter, SavedFilter::today);
  EXPECT_EQ(loaded()->selectedDate, day);
}

// Each random request yields a new nonzero seed, even when the virtual clock has not moved, and
// publishes exactly one state. Switching back to recommended keeps the last seed and stores the
// mode by name.
TEST_F(SavedBlocTest, RandomTwiceGivesTwoSeedsAndRecommendedKeepsTheLastOne) {
  makeLoaded();
  bloc->add(ChangeQueueMixMode{QueueMixMode::random});
  loop.runUntilIdle();
  const auto first = loaded()->mixSeed;
  EXPECT_NE(first, 0);
  const auto published = states.size();
  // Same instant on the virtual clock: still a reshuffle.
  bloc->add(ChangeQueueMixMode{QueueMixMode::random});
  loop.runUntilIdle();
  const auto second = loaded()->mixSeed;
  EXPECT_NE(second, first);
  EXPECT_EQ(states.size(), published + 1);
  loop.advance(std::chrono::milliseconds(5));
  bloc->add(ChangeQueueMixMode{QueueMixMode::random});
  loop.runUntilIdle();
  EXPECT_NE(loaded()->mixSeed, second);
  const auto third = loaded()->mixSeed;
  bloc->add(ChangeQueueMixMode{QueueMixMode::recommended});
  loop.runUntilIdle();
  EXPECT_EQ(loaded()->queueMixMode, QueueMixMode::recommended);
  EXPECT_EQ(loaded()->mixSeed, third);
  EXPECT_EQ(prefs()->getString(SavedBloc::kMixModeKey), "recommended");
}

// Mode names are matched exactly. A missing key, a differently cased name or an unknown name all
// fall back to recommended.
TEST_F(SavedBlocTest, TheFirstLoadTakesTheStoredMixMode) {
  struct Case {
    std::optional<std::string> stored;
    QueueMixMode expected;
  };
  const std::vector<Case> cases = {{std::nullopt, QueueMixMode::recommended},
                                   {"asAdded", QueueMixMode::asAdded},
                                   {"random", QueueMixMode::random},
                                   {"Random", QueueMixMode::recommended},
                                   {"shuffle", QueueMixMode::recommended}};
  // Each case builds a fresh bloc with makeLoaded, replacing the one from the previous case, so
  // each first load reads that case's stored value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<none>"));
    if (c.stored) {
      setPref(SavedBloc::kMixModeKey, *c.stored);
    } else {
      engine::spawn([](std::shared_ptr<engine::PreferenceStore> s) -> engine::Task<void> {
        co_await s->remove(SavedBloc::kMixModeKey);
      }(prefs()));
      loop.runUntilIdle();
    }
    makeLoaded();
    EXPECT_EQ(loaded()->queueMixMode, c.expected);
  }
}

// The reorder list holds c, an item with no id, and a. The blank item is ignored, the omitted b
// goes after the given ones, savedIds is unchanged, and the new order is stored and applied again
// by the next load.
TEST_F(SavedBlocTest, ReorderPutsTheGivenItemsFirstAndKeepsTheOmittedOnes) {
  repo.savedArticles = {article("a", now() - hours(3)), article("b", now() - hours(2)),
                        article("c", now() - hours(1))};
  makeLoaded();
  auto items = loaded()->savedItems;
  auto blank = std::make_shared<FeedItem>();
  bloc->add(ReorderDigestQueue{{items[2], FeedItemPtr(blank), items[0]}});
  loop.runUntilIdle();
  EXPECT_EQ(queue(), (Ids{"c", "a", "b"}));
  EXPECT_EQ(loaded()->savedIds, (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(storedOrder(), (Ids{"c", "a", "b"}));
  // And the next load honours it.
  bloc->add(LoadSavedItems{"en"});
  loop.runUntilIdle();
  EXPECT_EQ(queue(), (Ids{"c", "a", "b"}));
}

// ---- session --------------------------------------------------------------------------------

TEST_F(SavedBlocTest, SignOutResetsAndSigningInAgainLoadsTheNewListenersQueue) {
  repo.savedArticles = {article("ann-1", now() - hours(1))};
  makeLoaded();
  auto gate = repo.hold("saveArticle");
  bloc->add(ToggleSaved{FeedItem::fromArticle(article("ann-2", std::nullopt), "en")});
  loop.runUntilIdle();
  ASSERT_EQ(bloc->pendingSaveIds(), Ids{"ann-2"});

  auth.add(AuthState{AuthChangeEvent::signedOut, std::nullopt});
  loop.runUntilIdle();
  EXPECT_TRUE(std::holds_alternative<SavedInitial>(bloc->state()));
  EXPECT_TRUE(bloc->pendingSaveIds().empty());

  states.clear();
  repo.savedArticles = {article("bob-1", now() - hours(1))};
  auth.add(AuthState{AuthChangeEvent::signedIn, std::nullopt});
  loop.runUntilIdle();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<SavedLoading>(states[0]));
  EXPECT_EQ(queue(), Ids{"bob-1"});
  // Releases the held save so its task finishes before teardown.
  gate->complete();
  loop.runUntilIdle();
}

// The fetch started at sign-in completes only after sign-out, and its result must not be
// published.
TEST_F(SavedBlocTest, ALoadOfThePreviousListenerDoesNotPublishAfterSignOut) {
  repo.savedArticles = {article("ann-1", now() - hours(1))};
  make();
  auto gate = repo.hold("fetchSavedArticles");
  auth.add(AuthState{AuthChangeEvent::signedIn, std::nullopt});
  loop.runUntilIdle();
  auth.add(AuthState{AuthChangeEvent::signedOut, std::nullopt});
  loop.runUntilIdle();
  gate->complete();
  loop.runUntilIdle();
  EXPECT_TRUE(std::holds_alternative<SavedInitial>(bloc->state()));
}

// The session announced at start-up reloads the digest in the app's language, also when it
// arrives right behind the app's own first load.
TEST_F(SavedBlocTest, SessionEventsLoadInTheAppLanguage) {
  repo.savedArticles = {article("a", now() - hours(1))};
  std::string appLanguage = "es";
  SavedBlocDependencies deps;
  deps.repository = &repo;
  deps.segments = segments;
  deps.preferences = [this] { return openStore(); };
  deps.authStates = &auth;
  deps.appLanguage = [&appLanguage] { return appLanguage; };
  bloc = std::make_unique<SavedBloc>(std::move(deps));
  EXPECT_EQ(bloc->languageCode(), "es");
  bloc->add(LoadSavedItems{"es"});
  auth.add(AuthState{AuthChangeEvent::initialSession, std::nullopt});
  loop.runUntilIdle();
  EXPECT_EQ(bloc->languageCode(), "es");
  ASSERT_TRUE(loaded());
  EXPECT_EQ(loaded()->savedItems[0]->title, "Título a");

  appLanguage = "en";
  auth.add(AuthState{AuthChangeEvent::tokenRefreshed, std::nullopt});
  loop.runUntilIdle();
  EXPECT_EQ(bloc->languageCode(), "en");
}

// passwordRecovery, userUpdated and userDeleted trigger no fetch, while tokenRefreshed triggers
// exactly one more.
TEST_F(SavedBlocTest, AuthEventsThatDoNotChangeTheListenerDoNothing) {
  makeLoaded();
  const int fetches = repo.count("fetchSavedArticles");
  for (auto e : {AuthChangeEvent::passwordRecovery, AuthChangeEvent::userUpdated,
                 AuthChangeEvent::userDeleted}) {
    auth.add(AuthState{e, std::nullopt});
    loop.runUntilIdle();
  }
  EXPECT_EQ(repo.count("fetchSavedArticles"), fetches);
  auth.add(AuthState{AuthChangeEvent::tokenRefreshed, std::nullopt});
  loop.runUntilIdle();
  EXPECT_EQ(repo.count("fetchSavedArticles"), fetches + 1);
}

}  // namespace
