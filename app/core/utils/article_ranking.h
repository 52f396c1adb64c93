#pragma once
// The order in which lists of news are shown.
//
// Main feed: articles the listener has not finished come first, grouped by how fresh they are (four
// age buckets); inside a bucket, stories for everybody ("global") lead, then stories for the
// listener's own region, then the rest, newest first. Finished articles follow, newest first.
//
// Every operation is pure apart from byMainFeed reading the loop's clock once per call. Lists of
// fewer than two elements are handed back without copying where noted, so callers must not rely on
// getting a fresh list. Ties on every key may come out in any order.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/models/article.h"
#include "app/data/models/feed_item.h"
#include "engine/loop.h"

namespace vantrel {

struct ArticleRanking {
  // Whether an article id is among the finished ones.
  using IsListened = std::function<bool(const std::string&)>;

  // Stands in for every missing time, so undated items sort as the oldest.
  static constexpr engine::WallTime epoch{};

  // Age limits of the freshness buckets 1, 2 and 3 (bucket 4 is everything older).
  static constexpr std::chrono::hours kBucketLimits[3] = {
      std::chrono::hours(3), std::chrono::hours(8), std::chrono::hours(24)};

  static engine::WallTime createdAtOf(const Article& article);
  // When the story entered the service: the article's creation, else its publication, else the
  // item's own publication time.
  static engine::WallTime ingestedAtOf(const FeedItem& item);
  // The item's own publication time first, then the article's creation and publication times.
  static engine::WallTime publishedAtOf(const FeedItem& item);

  // 1: under 3 hours old (also: later than now), 2: under 8 hours, 3: under 24 hours, 4: older.
  static int freshnessBucket(engine::WallTime time, engine::WallTime now);
  // 1: tagged global, 2: tagged with the preferred region (normalised), 3: neither.
  static int geoTierFromRegions(const std::vector<std::string>& regions,
                                const std::optional<std::string>& preferred);
  // No effective subscription (nothing left after trimming) matches everything.
  static bool overlapsCategories(const std::vector<std::string>& articleCategories,
                                 const std::vector<std::string>& subscribed);

  static std::vector<FeedItemPtr> byMainFeed(std::vector<FeedItemPtr> items,
                                             const IsListened& listened,
                                             const std::optional<std::string>& preferredRegion);
  // Hot items arrive newest-created first; only the finished ones are moved (and reordered).
  static std::vector<FeedItemPtr> byHotFeed(std::vector<FeedItemPtr> items,
                                            const IsListened& listened);

  // Moves the elements whose id is listened to the end. The others keep their order; the moved
  // ones are ordered newest ingested first. Fewer than two elements come back untouched.
  template <class T, class IdOf>
  static std::vector<T> withListenedAtBottom(std::vector<T> elements, IdOf idOf,
                                             const IsListened& listened) {
    if (elements.size() < 2) return elements;
    std::vector<T> fresh;
    std::vector<T> done;
    for (auto& e : elements) {
      (listened(idOf(e)) ? done : fresh).push_back(std::move(e));
    }
    if (done.size() > 1) {
      std::sort(done.begin(), done.end(), [](const T& a, const T& b) {
        return ingestedAtOf(deref(b)) < ingestedAtOf(deref(a));
      });
    }
    fresh.insert(fresh.end(), std::make_move_iterator(done.begin()),
                 std::make_move_iterator(done.end()));
    return fresh;
  }

  static std::vector<Article> byCreatedAtDesc(std::vector<Article> articles);
  static std::vector<FeedItemPtr> byPublishedAtDesc(std::vector<FeedItemPtr> items);

  // A set-like container (anything with contains()) as an IsListened predicate. The set must
  // outlive the predicate.
  template <class Set>
  static IsListened in(const Set& ids) {
    return [&ids](const std::string& id) { return ids.contains(id); };
  }

 private:
  static const FeedItem& deref(const FeedItemPtr& p) { return *p; }
  static const FeedItem& deref(const FeedItem& i) { return i; }
};

}  // namespace vantrel
