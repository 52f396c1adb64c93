#pragma once
// The day-bound cache directory and the calendar-day text shared by the cache marker and the daily
// segment queries.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/loop.h"
#include "engine/task.h"

namespace vantrel {

class AppStorage {
 public:
  static constexpr const char* kDailyCacheDirName = "daily_digest";
  static constexpr const char* kDayMarkerName = ".day";
  // Left in the temporary directory by older versions.
  static constexpr const char* kLegacyCacheDirName = "supertonic_cache";

  // Local calendar day of `date` (now when absent): year-month-day, month and day with two digits,
  // the year as it is (2025-03-07).
  static std::string calendarDay(std::optional<engine::WallTime> date = std::nullopt);

  // Empties "daily_digest" on the first run of a new calendar day, writes the day marker, and
  // removes the older temporary cache. Logs and goes on on every failure inside; a failure to
  // create the directory itself reaches the caller.
  static engine::Task<void> purgeStaleDailyCache();

  // $XDG_CACHE_HOME/vantrel, and the system's temporary directory.
  static std::filesystem::path cacheDirectory();
  static std::filesystem::path temporaryDirectory();

  // Tests: other directories instead of the user's (nullopt restores them), and a fresh process's
  // memory of the last purge.
  static void overrideDirectoriesForTesting(std::optional<std::filesystem::path> cacheDir,
                                            std::optional<std::filesystem::path> tempDir);
  static void resetForTesting();
};

}  // namespace vantrel
