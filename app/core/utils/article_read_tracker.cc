/*
 * Exposes the read marks through one PersistentIdMarks stored under kPreferenceKey. Every method
 * forwards to it, so loading, lookups and storage behave as for the listened marks.
 */
#include "app/core/utils/article_read_tracker.h"

#include "app/core/utils/persistent_id_marks.h"

namespace vantrel {
namespace {

PersistentIdMarks& marks() {
  // Allocated once and never freed here, so it stays usable during static destruction.
  static auto* m = new PersistentIdMarks(ArticleReadTracker::kPreferenceKey);
  return *m;
}

}  // namespace

engine::Observable<IdSet>& ArticleReadTracker::readIds() {
  return marks().ids();
}

engine::Task<void> ArticleReadTracker::ensureLoaded() {
  return marks().ensureLoaded();
}

bool ArticleReadTracker::isRead(const std::string& id) {
  return marks().contains(id);
}

engine::Task<void> ArticleReadTracker::mark(std::string id) {
  return marks().mark(std::move(id));
}

void ArticleReadTracker::resetForTesting() {
  marks().reset();
}

}  // namespace vantrel
