#include "app/core/services/radio_bed_service.h"

#include <gtest/gtest.h>

#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "tests/app/playback/playback_test_support.h"

namespace vantrel {
namespace {

using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using namespace vantrel::testing;

const std::string kIntro1 = "audio/intros/intro_1.wav";
const std::string kBgm1 = "audio/music/bgm_1.m4a";
const std::string kOpen1 = "audio/digest_openings/open-1.m4a";

class RadioBedTest : public ::testing::Test {
 protected:
  RadioBedTest() {
    bed = std::make_unique<RadioBedService>(players, settings);
    bed->setRandomSource(scriptedDraws({}));
    players->durations[kIntro1] = Millis(4000);
    players->durations[kOpen1] = Millis(7000);
    players->defaultDuration = Millis(30000);  // music beds
  }
  ~RadioBedTest() override {
    bed.reset();
    engine::cancelDetachedTasks();
  }
  long long now() const { return players->elapsed().count(); }
  // Starts a bed for session g and lets its fade-in finish.
  void playingBed(int g) {
    bed->setSession(g);
    track(bed->startBed(g), *players);
    loop.advance(Millis(1000));
    ASSERT_TRUE(bed->bedPlaying());
  }

  FakeLoop loop;
  LogCapture logs;
  std::shared_ptr<FakeAudioPlayerFactory> players = std::make_shared<FakeAudioPlayerFactory>();
  std::shared_ptr<FixedBedSettings> settings = std::make_shared<FixedBedSettings>();
  std::unique_ptr<RadioBedService> bed;
};

TEST(RadioBedAssets, PathsAndConstants) {
  EXPECT_EQ(RadioBedService::bgmAsset(1), "audio/music/bgm_1.m4a");
  EXPECT_EQ(RadioBedService::bgmAsset(16), "audio/music/bgm_16.m4a");
  EXPECT_EQ(RadioBedService::introAsset(5), "audio/intros/intro_5.wav");
  EXPECT_EQ(RadioBedService::introAsset(6), "audio/intros/intro_6.mp3");
  EXPECT_EQ(RadioBedService::introAsset(17), "audio/intros/intro_17.mp3");
  EXPECT_EQ(RadioBedService::openerAsset(11), "audio/digest_openings/open-11.m4a");
  EXPECT_EQ(RadioBedService::fadeOutInterval(), Millis(58));
}

// The voice comes in 1000 ms before the end of a clip of at least 1500 ms, else at its end.
TEST_F(RadioBedTest, IntroPunchInPointFollowsTheClipLength) {
  struct Case {
    int clipMs;
    long long punchInMs;
  };
  for (Case c :
       {Case{4000, 3000}, Case{1200, 1200}, Case{1500, 500}, Case{1499, 1499}, Case{2600, 1600}}) {
    SCOPED_TRACE(c.clipMs);
    players->durations[kIntro1] = Millis(c.clipMs);
    const long long start = now();
    bed->setSession(bed->session() + 1);
    auto probe = track(bed->playIntro(bed->session()), *players);
    loop.advance(Millis(c.punchInMs - 1));
    EXPECT_FALSE(probe->done);
    loop.advance(Millis(1));
    loop.runUntilIdle();
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->at.count() - start, c.punchInMs);
    loop.advance(Millis(5000));
  }
}

// After the punch-in the bed starts at volume 0 and fades in over 8 × 100 ms while the intro fades
// out over 10 × 100 ms from 0.9 and stops.
TEST_F(RadioBedTest, IntroThenBedFadeInAndIntroTailFade) {
  bed->setSession(1);
  auto probe = track(bed->playIntro(1), *players);
  loop.advance(Millis(3000));
  ASSERT_TRUE(probe->done);
  loop.advance(Millis(1200));

  EXPECT_EQ(sources(*players, "vtl-intro"), std::vector<std::string>{kIntro1});
  EXPECT_EQ(sources(*players, "vtl-bgm"), std::vector<std::string>{kBgm1});
  EXPECT_EQ(times(*players, "vtl-bgm", "play"), std::vector<long long>{3000});
  auto bgm = players->callsOf("vtl-bgm", "setReleaseMode");
  ASSERT_FALSE(bgm.empty());
  EXPECT_EQ(bgm.back().text, "loop");

  std::vector<TimedValue> fadeIn = {{3000, 0.0}};
  for (int i = 1; i <= 8; ++i) fadeIn.push_back({3000 + 100 * i, 0.15 * i / 8});
  expectSchedule(volumes(*players, "vtl-bgm"), fadeIn);

  std::vector<TimedValue> tail = {{0, 0.9}};
  for (int i = 1; i <= 10; ++i) tail.push_back({3000 + 100 * i, (1 - i / 10.0) * 0.9});
  expectSchedule(volumes(*players, "vtl-intro"), tail);
  EXPECT_EQ(times(*players, "vtl-intro", "stop").back(), 4000);

  EXPECT_TRUE(logs.contains("[RadioBed] intro " + kIntro1));
  EXPECT_TRUE(logs.contains("[RadioBed] bgm " + kBgm1 + " vol=0.15"));
  EXPECT_TRUE(bed->bedPlaying());
}

// A clip that cannot be played only loses that sound: its punch-in wait ends at once, so the
// narration is not held back by a silence as long as the wait limit.
TEST_F(RadioBedTest, UnplayableClipEndsItsPunchInAtOnce) {
  struct Case {
    std::string asset;
    std::string logLine;
    bool opener;
  };
  for (const Case& c :
       {Case{kIntro1, "[RadioBed] intro failed: cannot play " + kIntro1, false},
        Case{kOpen1, "[RadioBed] station opener failed: cannot play " + kOpen1, true}}) {
    SCOPED_TRACE(c.asset);
    players->failingSources = {c.asset};
    logs.clear();
    const int g = bed->session() + 1;
    bed->setSession(g);
    const long long t0 = now();
    auto probe =
        track(c.opener ? bed->playStationOpenerUntilPunchIn(g) : bed->playIntro(g), *players);
    loop.advance(Millis(RadioBedService::kPunchInPoll));
    loop.runUntilIdle();
    ASSERT_TRUE(probe->done);
    EXPECT_LE(probe->at.count() - t0, RadioBedService::kPunchInPoll.count());
    EXPECT_TRUE(logs.contains(c.logLine));
    loop.advance(Millis(2000));
  }
}

TEST_F(RadioBedTest, OpenerPunchInTailFadeAndLimit) {
  auto probe = track(bed->playStationOpenerUntilPunchIn(3), *players);
  EXPECT_EQ(bed->session(), 3);
  EXPECT_FALSE(bed->halted());
  loop.advance(Millis(5999));
  EXPECT_FALSE(probe->done);
  loop.advance(Millis(1));
  loop.runUntilIdle();
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->at, Millis(6000));
  loop.advance(Millis(1000));
  std::vector<TimedValue> tail = {{0, 0.9}};
  for (int i = 1; i <= 10; ++i) tail.push_back({6000 + 100 * i, (1 - i / 10.0) * 0.9});
  expectSchedule(volumes(*players, "vtl-opener"), tail);
  EXPECT_EQ(times(*players, "vtl-opener", "stop"), std::vector<long long>{7000});
  EXPECT_TRUE(logs.contains("[RadioBed] station opener " + kOpen1));

  // An opener that never reports its length lets the voice in after 8 s + 30 s.
  players->stalledSources.insert(kOpen1);
  const long long start = now();
  auto stalled = track(bed->playStationOpenerUntilPunchIn(4), *players);
  loop.advance(Millis(37999));
  EXPECT_FALSE(stalled->done);
  loop.advance(Millis(1));
  loop.runUntilIdle();
  ASSERT_TRUE(stalled->done);
  EXPECT_EQ(stalled->at.count() - start, 38000);
}

// Aborting resolves the opener's punch-in at once and skips its tail fade.
TEST_F(RadioBedTest, AbortingTheOpenerResolvesAtOnceWithoutTailFade) {
  auto probe = track(bed->playStationOpenerUntilPunchIn(1), *players);
  loop.advance(Millis(2000));
  track(bed->abortStationOpener(), *players);
  loop.runUntilIdle();
  EXPECT_TRUE(probe->done);
  EXPECT_EQ(probe->at, Millis(2000));
  loop.advance(Millis(3000));
  EXPECT_EQ(volumes(*players, "vtl-opener").size(), 1u);  // only the initial 0.9
  EXPECT_EQ(times(*players, "vtl-opener", "stop"), std::vector<long long>{2000});
}

// A 60 s story: the bed fades from 58 250 ms over 30 steps of 58 ms and stops.
TEST_F(RadioBedTest, EndOfStoryFadeSchedule) {
  playingBed(5);
  const long long t0 = now();
  bed->armFadeForRemaining(Millis(60000), 5);
  loop.advance(Millis(58249));
  EXPECT_FALSE(bed->fading());
  loop.advance(Millis(1));
  EXPECT_TRUE(bed->fading());
  loop.advance(Millis(2000));

  std::vector<TimedValue> expected;
  for (int s = 1; s <= 30; ++s) expected.push_back({t0 + 58250 + 58 * s, 0.15 * (1 - s / 30.0)});
  expectSchedule(after(volumes(*players, "vtl-bgm"), t0), expected);
  EXPECT_EQ(times(*players, "vtl-bgm", "stop").back(), t0 + 58250 + 1740);
  EXPECT_FALSE(bed->bedPlaying());
  EXPECT_FALSE(bed->fading());
}

// The service goes away with an end-of-story fade armed: the fade's time comes and nothing of
// the gone service runs, neither the fade nor a step of it on the player.
TEST_F(RadioBedTest, AFadeArmedWhenTheServiceGoesAwayNeverStarts) {
  playingBed(5);
  bed->armFadeForRemaining(Millis(5000), 5);
  bed.reset();
  const size_t calls = players->calls().size();
  loop.advance(Millis(10000));
  EXPECT_EQ(players->calls().size(), calls);
}

TEST_F(RadioBedTest, ShortRemainingStartsAtOnceAndARearmCancelsMidway) {
  playingBed(5);
  const long long t0 = now();
  bed->armFadeForRemaining(Millis(1750), 5);
  loop.runUntilIdle();
  EXPECT_TRUE(bed->fading());
  loop.advance(Millis(58 * 10));
  // A new duration report during the fade cancels it; the bed stays at the volume reached.
  bed->armFadeForRemaining(Millis(30000), 5);
  EXPECT_FALSE(bed->fading());
  loop.advance(Millis(1000));
  auto v = after(volumes(*players, "vtl-bgm"), t0);
  ASSERT_EQ(v.size(), 10u);
  EXPECT_NEAR(v.back().value, 0.15 * (1 - 10 / 30.0), 1e-9);
  EXPECT_TRUE(bed->bedPlaying());
  EXPECT_TRUE(times(*players, "vtl-bgm", "stop").empty() ||
              times(*players, "vtl-bgm", "stop").back() < t0);
}

// The fade over the last seconds keeps going when the player reports the length again or the
// controller asks for a fade-out now: the bed never jumps back to full volume mid-fade.
TEST_F(RadioBedTest, ARunningFadeIsNotRestartedByARearmOrFadeOutNow) {
  playingBed(5);
  const long long t0 = now();
  bed->armFadeForRemaining(Millis(1750), 5);
  loop.advance(Millis(58 * 10));
  bed->armFadeForRemaining(Millis(1170), 5);
  EXPECT_TRUE(bed->fading());
  loop.advance(Millis(58 * 10));
  auto probe = track(bed->fadeOutNow(), *players);
  loop.advance(Millis(1000));
  loop.runUntilIdle();

  std::vector<TimedValue> expected;
  for (int s = 1; s <= 30; ++s) expected.push_back({t0 + 58 * s, 0.15 * (1 - s / 30.0)});
  expectSchedule(after(volumes(*players, "vtl-bgm"), t0), expected);
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->at.count(), t0 + 1740);
  EXPECT_FALSE(bed->bedPlaying());
}

TEST_F(RadioBedTest, FadeIsNotArmedForAnotherSessionOrWithoutBed) {
  playingBed(5);
  const long long t0 = now();
  bed->armFadeForRemaining(Millis(100), 4);
  loop.advance(Millis(3000));
  EXPECT_TRUE(after(volumes(*players, "vtl-bgm"), t0).empty());
  EXPECT_TRUE(bed->bedPlaying());
}

TEST_F(RadioBedTest, FadeOutNowCompletesWhenTheBedHasStopped) {
  playingBed(2);
  const long long t0 = now();
  auto probe = track(bed->fadeOutNow(), *players);
  loop.advance(Millis(1739));
  EXPECT_FALSE(probe->done);
  loop.advance(Millis(1));
  loop.runUntilIdle();
  EXPECT_TRUE(probe->done);
  EXPECT_EQ(probe->at.count() - t0, 1740);
  EXPECT_FALSE(bed->bedPlaying());
  EXPECT_EQ(times(*players, "vtl-bgm", "stop").back(), t0 + 1740);

  // Without a playing bed it stops the player at once.
  auto idle = track(bed->fadeOutNow(), *players);
  loop.runUntilIdle();
  EXPECT_TRUE(idle->done);
}

// Two bed starts in a row never repeat the asset unless 13 draws in a row hit it.
TEST_F(RadioBedTest, MusicChoiceAvoidsImmediateRepeats) {
  struct Case {
    std::vector<int> draws;
    std::string second;
  };
  for (const Case& c : {Case{{0, 0, 0, 4}, "audio/music/bgm_5.m4a"},
                        Case{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, kBgm1},
                        Case{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}, "audio/music/bgm_16.m4a"}}) {
    RadioBedService fresh(players, settings);
    fresh.setRandomSource(scriptedDraws(c.draws));
    players->clearCalls();
    fresh.setSession(1);
    track(fresh.startFreshBed(1), *players);
    fresh.setSession(2);
    track(fresh.startFreshBed(2), *players);
    loop.runUntilIdle();
    EXPECT_EQ(sources(*players, "vtl-bgm"), (std::vector<std::string>{kBgm1, c.second}));
    fresh.silenceImmediate();
    loop.advance(Millis(1000));
  }
}

TEST_F(RadioBedTest, MusicDisabledNeverStartsABedAndDisablingStopsIt) {
  playingBed(1);
  const long long t0 = now();
  track(bed->applyBackgroundMusicEnabled(false), *players);
  EXPECT_FALSE(bed->bedPlaying());
  EXPECT_EQ(times(*players, "vtl-bgm", "stop").back(), t0);

  settings->enabled = false;
  players->clearCalls();
  bed->setSession(2);
  track(bed->playIntro(2), *players);
  loop.advance(Millis(5000));
  EXPECT_EQ(sources(*players, "vtl-intro").size(), 1u);
  EXPECT_TRUE(sources(*players, "vtl-bgm").empty());
  EXPECT_FALSE(bed->bedPlaying());

  // Enabling again does nothing at once; the next start reads the setting.
  settings->enabled = true;
  track(bed->applyBackgroundMusicEnabled(true), *players);
  EXPECT_TRUE(sources(*players, "vtl-bgm").empty());
  track(bed->startBed(2), *players);
  loop.runUntilIdle();
  EXPECT_EQ(sources(*players, "vtl-bgm").size(), 1u);
}

TEST_F(RadioBedTest, BedVolumeIsHeldWithinItsRange) {
  struct Case {
    double given;
    double held;
  };
  for (Case c : {Case{0.05, 0.10}, Case{0.35, 0.20}, Case{0.17, 0.17}, Case{-1, 0.10}}) {
    SCOPED_TRACE(c.given);
    track(bed->applyVolume(c.given), *players);
    EXPECT_DOUBLE_EQ(bed->bedVolume(), c.held);
  }
  // A stored value outside the range is held too, when a bed starts.
  settings->volume = 0.5;
  playingBed(1);
  EXPECT_DOUBLE_EQ(bed->bedVolume(), 0.20);
  EXPECT_TRUE(logs.contains("[RadioBed] bgm " + kBgm1 + " vol=0.2"));
  // Applied at once to a playing bed, but not while it fades out.
  const long long t0 = now();
  track(bed->applyVolume(0.12), *players);
  bed->armFadeForRemaining(Millis(1000), 1);
  loop.advance(Millis(58));
  track(bed->applyVolume(0.18), *players);
  auto v = after(volumes(*players, "vtl-bgm"), t0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_DOUBLE_EQ(v[0].value, 0.12);
  EXPECT_NEAR(v[1].value, 0.12 * (29 / 30.0), 1e-9);
}

// Pausing during an intro stops it at once and no bed starts until resume, which starts a new
// music asset.
TEST_F(RadioBedTest, PauseDuringIntroAndResume) {
  bed->setRandomSource(scriptedDraws({0, 3}));
  bed->setSession(1);
  auto intro = track(bed->playIntro(1), *players);
  loop.advance(Millis(1000));
  auto paused = track(bed->pause(), *players);
  loop.runUntilIdle();
  EXPECT_TRUE(paused->done);
  EXPECT_TRUE(bed->halted());
  EXPECT_EQ(times(*players, "vtl-intro", "stop").back(), 1000);
  // The stopped intro lets its waiter go at once instead of at the wait limit.
  EXPECT_TRUE(intro->done);
  loop.advance(Millis(10000));
  EXPECT_TRUE(sources(*players, "vtl-bgm").empty());

  track(bed->resume(), *players);
  loop.runUntilIdle();
  EXPECT_FALSE(bed->halted());
  EXPECT_EQ(sources(*players, "vtl-bgm"), std::vector<std::string>{"audio/music/bgm_4.m4a"});
  loop.advance(Millis(800));
  EXPECT_TRUE(bed->bedPlaying());
}

TEST_F(RadioBedTest, PauseStopsTheBedAndPausesTheOpener) {
  playingBed(1);
  track(bed->playStationOpenerUntilPunchIn(1), *players);
  loop.advance(Millis(1000));
  track(bed->pause(), *players);
  EXPECT_FALSE(bed->bedPlaying());
  EXPECT_EQ(players->player("vtl-opener")->state(), engine::PlayerState::paused);
  EXPECT_EQ(players->player("vtl-bgm")->state(), engine::PlayerState::stopped);
  track(bed->resumeOpenerIfPaused(), *players);
  EXPECT_EQ(players->player("vtl-opener")->state(), engine::PlayerState::playing);
}

// Silencing is synchronous: every player is at volume 0 and stopping before it returns, and work
// of the old session (fade-in steps, a bed start waiting for the settings) does nothing after.
TEST_F(RadioBedTest, SilenceImmediateDropsAllPendingWork) {
  settings->readDelay = Millis(50);
  bed->setSession(1);
  track(bed->playIntro(1), *players);
  loop.advance(Millis(3020));  // bed start waiting for its settings, intro tail fading
  const long long t0 = now();
  const int session = bed->session();
  bed->silenceImmediate();
  EXPECT_EQ(bed->session(), session + 1);
  EXPECT_TRUE(bed->halted());
  for (const char* id : {"vtl-intro", "vtl-bgm", "vtl-opener"}) {
    SCOPED_TRACE(id);
    auto v = after(volumes(*players, id), t0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].value, 0.0);
    EXPECT_EQ(times(*players, id, "stop").back(), t0);
  }
  players->clearCalls();
  loop.advance(Millis(5000));
  EXPECT_TRUE(players->calls().empty());
  EXPECT_FALSE(bed->bedPlaying());
}

TEST_F(RadioBedTest, BedStartOfAnOlderEpochGivesUp) {
  settings->readDelay = Millis(50);
  bed->setSession(1);
  track(bed->startBed(1), *players);
  loop.advance(Millis(20));
  track(bed->pause(), *players);
  track(bed->resume(), *players);  // starts a fresh bed under the new epoch
  loop.advance(Millis(2000));
  EXPECT_EQ(sources(*players, "vtl-bgm").size(), 1u);
  EXPECT_TRUE(bed->bedPlaying());
}

TEST_F(RadioBedTest, StopInvalidatesEverything) {
  playingBed(1);
  auto opener = track(bed->playStationOpenerUntilPunchIn(1), *players);
  loop.advance(Millis(500));
  const int token = bed->openerToken();
  const long long t0 = now();
  auto stopped = track(bed->stop(), *players);
  loop.runUntilIdle();
  EXPECT_TRUE(stopped->done);
  EXPECT_TRUE(opener->done);
  EXPECT_EQ(bed->openerToken(), token + 1);
  EXPECT_EQ(bed->session(), 2);
  EXPECT_TRUE(bed->halted());
  EXPECT_FALSE(bed->bedPlaying());
  // Stops in the order intro, opener, bed.
  std::vector<std::string> order;
  for (const auto& c : players->calls()) {
    if (c.op == "stop" && c.at.count() == t0) order.push_back(c.player);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"vtl-intro", "vtl-opener", "vtl-bgm"}));
  // A bed start for the old session is refused.
  track(bed->startBed(1), *players);
  loop.runUntilIdle();
  EXPECT_EQ(sources(*players, "vtl-bgm").size(), 1u);
}

TEST_F(RadioBedTest, FailuresAreLoggedAndTheContextIsTriedOnce) {
  players->failAudioContext = true;
  players->failingSources.insert(kBgm1);
  bed->setSession(1);
  track(bed->playIntro(1), *players);
  loop.advance(Millis(3100));
  bed->setSession(2);
  track(bed->playIntro(2), *players);
  loop.advance(Millis(3100));
  EXPECT_TRUE(logs.contains("[RadioBed] audio context: audio context refused"));
  EXPECT_EQ(players->callsOf("vtl-intro", "setAudioContext").size(), 1u);
  EXPECT_TRUE(logs.contains("[RadioBed] bgm failed: cannot play " + kBgm1));
  EXPECT_FALSE(bed->bedPlaying());

  players->failingSources.insert(kOpen1);
  auto opener = track(bed->playStationOpenerUntilPunchIn(3), *players);
  loop.advance(Millis(38000));
  EXPECT_TRUE(opener->done);
  EXPECT_TRUE(logs.contains("[RadioBed] station opener failed: cannot play " + kOpen1));
}

}  // namespace
}  // namespace vantrel
