// The listened and read marks: loading once per process, the observable set being replaced on
// change, the 80 % rule, and what a later process reads back from the preference file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/core/utils/article_listen_progress.h"
#include "app/core/utils/article_read_tracker.h"
#include "tests/app/utils/store_test_support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::StoreTest;

// The two stores share their behaviour; each test runs against both.
struct MarkStore {
  // Used only in SCOPED_TRACE, so a failure names the store it came from.
  const char* name;
  // The preference key that holds the store's id list; tests seed the file and read it back
  // through this key, so it has to match the key the store itself writes.
  const char* key;
  // Binds a static accessor that returns the live observable by reference: listen() subscribes to
  // it and value() reads the current set.
  std::function<engine::Observable<IdSet>&()> ids;
  std::function<engine::Task<void>()> ensureLoaded;
  // A synchronous lookup in the in-memory set that does not load, so it answers false until a load
  // has finished.
  std::function<bool(const std::string&)> contains;
  std::function<engine::Task<void>(std::string)> mark;
};

// Each entry binds one store's static functions, so every test body below runs unchanged against
// both stores.
const MarkStore kStores[] = {
    {"listened", "article_listen_progress", &ArticleListenProgress::listenedIds,
     &ArticleListenProgress::ensureLoaded, &ArticleListenProgress::isListened,
     &ArticleListenProgress::mark},
    {"read", "article_read_ids", &ArticleReadTracker::readIds, &ArticleReadTracker::ensureLoaded,
     &ArticleReadTracker::isRead, &ArticleReadTracker::mark},
};

class IdMarksTest : public StoreTest {};

// Returns the ids in insertion order, so the matchers check order as well as membership.
std::vector<std::string> idsOf(const IdSet& s) {
  return s.inOrder();
}

// A listener attached before the first load gets exactly one notification, and it carries the
// whole stored list in file order.
TEST_F(IdMarksTest, LoadsTheStoredListAndNotifiesListeners) {
  for (const auto& s : kStores) {
    SCOPED_TRACE(s.name);
    writeFile({{s.key, {"a1", "a2", "a3"}}});
    std::vector<std::vector<std::string>> heard;
    auto sub = s.ids().listen([&](const IdSet& v) { heard.push_back(idsOf(v)); });
    EXPECT_FALSE(s.contains("a1"));  // nothing is known before the first load
    run(s.ensureLoaded());
    EXPECT_THAT(heard, ElementsAre(ElementsAre("a1", "a2", "a3")));
    EXPECT_TRUE(s.contains("a2"));
    EXPECT_FALSE(s.contains("a4"));
    // The empty id is never contained, even after a load.
    EXPECT_FALSE(s.contains(""));
  }
}

TEST_F(IdMarksTest, LoadsOncePerProcessAndASecondCallDuringTheReadReturnsAtOnce) {
  for (const auto& s : kStores) {
    SCOPED_TRACE(s.name);
    writeFile({{s.key, {"a1"}}});
    // start() begins the coroutine without draining the loop, so the test can look at the state
    // between the two calls.
    auto first = testing::start(s.ensureLoaded());
    // The store is opened off the loop thread, so the first read is still in flight here.
    auto second = testing::start(s.ensureLoaded());
    // A second caller does not wait for the first read, so a finished ensureLoaded does not on its
    // own promise a filled set.
    EXPECT_TRUE(second->finished());
    EXPECT_FALSE(first->finished());
    EXPECT_TRUE(s.ids().value().empty());  // the flag was set before the set was filled
    // Draining the loop lets the off-thread read hand its result to the first call.
    loop_.runUntilIdle();
    EXPECT_TRUE(first->finished());
    EXPECT_THAT(idsOf(s.ids().value()), ElementsAre("a1"));

    // Another process writes the file; this one does not read it again.
    run(run(engine::PreferenceStore::instance())->setStringList(s.key, {"zz"}));
    // The load flag stays set for the rest of the process, so this call neither reads the file nor
    // replaces "a1".
    run(s.ensureLoaded());
    EXPECT_THAT(idsOf(s.ids().value()), ElementsAre("a1"));
  }
}

TEST_F(IdMarksTest, MarkAddsWritesInInsertionOrderAndSurvivesARestart) {
  for (const auto& s : kStores) {
    SCOPED_TRACE(s.name);
    writeFile({{s.key, {"old"}}});
    int notifications = 0;
    const IdSet* firstSeen = nullptr;
    IdSet kept;
    // Counting every notification shows which calls changed the set.
    auto sub = s.ids().listen([&](const IdSet& v) {
      ++notifications;
      if (!firstSeen) {
        kept = v;  // a listener may keep what it was handed
        firstSeen = &kept;
      }
    });
    run(s.mark("n1"));  // loads first, then adds
    run(s.mark("n2"));
    run(s.mark("n1"));  // already known: nothing written, nobody notified
    // The empty id is ignored: it causes no notification and no entry in the file.
    run(s.mark(""));
    EXPECT_EQ(notifications, 3);  // load, n1, n2
    // The set handed out at load must still hold only "old" after two marks, so a mark must not
    // alter a set a listener already holds.
    EXPECT_THAT(idsOf(kept), ElementsAre("old"));
    // New ids are appended after the stored ones, in the order they were marked.
    EXPECT_EQ(fileContents()[s.key], nlohmann::json({"old", "n1", "n2"}));

    // restart() acts as a later process, so the next load sees only what reached the file.
    restart();
    run(s.ensureLoaded());
    EXPECT_THAT(idsOf(s.ids().value()), ElementsAre("old", "n1", "n2"));
    EXPECT_TRUE(s.contains("n2"));
  }
}

TEST_F(IdMarksTest, AMarkMadeWhileAnotherCallerIsLoadingKeepsTheStoredMarks) {
  for (const auto& s : kStores) {
    SCOPED_TRACE(s.name);
    writeFile({{s.key, {"s1", "s2"}}});
    auto loading = testing::start(s.ensureLoaded());
    // The mark starts while the load is still in flight; it has to wait for the stored list and
    // add to it, because writing a list of "new" alone would drop "s1" and "s2".
    auto marking = testing::start(s.mark("new"));
    loop_.runUntilIdle();
    ASSERT_TRUE(loading->finished());
    marking->get();
    EXPECT_THAT(idsOf(s.ids().value()), ElementsAre("s1", "s2", "new"));
    EXPECT_EQ(fileContents()[s.key], nlohmann::json({"s1", "s2", "new"}));
  }
}

TEST_F(IdMarksTest, OverlappingMarksAreAllWritten) {
  for (const auto& s : kStores) {
    SCOPED_TRACE(s.name);
    // The key is not seeded in this test, and restart() gives a store that has not loaded yet.
    restart();
    auto a = testing::start(s.mark("a"));
    auto b = testing::start(s.mark("b"));
    auto c = testing::start(s.mark("c"));
    loop_.runUntilIdle();
    a->get();
    b->get();
    c->get();
    // The order of concurrent marks is not fixed; the test checks only that no write overwrote
    // another.
    EXPECT_THAT(fileContents()[s.key].get<std::vector<std::string>>(),
                ::testing::UnorderedElementsAre("a", "b", "c"));
  }
}

class ListenProgressTest : public StoreTest {};

// Worked case: 300 s is 300 000 ms and 80 % of that is 240 000 ms, so 240 s marks and 239.9 s does
// not; 8 s of 10 s sits exactly on the line and marks, so equality counts. A zero, negative or
// sub-millisecond duration never marks, and neither does the empty id.
TEST_F(ListenProgressTest, RecordMarksAtEightyPercentOfWholeMilliseconds) {
  struct Case {
    const char* id;
    std::chrono::microseconds duration;
    std::chrono::microseconds position;
    bool marked;
  };
  const Case cases[] = {
      {"at-240s", 300s, 240s, true},
      {"at-239.9s", 300s, 239900ms, false},
      // 239 999.9 ms is 239 999 whole milliseconds: just short
      {"fraction-below", 300s, std::chrono::microseconds(239999900), false},
      {"past-the-end", 300s, 400s, true},
      {"zero-duration", 0s, 10s, false},
      {"negative-duration", -5s, 10s, false},
      {"sub-millisecond-duration", 500us, 500us, false},
      {"", 300s, 300s, false},
      {"start", 10s, 0s, false},
      {"exactly-8-of-10", 10s, 8s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    run(ArticleListenProgress::record(c.id, c.duration, c.position));
    EXPECT_EQ(ArticleListenProgress::isListened(c.id), c.marked);
  }
  // Only the three marked ids reach the file, in the order they were recorded.
  EXPECT_EQ(fileContents()["article_listen_progress"],
            nlohmann::json({"at-240s", "past-the-end", "exactly-8-of-10"}));
}

TEST_F(ListenProgressTest, RecordAfterTheMarkWritesNothingMore) {
  // 90 s of 100 s is past 80 %, so this first call marks "x".
  run(ArticleListenProgress::record("x", 100s, 90s));
  int notifications = 0;
  auto sub = ArticleListenProgress::listenedIds().listen([&](const IdSet&) { ++notifications; });
  run(ArticleListenProgress::record("x", 100s, 95s));
  run(ArticleListenProgress::record("x", 100s, 100s));
  // Later progress on an id that is already marked changes nothing: no notification and no second
  // entry.
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(fileContents()["article_listen_progress"], nlohmann::json({"x"}));
}

// Only the id is set, which is enough for the helpers tested here.
FeedItemPtr item(std::string id) {
  auto i = std::make_shared<FeedItem>();
  i->id = std::move(id);
  return i;
}

std::vector<std::string> ids(const std::vector<FeedItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i->id);
  return out;
}

// Unlistened items keep their order at the top and listened ones keep their feed order below them.
// The set's own order does not matter: the set L3, L1, L2 still yields L1, L2, L3. An id not in
// the list, such as "zz", is ignored, and when every item is listened the order stays unchanged.
TEST(ListenedOrdering, WithListenedAtBottomIsAStablePartition) {
  const std::vector<FeedItemPtr> items = {item("a"),  item("L1"), item("b"),
                                          item("L2"), item("c"),  item("L3")};
  struct Case {
    std::vector<std::string> listened;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, {"a", "L1", "b", "L2", "c", "L3"}},
      {{"L3", "L1", "L2"}, {"a", "b", "c", "L1", "L2", "L3"}},
      {{"a", "b", "c", "L1", "L2", "L3"}, {"a", "L1", "b", "L2", "c", "L3"}},
      {{"c", "zz"}, {"a", "L1", "b", "L2", "L3", "c"}},
  };
  for (const auto& c : cases) {
    // The set is passed in, so this plain TEST needs no store or file.
    const auto out = ArticleListenProgress::withListenedAtBottom(items, IdSet(c.listened));
    EXPECT_THAT(ids(out), ElementsAreArray(c.expected));
  }
  EXPECT_THAT(ids(items), ElementsAre("a", "L1", "b", "L2", "c", "L3"));  // input untouched
  // An empty list gives an empty result whatever the set holds.
  EXPECT_THAT(ArticleListenProgress::withListenedAtBottom({}, IdSet({"a"})), IsEmpty());
}

// Unlike withListenedAtBottom, unlistenedOf reads the store's own set, which the two mark() calls
// above fill.
TEST_F(ListenProgressTest, UnlistenedOfKeepsTheOrderOfTheRest) {
  run(ArticleListenProgress::mark("b"));
  run(ArticleListenProgress::mark("d"));
  const std::vector<FeedItemPtr> items = {item("a"), item("b"), item("c"), item("d"), item("e")};
  EXPECT_THAT(ids(ArticleListenProgress::unlistenedOf(items)), ElementsAre("a", "c", "e"));
  // The same items, not copies.
  EXPECT_EQ(ArticleListenProgress::unlistenedOf(items)[1], items[2]);
}

TEST(IdSetValue, KeepsFirstOccurrenceOrderAndWithBuildsANewSet) {
  // Duplicates are dropped, and each id keeps the position of its first occurrence.
  const IdSet s({"b", "a", "b", "c"});
  EXPECT_THAT(s.inOrder(), ElementsAre("b", "a", "c"));
  // with() returns a new set and leaves s as it was.
  const IdSet t = s.with("d");
  EXPECT_THAT(s.inOrder(), ElementsAre("b", "a", "c"));
  EXPECT_THAT(t.inOrder(), ElementsAre("b", "a", "c", "d"));
  // Adding an id that is already present gives an equal set.
  EXPECT_EQ(s.with("a"), s);
  // Equality ignores order, while inOrder() does not.
  EXPECT_EQ(IdSet({"a", "b"}), IdSet({"b", "a"}));
  EXPECT_FALSE(IdSet({"a"}) == IdSet({"a", "b"}));
}

}  // namespace
}  // namespace vantrel
