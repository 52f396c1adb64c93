#pragma once
// The daily segments a user saved, kept on this machine only, one list per user under
// "saved_daily_segments_<user id>". Saves older than fourteen days are not listed and drop out of
// the stored list at the next write.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/data/models/daily_segment.h"
#include "engine/task.h"

namespace vantrel {

class SavedSegmentsStore {
 public:
  static constexpr const char* kKeyPrefix = "saved_daily_segments_";
  static constexpr int64_t kWindowSeconds = 14 * 24 * 60 * 60;

  // Who the lists belong to; none when nobody is signed in.
  using UserIdSource = std::function<std::optional<std::string>()>;

  // Default source: the repository's current user, else the backend session's user.
  explicit SavedSegmentsStore(UserIdSource userId = {});

  static SavedSegmentsStore& instance();

  // Newest saved first; entries that do not decode are skipped.
  engine::Task<std::vector<DailySegment>> load();
  // Adds the segment at the front with savedAt = now, unless its id is already there.
  engine::Task<void> save(DailySegment segment);
  engine::Task<void> remove(std::string id);

  // Tests: another user source for the shared instance (an empty function restores the default).
  void setUserIdSource(UserIdSource userId);

 private:
  std::optional<std::string> userId() const;
  engine::Task<void> write(std::string userId, std::vector<DailySegment> segments);

  UserIdSource userId_;
};

}  // namespace vantrel
