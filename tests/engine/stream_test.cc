/*
 * Covers Stream delivery and subscriptions, the deferred replay of ReplayStream, firstWhere as an
 * awaitable, change-only notification in Observable, and log capture. Plain Stream delivery
 * happens inside add(), with no loop turn needed, while ReplayStream's replay and the spawned task
 * need the FakeLoop each test builds to run.
 */
#include "engine/stream.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/observable.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"

using engine::testing::FakeLoop;

TEST(Stream, DeliversToCurrentListenersAndStopsWhenSubscriptionEnds) {
  FakeLoop loop;
  engine::Stream<int> s;
  std::vector<int> a, b;
  auto subA = s.listen([&](int v) { a.push_back(v); });
  {
    auto subB = s.listen([&](int v) { b.push_back(v); });
    s.add(1);
  }
  s.add(2);
  // After cancel a gets nothing more, and with both subscriptions gone the stream has no
  // listeners.
  subA.cancel();
  s.add(3);
  EXPECT_EQ(a, (std::vector<int>{1, 2}));
  EXPECT_EQ(b, (std::vector<int>{1}));
  EXPECT_EQ(s.listenerCount(), 0u);
}

TEST(Stream, ListenerMayCancelItselfOrOthersWhileDelivering) {
  FakeLoop loop;
  engine::Stream<int> s;
  std::vector<std::string> calls;
  engine::Subscription second;
  auto first = s.listen([&](int) {
    calls.push_back("first");
    // Cancelling second during the same add() stops it from being called for that value, even
    // though it was listening when delivery began.
    second.cancel();
  });
  second = s.listen([&](int) { calls.push_back("second"); });
  s.add(1);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST(Stream, SubscriptionOutlivingTheStreamIsHarmless) {
  FakeLoop loop;
  engine::Subscription sub;
  {
    engine::Stream<int> s;
    sub = s.listen([](int) {});
  }
  sub.cancel();
  EXPECT_FALSE(sub.active());
}

TEST(ReplayStream, NewListenerGetsLatestFirstThenLiveValues) {
  FakeLoop loop;
  engine::ReplayStream<std::string> s;
  s.add("old");
  s.add("latest");
  std::vector<std::string> got;
  auto sub = s.listen([&](const std::string& v) { got.push_back(v); });
  // The replay is queued for the next loop turn rather than run inside listen().
  EXPECT_TRUE(got.empty());
  loop.runUntilIdle();
  s.add("live");
  EXPECT_EQ(got, (std::vector<std::string>{"latest", "live"}));
}

TEST(ReplayStream, ReplayIsSkippedWhenANewerValueArrivedFirst) {
  FakeLoop loop;
  engine::ReplayStream<int> s;
  s.add(1);
  std::vector<int> got;
  auto sub = s.listen([&](int v) { got.push_back(v); });
  // Delivered straight away; when the queued replay of 1 runs it finds a newer value already sent,
  // so it drops it.
  s.add(2);
  loop.runUntilIdle();
  EXPECT_EQ(got, std::vector<int>{2});
}

TEST(Stream, FirstWhereWaitsForAMatchingValue) {
  FakeLoop loop;
  engine::Stream<int> s;
  std::optional<int> found;
  engine::spawn([](engine::Stream<int>& st, std::optional<int>& f) -> engine::Task<void> {
    f = co_await st.firstWhere([](int v) { return v > 10; });
  }(s, found));
  s.add(3);
  // 3 does not match, 12 does; 20 arrives after firstWhere has already removed its listener.
  s.add(12);
  s.add(20);
  loop.runUntilIdle();
  EXPECT_EQ(found, 12);
  EXPECT_EQ(s.listenerCount(), 0u);
}

TEST(Observable, NotifiesOnlyWhenTheValueIsReplacedByADifferentOne) {
  FakeLoop loop;
  engine::Observable<std::set<std::string>> ids;
  std::vector<size_t> sizes;
  auto sub = ids.listen([&](const std::set<std::string>& v) { sizes.push_back(v.size()); });
  ids.set({"a"});
  // An equal set replaces nothing, so no notification is sent.
  ids.set({"a"});
  ids.set({"a", "b"});
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(ids.value().count("b"), 1u);
}

TEST(Log, CaptureCollectsLinesInOrder) {
  engine::testing::LogCapture capture;
  engine::log("[Playback] one");
  engine::log("✅ two");
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[Playback] one", "✅ two"}));
  EXPECT_TRUE(capture.containsPrefix("✅ "));
}
