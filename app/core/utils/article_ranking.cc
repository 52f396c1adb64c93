/*
 * Computes the list orderings. Helpers reduce region and category strings to trimmed lower-case
 * keys, pick the time an item counts by, and place it in a freshness bucket and a region tier;
 * byMainFeed combines these in one comparator. Listened items are split off first and follow the
 * rest, sorted by ingest time alone. byHotFeed shares that split through the header's template but
 * leaves the unlistened order alone.
 */
#include "app/core/utils/article_ranking.h"

#include <algorithm>
#include <unordered_set>

#include "app/core/utils/text.h"
#include "app/data/models/app_regions.h"

namespace vantrel {
namespace {

// Trimmed and lower-cased, as the region and category vocabulary is compared. Ranking compares
// these hundreds of times per publication, so plain ASCII (all of the stored vocabulary) takes a
// path without conversions; anything else goes through the Unicode-aware helpers.
bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Example: "  Europe\t" takes the ASCII path and becomes "europe"; any byte of 0x80 or above sends
// the whole string through the Unicode helpers.
std::string key(std::string_view s) {
  const bool ascii =
      std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return text::toLower(text::trim(s));
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const std::vector<std::string>& regionsOf(const FeedItem& item) {
  // The article's regions win whenever there is an article, even if its list is empty.
  return item.article ? item.article->regions : item.regions;
}

// The tier against an already normalised and keyed preferred region (empty: none).
int tierFor(const std::vector<std::string>& regions, const std::string& preferredKey) {
  // Every region is checked for global first, so an item tagged both global and with the preferred
  // region is tier 1.
  for (const auto& r : regions) {
    if (key(r) == "global") return 1;
  }
  // With no preferred region, every item not tagged global is tier 3.
  if (preferredKey.empty()) return 3;
  for (const auto& r : regions) {
    if (key(r) == preferredKey) return 2;
  }
  return 3;
}

std::string preferredKeyOf(const std::optional<std::string>& preferred) {
  const auto p = AppRegions::normalize(preferred);
  // The preferred region is keyed like the item regions, so both sides of the comparison are
  // normalised alike.
  return p ? key(*p) : std::string();
}

}  // namespace

engine::WallTime ArticleRanking::createdAtOf(const Article& article) {
  return article.createdAt.value_or(epoch);
}

engine::WallTime ArticleRanking::ingestedAtOf(const FeedItem& item) {
  // The article's times come before the item's own, the reverse of publishedAtOf.
  if (item.article) {
    if (item.article->createdAt) return *item.article->createdAt;
    if (item.article->publishedAt) return *item.article->publishedAt;
  }
  return item.publishedAt.value_or(epoch);
}

engine::WallTime ArticleRanking::publishedAtOf(const FeedItem& item) {
  if (item.publishedAt) return *item.publishedAt;
  if (item.article) {
    if (item.article->createdAt) return *item.article->createdAt;
    if (item.article->publishedAt) return *item.article->publishedAt;
  }
  return epoch;
}

int ArticleRanking::freshnessBucket(engine::WallTime time, engine::WallTime now) {
  // A time later than now gives a negative age, below every limit, so bucket 1. Example: 5 hours
  // old fails the 3-hour limit, passes 8, giving bucket 2.
  const auto age = now - time;
  for (int i = 0; i < 3; ++i) {
    if (age < kBucketLimits[i]) return i + 1;
  }
  return 4;
}

int ArticleRanking::geoTierFromRegions(const std::vector<std::string>& regions,
                                       const std::optional<std::string>& preferred) {
  return tierFor(regions, preferredKeyOf(preferred));
}

bool ArticleRanking::overlapsCategories(const std::vector<std::string>& articleCategories,
                                        const std::vector<std::string>& subscribed) {
  std::unordered_set<std::string> wanted;
  for (const auto& s : subscribed) {
    auto k = key(s);
    // Blank subscriptions key to empty and are skipped, so all-blank lists match everything.
    if (!k.empty()) wanted.insert(std::move(k));
  }
  if (wanted.empty()) return true;
  for (const auto& c : articleCategories) {
    if (wanted.count(key(c))) return true;
  }
  return false;
}

std::vector<FeedItemPtr> ArticleRanking::byMainFeed(
    std::vector<FeedItemPtr> items, const IsListened& listened,
    const std::optional<std::string>& preferredRegion) {
  // An empty list returns before the clock is read.
  if (items.empty()) return items;
  // One reading of the clock, so that no comparison of this call sees a different "now".
  const engine::WallTime now = engine::now();
  // The preferred region is the same for every comparison; the items' keys are not cached.
  const std::string preferredKey = preferredKeyOf(preferredRegion);

  std::vector<FeedItemPtr> fresh;
  std::vector<FeedItemPtr> done;
  fresh.reserve(items.size());
  // Items are moved out; the source vector is not used again.
  for (auto& item : items) {
    (listened(item->id) ? done : fresh).push_back(std::move(item));
  }

  // The keys are recomputed in the comparator: at most a hundred items per call.
  if (fresh.size() > 1) {
    std::sort(fresh.begin(), fresh.end(), [&](const FeedItemPtr& a, const FeedItemPtr& b) {
      const auto ta = ingestedAtOf(*a);
      const auto tb = ingestedAtOf(*b);
      const int ba = freshnessBucket(ta, now);
      const int bb = freshnessBucket(tb, now);
      // Bucket first: a tier-3 story from 2 hours ago leads a global one from 5 hours ago.
      if (ba != bb) return ba < bb;
      const int ga = tierFor(regionsOf(*a), preferredKey);
      const int gb = tierFor(regionsOf(*b), preferredKey);
      if (ga != gb) return ga < gb;
      // Same bucket and tier: the later ingest time comes first; equal times compare false both
      // ways, so their order is unspecified.
      return tb < ta;
    });
  }
  if (done.size() > 1) {
    // Listened items ignore bucket and tier: ingest time alone, newest first.
    std::sort(done.begin(), done.end(), [](const FeedItemPtr& a, const FeedItemPtr& b) {
      return ingestedAtOf(*b) < ingestedAtOf(*a);
    });
  }
  // Listened items always follow every unlistened one.
  fresh.insert(fresh.end(), std::make_move_iterator(done.begin()),
               std::make_move_iterator(done.end()));
  return fresh;
}

std::vector<FeedItemPtr> ArticleRanking::byHotFeed(std::vector<FeedItemPtr> items,
                                                   const IsListened& listened) {
  return withListenedAtBottom(
      std::move(items), [](const FeedItemPtr& i) -> const std::string& { return i->id; }, listened);
}

std::vector<Article> ArticleRanking::byCreatedAtDesc(std::vector<Article> articles) {
  // Fewer than two articles come back as passed.
  if (articles.size() < 2) return articles;
  std::sort(articles.begin(), articles.end(),
            [](const Article& a, const Article& b) { return createdAtOf(b) < createdAtOf(a); });
  return articles;
}

std::vector<FeedItemPtr> ArticleRanking::byPublishedAtDesc(std::vector<FeedItemPtr> items) {
  if (items.size() < 2) return items;
  // Newest publication first; items with no time at all get the epoch and sink to the end.
  std::sort(items.begin(), items.end(), [](const FeedItemPtr& a, const FeedItemPtr& b) {
    return publishedAtOf(*b) < publishedAtOf(*a);
  });
  return items;
}

}  // namespace vantrel
