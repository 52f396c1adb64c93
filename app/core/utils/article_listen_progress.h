#pragma once
// The listened marks: articles heard to at least 80 % move to the bottom of the lists. Marks are
// kept under "article_listen_progress" and are permanent on this machine.

#include <chrono>
#include <string>
#include <vector>

#include "app/core/utils/id_set.h"
#include "app/data/models/feed_item.h"
#include "engine/observable.h"
#include "engine/task.h"

namespace vantrel {

class ArticleListenProgress {
 public:
  static constexpr const char* kPreferenceKey = "article_listen_progress";
  // Share of the narration after which an article counts as listened.
  static constexpr double kListenedRatio = 0.8;

  // The process-wide set (empty until loaded). Listen to it rather than reading it once: it is
  // filled by the first ensureLoaded, which may finish after the first screen is built.
  static engine::Observable<IdSet>& listenedIds();

  static engine::Task<void> ensureLoaded();
  static bool isListened(const std::string& id);
  static engine::Task<void> mark(std::string id);
  // Called with every position update of the playing item; marks it once position / duration,
  // both in whole milliseconds, reaches kListenedRatio.
  static engine::Task<void> record(std::string id, std::chrono::microseconds duration,
                                   std::chrono::microseconds position);

  // The items not yet listened, in their order.
  static std::vector<FeedItemPtr> unlistenedOf(const std::vector<FeedItemPtr>& items);
  // A stable partition: items whose id is not in `listened` first, then those whose id is, each
  // half in input order.
  static std::vector<FeedItemPtr> withListenedAtBottom(const std::vector<FeedItemPtr>& items,
                                                       const IdSet& listened);

  // Tests: forget the loaded set and flag, as in a fresh process.
  static void resetForTesting();
};

}  // namespace vantrel
