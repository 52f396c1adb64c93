// The locally saved daily segments: per user, newest first, the fourteen-day window, undecodable
// entries skipped, and what a later process reads from the preference file.

#include "app/data/repositories/saved_segments_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/app/models/model_test_support.h"
#include "tests/app/utils/store_test_support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::at;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a segment with fixed fields and no save time; an empty title becomes "Title " followed by
// the id.
DailySegment segment(std::string id, std::string title = "") {
  DailySegment s;
  s.id = std::move(id);
  s.publishDate = at("2025-03-07T00:00:00Z");
  s.category = "horoscope";
  s.subcategory = "leo";
  s.title = title.empty() ? "Title " + s.id : title;
  s.audioUrl = "https://cdn.example/" + s.id + ".m4a";
  return s;
}

std::vector<std::string> idsOf(const std::vector<DailySegment>& segments) {
  std::vector<std::string> out;
  for (const auto& s : segments) out.push_back(s.id);
  return out;
}

// The fixture's clock starts at a fixed instant, and the tests move it with setNow to place saves
// and loads in time.
class SavedSegmentsStoreTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    loop_.setNow(at("2025-03-20T12:00:00Z"));
  }
  // The store asks this lambda for the user on each call, so a test switches users by assigning
  // user_.
  std::optional<std::string> user_ = "user-1";
  SavedSegmentsStore store_{[this] { return user_; }};

  std::vector<DailySegment> load() { return run(store_.load()); }
  // Each file entry is a JSON string holding one serialised segment; this parses each entry and
  // collects its id in file order.
  std::vector<std::string> storedIds(const std::string& user) {
    std::vector<std::string> out;
    const auto file = fileContents();
    for (const auto& entry : file["saved_daily_segments_" + user]) {
      out.push_back(nlohmann::json::parse(entry.get<std::string>())["id"]);
    }
    return out;
  }
};

// Each new save goes to the front, and its save time is the clock at that moment, five minutes
// apart here.
TEST_F(SavedSegmentsStoreTest, SavesNewestFirstWithTheSaveTimeAndSurvivesARestart) {
  run(store_.save(segment("g1")));
  loop_.setNow(at("2025-03-20T12:05:00Z"));
  run(store_.save(segment("g2")));
  loop_.setNow(at("2025-03-20T12:10:00Z"));
  run(store_.save(segment("g3")));

  EXPECT_EQ(storedIds("user-1"), (std::vector<std::string>{"g3", "g2", "g1"}));
  restart();
  const auto loaded = load();
  ASSERT_THAT(idsOf(loaded), ElementsAre("g3", "g2", "g1"));
  EXPECT_EQ(loaded[0].savedAt, at("2025-03-20T12:10:00Z"));
  EXPECT_EQ(loaded[2].savedAt, at("2025-03-20T12:00:00Z"));
  // Everything else comes back as it went in.
  auto expected = segment("g2").copyWith(at("2025-03-20T12:05:00Z"));
  // copyWith gives the same segment with its save time set, so the whole JSON has to match.
  EXPECT_EQ(loaded[1].toJson(), expected.toJson());
}

// Saving the same id a second time changes nothing: the first save time and the old title stay.
TEST_F(SavedSegmentsStoreTest, SavingTheSameSegmentTwiceKeepsTheFirstSaveTime) {
  run(store_.save(segment("g1")));
  loop_.setNow(at("2025-03-21T08:00:00Z"));
  run(store_.save(segment("g1", "a newer title")));
  const auto loaded = load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].savedAt, at("2025-03-20T12:00:00Z"));
  EXPECT_EQ(loaded[0].title, "Title g1");
}

// The fourteen-day window is applied on read. "old", saved 15 days ago, is hidden but stays on
// disk until the next save rewrites the list without it, while "mid", 10 days old, stays visible.
TEST_F(SavedSegmentsStoreTest, OlderThanFourteenDaysIsHiddenAndDroppedAtTheNextWrite) {
  run(store_.save(segment("old")));
  loop_.setNow(at("2025-03-25T12:00:00Z"));
  run(store_.save(segment("mid")));
  // 15 days after "old" was saved, 10 after "mid".
  loop_.setNow(at("2025-04-04T12:00:00Z"));
  EXPECT_THAT(idsOf(load()), ElementsAre("mid"));
  EXPECT_EQ(storedIds("user-1"), (std::vector<std::string>{"mid", "old"}));  // still on disk
  run(store_.save(segment("new")));
  EXPECT_EQ(storedIds("user-1"), (std::vector<std::string>{"new", "mid"}));
}

TEST_F(SavedSegmentsStoreTest, TheWindowEdgeIsExactlyFourteenDays) {
  run(store_.save(segment("edge")));
  loop_.setNow(at("2025-04-03T12:00:00Z"));  // exactly 14 days later: not before the cutoff
  EXPECT_THAT(idsOf(load()), ElementsAre("edge"));
  // One microsecond past fourteen days the entry is hidden.
  loop_.setNow(at("2025-04-03T12:00:00.000001Z"));
  EXPECT_THAT(load(), IsEmpty());
}

// Entries that are not JSON, not an object, lack an id, are empty or are null are skipped without
// failing the load.
TEST_F(SavedSegmentsStoreTest, UndecodableAndIdlessEntriesAreSkippedAndTheRestIsReturned) {
  auto good = segment("ok").copyWith(at("2025-03-19T00:00:00Z")).toJson().dump();
  auto unsaved = segment("never-saved").toJson().dump();  // no save time: always kept
  writeFile(
      {{"saved_daily_segments_user-1",
        {"{not json", good, "[1,2]", "\"text\"", "{\"title\":\"no id\"}", "", unsaved, "null"}}});
  EXPECT_THAT(idsOf(load()), ElementsAre("ok", "never-saved"));
  // The write after a removal keeps only entries that decoded, so the skipped ones leave the file.
  run(store_.remove("ok"));
  EXPECT_EQ(storedIds("user-1"), (std::vector<std::string>{"never-saved"}));
}

// Each user's list lives under a key ending in that user's id. With no user, or an empty one, load
// returns nothing, and save and remove do nothing, not even creating a key with an empty suffix.
TEST_F(SavedSegmentsStoreTest, ListsArePerUserAndNobodySignedInSeesAndWritesNothing) {
  run(store_.save(segment("a")));
  user_ = "user-2";
  EXPECT_THAT(load(), IsEmpty());
  run(store_.save(segment("b")));
  EXPECT_THAT(idsOf(load()), ElementsAre("b"));

  for (std::optional<std::string> nobody :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    user_ = nobody;
    EXPECT_THAT(load(), IsEmpty());
    run(store_.save(segment("c")));
    run(store_.remove("a"));
  }
  EXPECT_EQ(storedIds("user-1"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(storedIds("user-2"), (std::vector<std::string>{"b"}));
  EXPECT_FALSE(fileContents().contains("saved_daily_segments_"));

  user_ = "user-1";
  EXPECT_THAT(idsOf(load()), ElementsAre("a"));
}

// remove("") is ignored, and removing an unknown id leaves the list as it was.
TEST_F(SavedSegmentsStoreTest, RemoveDropsEveryEntryOfTheIdAndIgnoresAnEmptyId) {
  run(store_.save(segment("a")));
  run(store_.save(segment("b")));
  run(store_.save(segment("c")));
  run(store_.remove(""));
  EXPECT_EQ(storedIds("user-1"), (std::vector<std::string>{"c", "b", "a"}));
  run(store_.remove("b"));
  EXPECT_THAT(idsOf(load()), ElementsAre("c", "a"));
  run(store_.remove("missing"));
  EXPECT_EQ(storedIds("user-1"), (std::vector<std::string>{"c", "a"}));
}

// An empty id does not even create the key.
TEST_F(SavedSegmentsStoreTest, AnEmptySegmentIdIsNotSaved) {
  run(store_.save(segment("")));
  EXPECT_FALSE(fileContents().contains("saved_daily_segments_user-1"));
}

// A save or removal the preference file refuses fails loudly (so the saved controller rolls its
// screen back) and leaves the in-memory list as it was on disk.
TEST_F(SavedSegmentsStoreTest, AFailedWriteThrowsAndKeepsThePreviousList) {
  run(store_.save(segment("g1")));
  // The preference file's directory becomes a plain file: nothing can be written there any more.
  std::filesystem::remove_all(dir_);
  // Replacing the directory with a plain file makes every later write fail.
  std::ofstream(dir_) << "not a directory";

  EXPECT_THROW(run(store_.save(segment("g2"))), std::runtime_error);
  // After the failed save, the previous list still loads.
  EXPECT_THAT(idsOf(load()), ElementsAre("g1"));
  EXPECT_THROW(run(store_.remove("g1")), std::runtime_error);
  EXPECT_THAT(idsOf(load()), ElementsAre("g1"));
}

}  // namespace
}  // namespace vantrel
