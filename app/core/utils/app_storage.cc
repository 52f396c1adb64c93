/*
 * Keeps the daily cache directory in step with the local calendar day. purgeStaleDailyCache
 * compares the day stored in the directory's marker file with today, empties the directory when
 * they differ, writes a fresh marker and removes the legacy temporary cache. The file work runs in
 * a background task that hands back its log lines and any exception as data, so logging and
 * rethrowing happen in the caller's coroutine. A process-wide record of the last finished purge
 * skips repeat work on the same day, and test overrides replace the user's directories.
 */
#include "app/core/utils/app_storage.h"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "app/core/utils/date_time.h"
#include "app/core/utils/text.h"
#include "engine/log.h"
#include "engine/timing.h"

namespace vantrel {
namespace fs = std::filesystem;

namespace {

struct Directories {
  std::optional<fs::path> cache;
  std::optional<fs::path> temp;
};

// Each empty optional means "use the user's real directory"; the function-local static is built on
// first use.
Directories& overrides() {
  static Directories d;
  return d;
}

// The directory and the day of the last purge that finished in this process.
struct LastPurge {
  fs::path dir;
  std::string day;
};

// Set only after a purge returned without error; resetForTesting clears it.
std::optional<LastPurge>& lastPurge() {
  static std::optional<LastPurge> last;
  return last;
}

// A missing, unreadable or failing marker yields empty text, which purge treats as "no day known"
// and never purges on.
std::string readMarker(const fs::path& marker) {
  std::error_code ec;
  if (!fs::is_regular_file(marker, ec)) return "";
  std::ifstream in(marker, std::ios::binary);
  if (!in) return "";
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return "";
  return text::trim(content.str());
}

// A failed stream after the write throws, and purgeCatching turns that into the outcome's error.
void writeMarker(const fs::path& marker, const std::string& day) {
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << day;
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + marker.string());
}

struct PurgeOutcome {
  std::vector<std::string> lines;  // in the order they happened
  std::exception_ptr error;        // what stopped the purge, after the lines
};

// The file system work, off the loop thread: deleting a full cache can take a while.
void purge(const fs::path& dir, const fs::path& tempDir, const std::string& today,
           std::vector<std::string>& lines) {
  fs::create_directories(dir);  // throws: nothing else can be done without the directory

  const fs::path marker = dir / AppStorage::kDayMarkerName;
  const std::string stored = readMarker(marker);
  // Only a readable marker naming another day purges; a first run with no marker just writes
  // today's.
  if (!stored.empty() && stored != today) {
    lines.push_back(std::string("[AppStorage] midnight purge of ") +
                    AppStorage::kDailyCacheDirName + " (" + stored + " → " + today + ")");
    try {
      // A failed removal is only logged; the create_directories after it still throws if the
      // directory cannot exist.
      fs::remove_all(dir);
    } catch (const std::exception& e) {
      lines.push_back(std::string("[AppStorage] purge failed: ") + e.what());
    }
    fs::create_directories(dir);
  }

  std::error_code ec;
  // After a purge the marker went with the directory, so it is written anew; on an unchanged day
  // the existing one is left as it is.
  if (!fs::exists(marker, ec)) writeMarker(marker, today);

  // Best effort: any exception here becomes a log line instead of failing the purge.
  try {
    const fs::path legacy = tempDir / AppStorage::kLegacyCacheDirName;
    if (fs::exists(legacy)) {
      fs::remove_all(legacy);
      lines.push_back(std::string("[AppStorage] removed legacy ") +
                      AppStorage::kLegacyCacheDirName);
    }
  } catch (const std::exception& e) {
    lines.push_back(std::string("[AppStorage] legacy cache cleanup failed: ") + e.what());
  }
}

// Catches everything so the exception travels back with the lines instead of escaping the
// background task.
PurgeOutcome purgeCatching(const fs::path& dir, const fs::path& tempDir, const std::string& today) {
  PurgeOutcome out;
  try {
    purge(dir, tempDir, today, out.lines);
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

}  // namespace

std::string AppStorage::calendarDay(std::optional<engine::WallTime> date) {
  const std::tm tm = toLocalTm(date ? *date : engine::now());
  char buf[32];
  // std::tm counts years from 1900 and months from zero, hence the two additions.
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

fs::path AppStorage::cacheDirectory() {
  if (overrides().cache) return *overrides().cache;
  return fs::path(g_get_user_cache_dir()) / "vantrel";
}

fs::path AppStorage::temporaryDirectory() {
  if (overrides().temp) return *overrides().temp;
  return fs::path(g_get_tmp_dir());
}

engine::Task<void> AppStorage::purgeStaleDailyCache() {
  const std::string today = calendarDay();
  const auto& last = lastPurge();
  // Same day and the directory still there: nothing to do. If it was deleted meanwhile, the purge
  // runs again to recreate it.
  if (last && last->day == today) {
    std::error_code ec;
    if (fs::is_directory(last->dir, ec)) co_return;
  }
  const fs::path dir = cacheDirectory() / kDailyCacheDirName;
  const fs::path tempDir = temporaryDirectory();
  auto outcome = co_await engine::runInBackground(
      [dir, tempDir, today] { return purgeCatching(dir, tempDir, today); });
  // Lines are logged before rethrowing, so the log shows what happened up to the failure.
  for (const auto& line : outcome.lines) engine::log(line);
  if (outcome.error) std::rethrow_exception(outcome.error);
  // Reached only without an error, so a failed run is retried on the next call.
  lastPurge() = LastPurge{dir, today};
}

void AppStorage::overrideDirectoriesForTesting(std::optional<fs::path> cacheDir,
                                               std::optional<fs::path> tempDir) {
  overrides() = Directories{std::move(cacheDir), std::move(tempDir)};
}

void AppStorage::resetForTesting() {
  // Clears only the purge record; directory overrides stay as set.
  lastPurge().reset();
}

}  // namespace vantrel
