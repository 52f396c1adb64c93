// The whole media session road with the real pieces: PlaybackBloc (on recording fake players) plays
// a story, AudioPlayerHandler mirrors it onto the MPRIS plug-in on a private session bus, and
// playerctl, a real MPRIS client, reads it and controls it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/services/audio_player_handler.h"
#include "app/features/digests/presentation/bloc/playback_bloc.h"
#include "engine/glib_loop.h"
#include "engine/testing/log_capture.h"
#include "plugins/mpris_plugin.h"
#include "tests/app/playback/playback_test_support.h"
#include "tests/support/session_bus.h"

namespace vantrel {
namespace {

using std::chrono::milliseconds;
using vantrel_test::pumpFor;
using vantrel_test::pumpUntil;
using vantrel_test::runClient;

// Registered with gtest at static initialisation, so the private session bus is set up before any
// test in this file runs.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new vantrel_test::PrivateSessionBus);

using testing::QuietStores;

FeedItemPtr story(const std::string& id) {
  return testing::narratedStory(id);
}

class MprisPlaybackTest : public ::testing::Test {
 protected:
  // Setup order: bed, bloc, the handler's link to the bloc, then the plug-in is created and
  // attached.
  MprisPlaybackTest() {
    // Clips and beds are short so that the story starts within a moment of real time.
    players->defaultDuration = milliseconds(200);
    for (const char* id : {"a", "b"}) {
      players->durations["https://media.test/" + std::string(id) + ".mp3"] = milliseconds(60000);
    }
    bed = std::make_unique<RadioBedService>(players, settings);
    bloc = std::make_unique<PlaybackBloc>("en", languages,
                                          PlaybackServices{players, bed.get(), handler, stores});
    // The handler is linked straight to the bloc's stream and state here. Each event it sends is
    // recorded in sent before it is forwarded, so a test can check what a playerctl command turned
    // into.
    handler->connectController(bloc->stream(), bloc->state(), [this](const PlaybackEvent& e) {
      sent.push_back(e);
      bloc->add(e);
    });
    mpris = std::make_shared<plugins::MprisPlugin>();
    handler->attachSession(mpris);
  }
  // The plug-in is detached before it is dropped, and the bloc is dropped before the bed. The
  // final 50 ms pump runs the main context so that work posted during teardown is handled before
  // the next test.
  ~MprisPlaybackTest() override {
    handler->attachSession(nullptr);
    mpris.reset();
    bloc.reset();
    bed.reset();
    engine::cancelDetachedTasks();
    pumpFor(milliseconds(50));
  }

  // Prepends the client and a player filter, so each command addresses only this app's player;
  // ctl({"status"}) runs playerctl --player=vantrel status. Only standard output is returned.
  std::string ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"playerctl", "--player=vantrel"});
    return runClient(args).out;
  }
  // Linear search over every event forwarded so far, using PlaybackEvent equality; clearing sent
  // limits later checks to later commands.
  bool sentAny(const PlaybackEvent& e) const {
    return std::find(sent.begin(), sent.end(), e) != sent.end();
  }

  // The GTK main context is the loop: playerctl's calls are answered from it. Installed first,
  // since the fake players read the loop when they are made.
  struct InstallLoop {
    InstallLoop() { engine::GLibLoop::install(); }
  } installLoop;
  engine::testing::LogCapture logs;
  std::shared_ptr<engine::testing::FakeAudioPlayerFactory> players =
      std::make_shared<engine::testing::FakeAudioPlayerFactory>();
  std::shared_ptr<testing::FixedBedSettings> settings =
      std::make_shared<testing::FixedBedSettings>();
  std::unique_ptr<RadioBedService> bed;
  engine::Stream<std::string> languages;
  std::shared_ptr<AudioPlayerHandler> handler = std::make_shared<AudioPlayerHandler>();
  std::shared_ptr<QuietStores> stores = std::make_shared<QuietStores>();
  std::unique_ptr<PlaybackBloc> bloc;
  std::shared_ptr<plugins::MprisPlugin> mpris;
  std::vector<PlaybackEvent> sent;
};

TEST_F(MprisPlaybackTest, PlayerctlSeesTheStoryAndItsPauseReachesTheController) {
  // Waits for the export to happen before any client call is made.
  ASSERT_TRUE(pumpUntil([&] { return mpris->exported(); }));
  auto list = runClient({"playerctl", "--list-all"});
  EXPECT_NE(list.out.find("vantrel"), std::string::npos) << list.err;

  auto a = story("a");
  bloc->add(PlayArticleTts{"text", a->title, "", a->imageUrl, "en", a});
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().position > milliseconds(0); }))
      << "the narration never started";

  EXPECT_EQ(ctl({"status"}), "Playing");
  EXPECT_EQ(ctl({"metadata", "title"}), "Story a");
  EXPECT_EQ(ctl({"metadata", "artist"}), "Source a");
  EXPECT_EQ(ctl({"metadata", "album"}), "World");
  EXPECT_EQ(ctl({"metadata", "mpris:artUrl"}), "https://img.test/a.jpg");
  // mpris:length is in microseconds, so 60000 ms reads as 60000000.
  EXPECT_EQ(ctl({"metadata", "mpris:length"}), "60000000");

  // A single story: nothing to skip to, so next is not even offered.
  ctl({"next"});
  EXPECT_FALSE(sentAny(PlayNext{}));

  ctl({"pause"});
  EXPECT_TRUE(sentAny(PausePlayback{}));
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().status == PlaybackStatus::paused; }));
  EXPECT_EQ(ctl({"status"}), "Paused");

  // playerctl takes seconds, and position 20 becomes an absolute SeekPlayback to 20000 ms.
  ctl({"position", "20"});
  EXPECT_TRUE(sentAny(SeekPlayback{milliseconds(20000)}));
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().position == milliseconds(20000); }));
  // A tolerance of 0.01 s is allowed because playerctl prints seconds as a decimal.
  EXPECT_NEAR(std::stod(ctl({"position"})), 20.0, 0.01) << "paused: the position stands";

  // play-pause while paused is expected to turn into ResumePlayback.
  ctl({"play-pause"});
  EXPECT_TRUE(sentAny(ResumePlayback{}));
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().status == PlaybackStatus::playing; }));
  EXPECT_EQ(ctl({"status"}), "Playing");

  ctl({"stop"});
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().status == PlaybackStatus::stopped; }));
  // Stop is expected as a HardStopPlayback, checked once the bloc reports stopped.
  EXPECT_TRUE(sentAny(HardStopPlayback{}));
  EXPECT_EQ(ctl({"status"}), "Stopped");
}

TEST_F(MprisPlaybackTest, AQueueOffersNextUntilItsLastItem) {
  ASSERT_TRUE(pumpUntil([&] { return mpris->exported(); }));
  bloc->add(PlayFeedRadioQueue{{story("a"), story("b")}, 0, "en"});
  ASSERT_TRUE(pumpUntil([&] {
    return bloc->state().feedItem && bloc->state().feedItem->id == "a" &&
           bloc->state().position > milliseconds(0);
  }));
  EXPECT_EQ(ctl({"metadata", "album"}), "Vantrel Digest");
  // At the first item previous is not offered, so no PlayPrevious may have been sent.
  ctl({"previous"});
  EXPECT_FALSE(sentAny(PlayPrevious{}));

  ctl({"next"});
  EXPECT_TRUE(sentAny(PlayNext{}));
  ASSERT_TRUE(pumpUntil([&] {
    return bloc->state().feedItem && bloc->state().feedItem->id == "b" &&
           bloc->state().position > milliseconds(0);
  }));
  EXPECT_EQ(ctl({"metadata", "title"}), "Story b");
  // A PlayNext is already recorded above; clearing sent lets the next check see only what follows.
  sent.clear();
  ctl({"next"});
  EXPECT_FALSE(sentAny(PlayNext{})) << "the last item has no next";
  ctl({"previous"});
  // At the last item the offers flip, and previous now goes through.
  EXPECT_TRUE(sentAny(PlayPrevious{}));
}

}  // namespace
}  // namespace vantrel
