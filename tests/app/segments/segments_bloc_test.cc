/*
 * Tests SegmentsBloc in two parts: the static inDisplayOrder sort, and the load flow in which
 * LoadDailySegments moves the state through Loading to Loaded or Error with data from a
 * FakeAppRepository. The fixture listens to every published state and records it as a short string
 * through describe, so each test compares the whole sequence at once. Time runs on a FakeLoop
 * fixed at kNow, and the repository can return, fail or hold each call, so overlapping loads and a
 * close can be ordered by hand.
 */
#include "app/features/segments/presentation/bloc/segments_bloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../support/fake_app_repository.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"

namespace vantrel {
namespace {

using vantrel::testing::FakeAppRepository;
using Ids = std::vector<std::string>;

// 2026-03-10T12:00:00Z
const engine::WallTime kNow{std::chrono::seconds(1773144000)};

// An empty title becomes the id, so title sorts follow the id unless a title is given; publishDate
// defaults to kNow.
DailySegment segment(std::string id, std::string category, std::string subcategory = "",
                     std::string title = "", engine::WallTime day = kNow) {
  DailySegment s;
  s.id = std::move(id);
  s.category = std::move(category);
  s.subcategory = std::move(subcategory);
  s.title = title.empty() ? s.id : std::move(title);
  s.publishDate = day;
  return s;
}

Ids idsOf(const std::vector<DailySegment>& segments) {
  Ids out;
  for (const auto& s : segments) out.push_back(s.id);
  return out;
}

// Flattens a state for comparison, e.g. Loaded with segments a and b becomes "Loaded[a;b;]".
// Anything not Initial, Loading or Error is read as SegmentsLoaded.
std::string describe(const SegmentsState& s) {
  if (std::holds_alternative<SegmentsInitial>(s)) return "Initial";
  if (std::holds_alternative<SegmentsLoading>(s)) return "Loading";
  if (auto* e = std::get_if<SegmentsError>(&s)) return "Error: " + e->message;
  std::string out = "Loaded[";
  for (const auto& id : idsOf(std::get<SegmentsLoaded>(s).segments)) out += id + ";";
  return out + "]";
}

TEST(SegmentsDisplayOrder, OrdersByCategoryThenByTheCategorysOwnRule) {
  struct Case {
    const char* name;
    std::vector<DailySegment> input;
    Ids expected;
  };
  // The rows give the fixed category order spiritual, horoscope, holidays, births, events, then
  // unknown. Signs go in zodiac order with subcategories trimmed and case-folded (" aries "), and
  // an unknown sign comes after all twelve. Spiritual sorts by case-folded subcategory ("prayer"
  // before "quote" and "Quote"), then by title. Other categories compare titles by code unit, so
  // uppercase comes first: "Mango" < "Zebra" < "apple".
  const Case cases[] = {
      {"categories in their fixed order, unknown last",
       {segment("ev", "events"), segment("misc", "weather"), segment("bi", "births", "science"),
        segment("ho", "holidays"), segment("hs", "horoscope", "leo"),
        segment("sp", "spiritual", "quote")},
       {"sp", "hs", "ho", "bi", "ev", "misc"}},
      {"zodiac order; an unknown sign after all twelve",
       {segment("pisces", "horoscope", "Pisces"), segment("ophiuchus", "horoscope", "ophiuchus"),
        segment("aries", "horoscope", " aries "), segment("leo", "horoscope", "leo")},
       {"aries", "leo", "pisces", "ophiuchus"}},
      {"births: science, arts, history, then others; category trimmed and case-folded",
       {segment("other", "births", "sports"), segment("history", " Births ", "history"),
        segment("arts", "births", "Arts"), segment("science", "BIRTHS", "science")},
       {"science", "arts", "history", "other"}},
      {"spiritual: subcategory, then title",
       {segment("q-b", "spiritual", "quote", "B"), segment("p", "spiritual", "prayer", "Z"),
        segment("q-a", "spiritual", "Quote", "A")},
       {"p", "q-a", "q-b"}},
      {"other categories by title, case-sensitive code-unit order",
       {segment("lower", "events", "", "apple"), segment("upper", "events", "", "Zebra"),
        segment("mid", "events", "", "Mango")},
       {"mid", "upper", "lower"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idsOf(SegmentsBloc::inDisplayOrder(c.input)), c.expected) << c.name;
  }
}

class SegmentsBlocTest : public ::testing::Test {
 protected:
  // Subscribes before any event is added. Initial is never recorded, so listen reports only later
  // changes.
  SegmentsBlocTest() {
    subscription = bloc->listen([this](const SegmentsState& s) { states.push_back(describe(s)); });
  }
  // Returns and clears the record, so each check sees only what was published since the last call.
  Ids takeStates() { return std::exchange(states, {}); }

  // Declaration order matters: repo comes before bloc, which holds its address, and members are
  // destroyed in reverse, so the subscription and bloc go before repo, log and loop.
  engine::testing::FakeLoop loop{kNow};
  engine::testing::LogCapture log;
  FakeAppRepository repo;
  std::unique_ptr<SegmentsBloc> bloc = std::make_unique<SegmentsBloc>(&repo);
  Ids states;
  engine::Subscription subscription;
};

// Loaded.date comes from the segments' publishDate, 48 hours before kNow, and "ES-mx" reaches the
// repository as the bare language "es".
TEST_F(SegmentsBlocTest, LoadPublishesTheSortedDayWithItsDate) {
  const auto earlierDay = kNow - std::chrono::hours(48);
  repo.segments.thenReturn({segment("ev", "events", "", "x", earlierDay),
                            segment("h", "horoscope", "aries", "y", earlierDay),
                            segment("b", " Births ", "arts", "z", earlierDay)});
  bloc->add(LoadDailySegments{"ES-mx"});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[h;b;ev;]"}));
  EXPECT_EQ(repo.calls.at(0).languageCode, "es");
  const auto& loaded = std::get<SegmentsLoaded>(bloc->state());
  EXPECT_EQ(loaded.date, earlierDay) << "the day of the segments, not today";
  EXPECT_EQ(idsOf(loaded.births()), Ids{"b"});
  EXPECT_EQ(idsOf(loaded.horoscope()), Ids{"h"});
  EXPECT_EQ(idsOf(loaded.events()), Ids{"ev"});
  EXPECT_TRUE(loaded.spiritual().empty());
  EXPECT_TRUE(loaded.holidays().empty());
}

// With nothing returned there is no publishDate to take, so the date is the loop's current time,
// kNow.
TEST_F(SegmentsBlocTest, NoSegmentsIsALoadedEmptyDayDatedNow) {
  repo.segments.thenReturn({});
  bloc->add(LoadDailySegments{"en"});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[]"}));
  EXPECT_EQ(std::get<SegmentsLoaded>(bloc->state()).date, kNow);
}

// The second load fails: Error replaces the earlier Loaded with a fixed user-facing message, while
// the repository's own text goes only to the log.
TEST_F(SegmentsBlocTest, AFailureIsLoggedAndDropsThePreviousSegments) {
  repo.segments.thenReturn({segment("a", "events")}).thenFail("relation does not exist");
  bloc->add(LoadDailySegments{"en"});
  loop.runAll();
  bloc->add(LoadDailySegments{"en"});
  loop.runAll();
  EXPECT_EQ(takeStates(),
            (Ids{"Loading", "Loaded[a;]", "Loading", "Error: Could not load daily segments."}));
  EXPECT_EQ(log.lines(), Ids{"Daily segments load failed: relation does not exist"});
}

// Both requests are held, and only one Loading is recorded for the two adds. Release runs in
// reverse order; each answer is published, so en, answered last, is the state that remains even
// though uk was asked for later.
TEST_F(SegmentsBlocTest, TheLoadThatFinishesLastStays) {
  repo.segments.thenHold().thenHold();
  bloc->add(LoadDailySegments{"en"});
  bloc->add(LoadDailySegments{"uk"});
  loop.runUntilIdle();
  // Both calls must be in flight before either answers.
  ASSERT_EQ(repo.segments.heldCount(), 2u);
  repo.segments.release(1, {segment("uk-1", "events")});
  loop.runAll();
  repo.segments.release(0, {segment("en-1", "events")});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[uk-1;]", "Loaded[en-1;]"}));
}

// Closing while a call is held: its later answer publishes nothing, and an add after close does
// not reach the repository.
TEST_F(SegmentsBlocTest, AClosedControllerPublishesNothingMore) {
  repo.segments.thenHold();
  bloc->add(LoadDailySegments{"en"});
  loop.runUntilIdle();
  bloc->close();
  repo.segments.release(0, {segment("a", "events")});
  loop.runAll();
  bloc->add(LoadDailySegments{"en"});
  loop.runAll();
  EXPECT_EQ(takeStates(), Ids{"Loading"});
  // One call proves the add after close was dropped.
  EXPECT_EQ(repo.segments.callCount(), 1);
}

}  // namespace
}  // namespace vantrel
