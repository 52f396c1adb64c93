// The read cache: time-to-live, invalidation by writes, and reads that overlap a write.

#include "response_cache.h"

#include <gtest/gtest.h>

namespace local_backend {
namespace {

using namespace std::chrono_literals;

// This holds the time the cache reads through its clock callback, and tests move it forward by
// hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
};

HttpResponse answer(std::string body) {
  return HttpResponse{200, {}, std::move(body)};
}

TEST(ResponseCache, ServesWithinTheTimeToLiveOnly) {
  FakeClock clock;
  // The arguments are the time-to-live, the byte bound and a clock function. The lambda captures
  // clock by reference, so each later change to clock.now is seen by the cache.
  ResponseCache cache(1000ms, 1 << 20, [&] { return clock.now; });
  cache.store("k", cache.generation(), answer("a"));
  ASSERT_TRUE(cache.find("k"));
  EXPECT_EQ(cache.find("k")->body, "a");
  clock.now += 999ms;
  EXPECT_TRUE(cache.find("k"));
  // At exactly 1000ms after storing, the entry is gone. An entry is served only while its age is
  // below the time-to-live: 999ms hits and 1000ms misses.
  clock.now += 1ms;
  EXPECT_FALSE(cache.find("k"));
  EXPECT_FALSE(cache.find("other"));
}

TEST(ResponseCache, AWriteHidesEverythingReadBeforeIt) {
  FakeClock clock;
  ResponseCache cache(60s, 1 << 20, [&] { return clock.now; });
  cache.store("k", cache.generation(), answer("before"));
  // invalidate makes every earlier entry unfindable, while new stores under the fresh generation
  // are found again.
  cache.invalidate();
  EXPECT_FALSE(cache.find("k"));
  cache.store("k", cache.generation(), answer("after"));
  EXPECT_EQ(cache.find("k")->body, "after");
}

// store takes the generation read when the request began. After invalidate the current generation
// differs, so the response is dropped instead of cached, because it may predate the write.
TEST(ResponseCache, AReadThatOverlappedAWriteIsNotKept) {
  ResponseCache cache(60s, 1 << 20);
  const auto startedAt = cache.generation();  // the read begins
  cache.invalidate();                         // a write finishes meanwhile
  cache.store("k", startedAt, answer("maybe stale"));
  EXPECT_FALSE(cache.find("k"));
}

TEST(ResponseCache, OffWhenTheTimeToLiveIsZero) {
  // A zero time-to-live means no age is below it, so nothing stored is ever found.
  ResponseCache cache(0ms, 1 << 20);
  cache.store("k", cache.generation(), answer("a"));
  EXPECT_FALSE(cache.find("k"));
}

// Entries are evicted oldest first until the new one fits within the 10-byte bound.
TEST(ResponseCache, OldestEntriesMakeRoomWithinTheByteBound) {
  ResponseCache cache(60s, 10);
  cache.store("a", cache.generation(), answer("1234"));
  cache.store("b", cache.generation(), answer("1234"));
  cache.store("c", cache.generation(), answer("1234"));  // 12 bytes > 10: "a" goes
  EXPECT_FALSE(cache.find("a"));
  EXPECT_TRUE(cache.find("b"));
  EXPECT_TRUE(cache.find("c"));
  // An 11-byte body can never fit under 10 bytes. It is not stored and evicts nothing, so "c"
  // stays.
  cache.store("huge", cache.generation(), answer(std::string(11, 'x')));  // never fits
  EXPECT_FALSE(cache.find("huge"));
  EXPECT_TRUE(cache.find("c"));
}

// cacheKey combines the request with the role and the claims JSON. A different user, a different
// role, or an Accept header asking for one object each yields a different key.
TEST(ResponseCache, KeysSeparateUsersAndRequests) {
  HttpRequest req;
  req.method = "GET";
  req.path = "/saved_articles";
  req.rawQuery = "select=id";
  const std::string alice = cacheKey(req, "authenticated", R"({"sub":"a"})");
  EXPECT_NE(alice, cacheKey(req, "authenticated", R"({"sub":"b"})"));
  EXPECT_NE(alice, cacheKey(req, "anon", R"({"sub":"a"})"));
  HttpRequest single = req;
  single.headers["accept"] = "application/vnd.pgrst.object+json";
  EXPECT_NE(alice, cacheKey(single, "authenticated", R"({"sub":"a"})"));
  // Field boundaries cannot be shifted to forge another request's key.
  HttpRequest a = req, b = req;
  // "/x" with "yz" and "/xy" with "z" would concatenate to the same text. The key must therefore
  // mark where the path ends and the query begins.
  a.path = "/x";
  a.rawQuery = "yz";
  b.path = "/xy";
  b.rawQuery = "z";
  EXPECT_NE(cacheKey(a, "anon", "{}"), cacheKey(b, "anon", "{}"));
}

}  // namespace
}  // namespace local_backend
