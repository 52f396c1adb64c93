#pragma once
// The daily segments the listener saved on this machine, as the saved controller needs them.
// Kept behind an interface so the controller can be tested without the preference file.

#include <memory>
#include <string>
#include <vector>

#include "app/data/models/daily_segment.h"
#include "engine/task.h"

namespace vantrel {

class SavedSegmentsSource {
 public:
  virtual ~SavedSegmentsSource() = default;
  // The signed-in listener's saved segments of the last 14 days (none without a listener).
  virtual engine::Task<std::vector<DailySegment>> load() = 0;
  // Both persist at once and throw when they could not.
  virtual engine::Task<void> save(DailySegment segment) = 0;
  virtual engine::Task<void> remove(std::string id) = 0;
};

// The process-wide SavedSegmentsStore.
std::shared_ptr<SavedSegmentsSource> sharedSavedSegments();

}  // namespace vantrel
