// The calendar-day text and the start-up housekeeping of the day-bound cache, on real directories.

#include "app/core/utils/app_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/testing/log_capture.h"
#include "tests/app/models/model_test_support.h"
#include "tests/app/utils/store_test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::at;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ScopedTimeZone;

// calendarDay prints the local date. Under EST5EDT, 04:59:59Z is 23:59:59 on 6 March, and 23:30 at
// -05:00 on 31 December is 04:30Z on 1 January, which is still 31 December locally.
TEST(CalendarDay, IsTheLocalDayZeroPadded) {
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  // The fake loop's clock supplies "now" for the argument-less calendarDay() call at the end.
  engine::testing::FakeLoop loop(at("2025-03-07T15:00:00Z"));
  struct Case {
    const char* instant;
    const char* day;
  };
  const Case cases[] = {
      {"2025-03-07T10:00:00Z", "2025-03-07"},
      {"2025-03-07T04:59:59Z", "2025-03-06"},  // still the evening before in New York
      {"2025-12-31T23:30:00-05:00", "2025-12-31"},
      {"2026-01-01T05:00:00Z", "2026-01-01"},
      {"0999-06-05T12:00:00Z", "999-06-05"},  // the year is not padded
  };
  for (const auto& c : cases) EXPECT_EQ(AppStorage::calendarDay(at(c.instant)), c.day) << c.instant;
  EXPECT_EQ(AppStorage::calendarDay(), "2025-03-07");  // now, from the loop's clock
}

class AppStorageTest : public ::testing::Test {
 protected:
  // mkdtemp gives each test its own root. resetForTesting clears what AppStorage remembers within
  // a process, so every test starts as a fresh process would.
  void SetUp() override {
    char name[] = "/tmp/vantrel-appstorage-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
    cache_ = root_ / "cache" / "vantrel";
    temp_ = root_ / "tmp";
    fs::create_directories(temp_);
    AppStorage::overrideDirectoriesForTesting(cache_, temp_);
    AppStorage::resetForTesting();
  }
  void TearDown() override {
    // Pending tasks are cancelled before the overrides and directories they might touch are
    // removed. Errors from remove_all are ignored through ec.
    engine::cancelDetachedTasks();
    AppStorage::overrideDirectoriesForTesting(std::nullopt, std::nullopt);
    AppStorage::resetForTesting();
    fs::permissions(root_, fs::perms::owner_all);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path dir() const { return cache_ / "daily_digest"; }
  fs::path marker() const { return dir() / ".day"; }

  std::string markerText() const {
    std::ifstream in(marker());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Starts the purge task, drains the loop so it finishes, and get() rethrows any failure.
  void purge() {
    auto out = testing::start(AppStorage::purgeStaleDailyCache());
    loop_.runUntilIdle();
    out->get();
  }

  void putFile(const fs::path& p, const std::string& content = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << content;
  }

  // UTC0 makes the calendar day the same as the UTC date of the loop's clock.
  ScopedTimeZone zone_{"UTC0"};
  engine::testing::FakeLoop loop_{testing::at("2025-03-07T10:00:00Z")};
  engine::testing::LogCapture log_;
  fs::path root_, cache_, temp_;
};

TEST_F(AppStorageTest, FirstRunCreatesTheDirectoryAndMarksTheDay) {
  purge();
  EXPECT_TRUE(fs::is_directory(dir()));
  EXPECT_EQ(markerText(), "2025-03-07");
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(AppStorageTest, ADayChangeEmptiesTheDirectoryOnceAndMarksTheNewDay) {
  purge();
  putFile(dir() / "clip.m4a");
  putFile(dir() / "nested" / "part.bin");

  // Same day, next process: nothing is touched.
  AppStorage::resetForTesting();
  purge();
  EXPECT_TRUE(fs::exists(dir() / "clip.m4a"));

  // Next day, next process.
  loop_.setNow(testing::at("2025-03-08T00:00:01Z"));
  AppStorage::resetForTesting();
  purge();
  EXPECT_THAT(log_.lines(),
              ElementsAre("[AppStorage] midnight purge of daily_digest (2025-03-07 → 2025-03-08)"));
  EXPECT_TRUE(fs::is_directory(dir()));
  EXPECT_FALSE(fs::exists(dir() / "clip.m4a"));
  EXPECT_FALSE(fs::exists(dir() / "nested"));
  EXPECT_EQ(markerText(), "2025-03-08");

  // A second call on the same day in the same process does nothing at all.
  putFile(dir() / "new.m4a");
  // With the marker gone and not written back, the test shows that a second same-day call in the
  // same process skips the whole routine.
  fs::remove(marker());
  log_.clear();
  purge();
  EXPECT_TRUE(fs::exists(dir() / "new.m4a"));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(AppStorageTest, TheMarkerIsReadTrimmed) {
  // The marker is trimmed before it is compared, so it matches today. Nothing is purged, and the
  // marker keeps its original text.
  putFile(marker(), "  2025-03-07\n");
  putFile(dir() / "keep.bin");
  purge();
  EXPECT_TRUE(fs::exists(dir() / "keep.bin"));
  EXPECT_EQ(markerText(), "  2025-03-07\n");  // not rewritten while it exists
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(AppStorageTest, AnEmptyMarkerCountsAsNoDayAndIsLeftAsItIs) {
  // A marker with only whitespace counts as no day. Nothing is purged and nothing is rewritten.
  putFile(marker(), " \n");
  putFile(dir() / "keep.bin");
  purge();
  EXPECT_TRUE(fs::exists(dir() / "keep.bin"));
  EXPECT_EQ(markerText(), " \n");
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(AppStorageTest, ADeletedDirectoryIsMadeAgainInTheSameProcess) {
  purge();
  // Unlike the missing-marker case, a missing directory makes the same-process call create it
  // again and write the marker.
  fs::remove_all(dir());
  purge();
  EXPECT_TRUE(fs::is_directory(dir()));
  EXPECT_EQ(markerText(), "2025-03-07");
}

TEST_F(AppStorageTest, TheLegacyTemporaryCacheIsRemoved) {
  // Only supertonic_cache is removed from the temporary directory. Its siblings are kept.
  putFile(temp_ / "supertonic_cache" / "voice" / "a.onnx");
  putFile(temp_ / "other" / "b.txt");
  purge();
  EXPECT_FALSE(fs::exists(temp_ / "supertonic_cache"));
  EXPECT_TRUE(fs::exists(temp_ / "other" / "b.txt"));
  EXPECT_THAT(log_.lines(), ElementsAre("[AppStorage] removed legacy supertonic_cache"));
}

TEST_F(AppStorageTest, FailuresInsideAreLoggedAndTheRestGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores the permissions this test relies on";
  purge();
  putFile(dir() / "locked" / "clip.m4a");
  // Read and execute without write stop entries inside from being deleted, which forces the purge
  // and the legacy cleanup to fail.
  fs::permissions(dir() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  putFile(temp_ / "supertonic_cache" / "a.onnx");
  fs::permissions(temp_ / "supertonic_cache", fs::perms::owner_read | fs::perms::owner_exec);

  loop_.setNow(testing::at("2025-03-08T09:00:00Z"));
  AppStorage::resetForTesting();
  purge();
  fs::permissions(dir() / "locked", fs::perms::owner_all);
  fs::permissions(temp_ / "supertonic_cache", fs::perms::owner_all);
  const auto lines = log_.lines();
  // The lines come in order: the purge announcement, the purge failure, then the legacy failure. A
  // failure inside the daily directory does not stop the legacy cleanup.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[AppStorage] midnight purge of daily_digest (2025-03-07 → 2025-03-08)");
  EXPECT_THAT(lines[1], ::testing::StartsWith("[AppStorage] purge failed: "));
  EXPECT_THAT(lines[2], ::testing::StartsWith("[AppStorage] legacy cache cleanup failed: "));
}

TEST_F(AppStorageTest, ACacheDirectoryThatCannotBeMadeFailsTheCall) {
  // A file sits where the cache directory should be, so creating the directory fails. That error
  // reaches the task's caller instead of only being logged.
  putFile(cache_, "a file where the directory should be");
  auto out = testing::start(AppStorage::purgeStaleDailyCache());
  loop_.runUntilIdle();
  ASSERT_TRUE(out->finished());
  EXPECT_THROW(out->get(), std::exception);
}

}  // namespace
}  // namespace vantrel
