/*
 * Drives OriginalsBloc against a scripted fake repository on a FakeLoop, recording every emitted
 * state as short text so whole state sequences can be compared. original() builds an
 * original-tagged article with explicit publication and creation times. The fixture subscribes
 * before any event, and takeStates drains the record between steps. The cases cover narration
 * filtering and ordering, reloads while originals are on screen, and failures with and without
 * visible items.
 */
#include "app/features/feed/presentation/bloc/originals_bloc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/fake_app_repository.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "feed_test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;
using std::chrono::hours;
using std::chrono::minutes;
using Ids = std::vector<std::string>;

// A loaded state lists ids each followed by ";", e.g. "Loaded[a;b;]"; an empty list gives
// "Loaded[]".
std::string describe(const OriginalsState& s) {
  if (std::holds_alternative<OriginalsInitial>(s)) return "Initial";
  if (std::holds_alternative<OriginalsLoading>(s)) return "Loading";
  if (auto* e = std::get_if<OriginalsError>(&s)) return "Error: " + e->message;
  std::string out = "Loaded[";
  for (const auto& id : idsOf(std::get<OriginalsLoaded>(s).items)) out += id + ";";
  return out + "]";
}

Article original(const std::string& id, std::optional<std::chrono::minutes> publishedAgo,
                 std::optional<std::chrono::minutes> createdAgo, bool narratedEn = true) {
  Article a = article({.id = id, .tags = {"original"}, .narratedEn = narratedEn});
  // createdAt is cleared first so that only createdAgo decides it.
  a.createdAt.reset();
  if (publishedAgo) a.publishedAt = fixedNow() - *publishedAgo;
  if (createdAgo) a.createdAt = fixedNow() - *createdAgo;
  return a;
}

class OriginalsBlocTest : public ::testing::Test {
 protected:
  OriginalsBlocTest() {
    subscription = bloc.listen([this](const OriginalsState& s) { states.push_back(describe(s)); });
  }
  Ids takeStates() { return std::exchange(states, {}); }

  // Members initialize in declaration order, so repo exists before bloc is built with its address.
  engine::testing::FakeLoop loop{fixedNow()};
  engine::testing::LogCapture log;
  FakeAppRepository repo;
  OriginalsBloc bloc{&repo};
  Ids states;
  engine::Subscription subscription;
};

TEST_F(OriginalsBlocTest, LoadShowsLoadingThenNarratedOriginalsNewestFirst) {
  // "silent" lacks English narration and is dropped. The rest sort by publication time, falling
  // back to creation time: created-30m (30m) precedes pub-1h (60m, its 90h creation ignored), then
  // pub-2h, and undated comes last.
  repo.originals.thenReturn({
      original("undated", std::nullopt, std::nullopt),
      original("pub-1h", minutes(60), hours(90)),
      original("silent", minutes(1), std::nullopt, false),
      original("created-30m", std::nullopt,
               minutes(30)),  // no publication time: placed by creation
      original("pub-2h", minutes(120), std::nullopt),
  });
  bloc.add(LoadOriginals{"en"});
  loop.runAll();
  // fromArticle copies the article's publication time into the item; the creation time is the
  // fallback for items without one.
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[created-30m;pub-1h;pub-2h;undated;]"}));
  ASSERT_EQ(repo.calls.size(), 1u);
  EXPECT_EQ(repo.calls[0].operation, "fetchOriginalArticles");
  EXPECT_EQ(repo.calls[0].languageCode, "en");
  EXPECT_EQ(log.lines(),
            (Ids{"[Originals] Loading language=en limit=40 (no region/category/date filter)",
                 "[OriginalsBloc] Emitting en originals count: 5"}));
  EXPECT_TRUE(bloc.hasVisibleOriginals());
}

// The second load emits no Loading state because originals are already visible. A Spanish-only
// narration qualifies for "es".
TEST_F(OriginalsBlocTest, ReloadWithVisibleOriginalsReplacesThemWithoutPlaceholders) {
  auto spanish = original("es-1", minutes(5), std::nullopt, false);
  spanish.audioUrlEs = "https://media.example/es-1.m4a";
  repo.originals.thenReturn({original("en-1", minutes(5), std::nullopt)}).thenReturn({spanish});
  bloc.add(LoadOriginals{"en"});
  loop.runAll();
  bloc.add(LoadOriginals{"es"});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[en-1;]", "Loaded[es-1;]"}));
  EXPECT_EQ(repo.calls.at(1).languageCode, "es");
}

// A refresh failure with items on screen emits nothing new and leaves the listed originals shown.
TEST_F(OriginalsBlocTest, AFailureWithVisibleOriginalsKeepsThemAndOnlyLogs) {
  repo.originals.thenReturn({original("a", minutes(5), std::nullopt)})
      .thenFail("network unreachable");
  bloc.add(LoadOriginals{"en"});
  loop.runAll();
  log.clear();
  bloc.add(RefreshOriginals{"en"});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[a;]"}));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[Originals] Loading language=en limit=40 (no region/category/date filter)");
  EXPECT_THAT(lines[1], ::testing::StartsWith("[Originals] load failed: network unreachable\n"))
      << "the error, a line break, then the frames";
}

TEST_F(OriginalsBlocTest, WithoutVisibleOriginalsAFailureIsAnErrorAndAnEmptyListLoadsAgainVisibly) {
  // Scripted answers are used one per fetch, in order.
  repo.originals.thenFail("boom").thenReturn({}).thenReturn({}).thenReturn(
      {original("a", minutes(1), std::nullopt)});
  bloc.add(LoadOriginals{"uk"});
  loop.runAll();
  // With nothing visible, a failure becomes an Error state with a fixed message rather than the
  // repository's text.
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Error: Could not load Originals."}));
  bloc.add(RefreshOriginals{"uk"});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[]"}));
  EXPECT_FALSE(bloc.hasVisibleOriginals());
  // An empty list is not "visible": the next load shows the loading state again.
  bloc.add(RefreshOriginals{"en"});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[]"}));
  bloc.add(LoadOriginals{"en"});
  loop.runAll();
  EXPECT_EQ(takeStates(), (Ids{"Loading", "Loaded[a;]"}));
}

}  // namespace
}  // namespace vantrel
