/*
 * Routes the listened marks through one PersistentIdMarks stored under kPreferenceKey and adds the
 * rules built on them. record turns playback progress into a mark, checking the id, the duration
 * and any existing mark before it divides. The two list helpers filter or reorder items by the
 * marks.
 */
#include "app/core/utils/article_listen_progress.h"

#include "app/core/utils/persistent_id_marks.h"

namespace vantrel {
namespace {

PersistentIdMarks& marks() {
  // Allocated once and never freed here, so it stays usable during static destruction.
  static auto* m = new PersistentIdMarks(ArticleListenProgress::kPreferenceKey);
  return *m;
}

}  // namespace

engine::Observable<IdSet>& ArticleListenProgress::listenedIds() {
  return marks().ids();
}

engine::Task<void> ArticleListenProgress::ensureLoaded() {
  return marks().ensureLoaded();
}

bool ArticleListenProgress::isListened(const std::string& id) {
  return marks().contains(id);
}

engine::Task<void> ArticleListenProgress::mark(std::string id) {
  return marks().mark(std::move(id));
}

engine::Task<void> ArticleListenProgress::record(std::string id, std::chrono::microseconds duration,
                                                 std::chrono::microseconds position) {
  // Ids already marked return before any arithmetic, so later position updates of the same item do
  // no work.
  if (id.empty() || duration.count() <= 0 || isListened(id)) co_return;
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto durationMs = duration_cast<milliseconds>(duration).count();
  if (durationMs <= 0) co_return;  // under a millisecond: nothing meaningful to measure against
  const auto positionMs = duration_cast<milliseconds>(position).count();
  // Example: duration 10000 ms and position 8000 ms give 0.8 and mark; 7999 ms does not. Positions
  // past the end give more than 1 and also mark.
  const double ratio = static_cast<double>(positionMs) / static_cast<double>(durationMs);
  if (ratio >= kListenedRatio) co_await mark(std::move(id));
}

std::vector<FeedItemPtr> ArticleListenProgress::unlistenedOf(
    const std::vector<FeedItemPtr>& items) {
  std::vector<FeedItemPtr> out;
  for (const auto& item : items) {
    // Null items are dropped here, while withListenedAtBottom keeps them in its front half.
    if (item && !isListened(item->id)) out.push_back(item);
  }
  return out;
}

std::vector<FeedItemPtr> ArticleListenProgress::withListenedAtBottom(
    const std::vector<FeedItemPtr>& items, const IdSet& listened) {
  std::vector<FeedItemPtr> out;
  out.reserve(items.size());
  std::vector<FeedItemPtr> bottom;
  for (const auto& item : items) {
    if (item && listened.contains(item->id)) {
      bottom.push_back(item);
    } else {
      out.push_back(item);
    }
  }
  out.insert(out.end(), bottom.begin(), bottom.end());
  return out;
}

void ArticleListenProgress::resetForTesting() {
  marks().reset();
}

}  // namespace vantrel
