#pragma once
// The read marks of articles opened in the reader, kept under "article_read_ids". Start-up starts
// loading them; the reader adds one after an article has been open for ten seconds.

#include <string>

#include "app/core/utils/id_set.h"
#include "engine/observable.h"
#include "engine/task.h"

namespace vantrel {

class ArticleReadTracker {
 public:
  static constexpr const char* kPreferenceKey = "article_read_ids";

  // The process-wide set (empty until loaded); screens listen to it.
  static engine::Observable<IdSet>& readIds();
  // Once per process; the flag is set before the read, so a second call returns at once.
  static engine::Task<void> ensureLoaded();
  static bool isRead(const std::string& id);
  static engine::Task<void> mark(std::string id);

  // Tests: forget the loaded set and flag, as in a fresh process.
  static void resetForTesting();
};

}  // namespace vantrel
