// AudioPlayerHandler following the real PlaybackBloc on virtual time (recording fake players, a
// fake media session): what the session is told as a story and a queue play, and what its
// requests do to the controller.

#include <gtest/gtest.h>

#include <memory>

#include "app/core/services/audio_player_handler.h"
#include "app/features/digests/presentation/bloc/playback_bloc.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "fake_media_session.h"
#include "tests/app/playback/playback_test_support.h"

namespace vantrel {
namespace {

using engine::MediaControl;
using engine::MediaSessionCapabilities;
using engine::MediaSessionStatus;
using std::chrono::milliseconds;

using testing::QuietStores;

// The id picks the clip address that the fixture gives a sixty-second duration.
FeedItemPtr story(const std::string& id) {
  return testing::narratedStory(id);
}

class HandlerWithPlaybackTest : public ::testing::Test {
 protected:
  // Setup order: the bed needs players and settings, the bloc needs the bed, the handler and the
  // stores, and the session is attached after the handler starts following the bloc. runUntilIdle
  // lets the initial state reach the session before any test reads it.
  HandlerWithPlaybackTest() {
    // Clips not in the map last 2 s, while the two story clips last 60 s, so narration outlasts
    // every step of the tests.
    players->defaultDuration = milliseconds(2000);
    for (const char* id : {"a", "b"}) {
      players->durations["https://media.test/" + std::string(id) + ".mp3"] = milliseconds(60000);
    }
    bed = std::make_unique<RadioBedService>(players, settings);
    bloc = std::make_unique<PlaybackBloc>("en", languages,
                                          PlaybackServices{players, bed.get(), handler, stores});
    // The returned subscription keeps the follow alive; assigning an empty one ends it, as the
    // first test does.
    following = handler->follow(*bloc);
    handler->attachSession(session);
    loop.runUntilIdle();
  }
  // The bloc, which was given bed.get(), is destroyed before the bed, and detached tasks are
  // cancelled only after both are gone.
  ~HandlerWithPlaybackTest() override {
    bloc.reset();
    bed.reset();
    engine::cancelDetachedTasks();
  }

  // Runs virtual time until the narration of `id` has started.
  void untilNarrating(const std::string& id) {
    // At most 200 steps of 100 ms, that is 20 s of virtual time. A position past zero marks the
    // item as actually narrating, not just selected.
    for (int i = 0; i < 200; ++i) {
      const auto& s = bloc->state();
      if (s.feedItem && s.feedItem->id == id && s.position > milliseconds(0)) return;
      loop.advance(milliseconds(100));
    }
    // FAIL returns only from this helper, so the calling test goes on after the failure is
    // recorded.
    FAIL() << "narration of " << id << " never started";
  }

  engine::testing::FakeLoop loop;
  engine::testing::LogCapture logs;
  std::shared_ptr<engine::testing::FakeAudioPlayerFactory> players =
      std::make_shared<engine::testing::FakeAudioPlayerFactory>();
  std::shared_ptr<testing::FixedBedSettings> settings =
      std::make_shared<testing::FixedBedSettings>();
  std::unique_ptr<RadioBedService> bed;
  engine::Stream<std::string> languages;
  std::shared_ptr<AudioPlayerHandler> handler = std::make_shared<AudioPlayerHandler>();
  std::shared_ptr<vantrel_test::FakeMediaSession> session =
      std::make_shared<vantrel_test::FakeMediaSession>();
  std::shared_ptr<QuietStores> stores = std::make_shared<QuietStores>();
  std::unique_ptr<PlaybackBloc> bloc;
  engine::Subscription following;
};

// At shutdown the controller goes before the process-wide handler: once the follow has ended, a
// request from the desktop's media controls reaches nothing and no control is offered.
TEST_F(HandlerWithPlaybackTest, AfterTheFollowEndsRequestsReachNothing) {
  auto a = story("a");
  bloc->add(PlayArticleTts{"text", a->title, "", "", "en", a});
  untilNarrating("a");
  // Non-empty capabilities while playing make the check after ending the follow meaningful.
  ASSERT_NE(session->capabilities.back(), MediaSessionCapabilities{});
  // Ending the follow is expected to clear the offered capabilities at once, before the bloc
  // itself goes.
  following = {};
  EXPECT_EQ(session->capabilities.back(), MediaSessionCapabilities{});
  bloc.reset();
  // No expectation follows: the test passes if these requests, sent after the bloc is destroyed,
  // reach nothing and cause no error.
  session->request(MediaControl::pause);
  session->request(MediaControl::next);
  loop.advance(milliseconds(50));
}

TEST_F(HandlerWithPlaybackTest, AStoryIsShownAndControlledThroughTheSession) {
  // Before any play, the session already holds empty metadata and a stopped status from the setup.
  EXPECT_EQ(session->metadata.back(), std::nullopt);
  EXPECT_EQ(session->statuses.back(), MediaSessionStatus::stopped);

  auto a = story("a");
  bloc->add(PlayArticleTts{"text", a->title, "", "", "en", a});
  untilNarrating("a");
  ASSERT_TRUE(session->metadata.back());
  EXPECT_EQ(session->metadata.back()->title, "Story a");
  EXPECT_EQ(session->metadata.back()->artist, "Source a");
  EXPECT_EQ(session->metadata.back()->album, "World");
  EXPECT_EQ(session->metadata.back()->length, milliseconds(60000));
  EXPECT_EQ(session->statuses.back(), MediaSessionStatus::playing);
  // A single story gets neither of the first two flags, which the queue test shows to be next and
  // previous.
  EXPECT_EQ(session->capabilities.back(),
            (MediaSessionCapabilities{false, false, true, true, true}));

  // Ten seconds of narration: positions run on, and none of them is announced as a seek.
  loop.advance(milliseconds(10000));
  EXPECT_TRUE(session->seeks.empty());
  const auto before = bloc->state().position;
  // Ten seconds were advanced, but only more than nine are required, which leaves slack for the
  // progress ticks.
  EXPECT_GT(before, milliseconds(9000));

  // Seek here is relative to the current position: with before at 9.8 s, the expected position and
  // the announced seek are both 24.8 s.
  session->request(MediaControl::seek, milliseconds(15000));
  loop.advance(milliseconds(50));
  EXPECT_GE(bloc->state().position, before + milliseconds(15000));
  ASSERT_EQ(session->seeks.size(), 1u);
  EXPECT_EQ(session->seeks[0], before + milliseconds(15000));
  // Three further seconds of plain progress must not add a seek entry.
  loop.advance(milliseconds(3000));
  EXPECT_EQ(session->seeks.size(), 1u) << "regular progress after the seek";

  session->request(MediaControl::pause);
  loop.advance(milliseconds(50));
  EXPECT_EQ(bloc->state().status, PlaybackStatus::paused);
  EXPECT_EQ(session->statuses.back(), MediaSessionStatus::paused);

  session->request(MediaControl::play);
  loop.advance(milliseconds(50));
  EXPECT_EQ(bloc->state().status, PlaybackStatus::playing);

  session->request(MediaControl::stop);
  // Stop gets 3 s of virtual time, unlike the 50 ms given to the other controls, before its
  // results are checked.
  loop.advance(milliseconds(3000));
  EXPECT_EQ(bloc->state().status, PlaybackStatus::stopped);
  EXPECT_EQ(session->metadata.back(), std::nullopt);
  EXPECT_EQ(session->statuses.back(), MediaSessionStatus::stopped);
  EXPECT_EQ(session->capabilities.back(), MediaSessionCapabilities{});
}

TEST_F(HandlerWithPlaybackTest, NextIsOfferedUntilTheLastQueueItem) {
  bloc->add(PlayFeedRadioQueue{{story("a"), story("b")}, 0, "en"});
  untilNarrating("a");
  EXPECT_EQ(session->capabilities.back(),
            (MediaSessionCapabilities{true, false, true, true, true}));
  EXPECT_EQ(session->metadata.back()->album, "Vantrel Digest");

  // Previous is sent just before next; the checks below show that only next took effect.
  session->request(MediaControl::previous);  // not offered: nothing happens
  session->request(MediaControl::next);
  untilNarrating("b");
  EXPECT_EQ(session->metadata.back()->title, "Story b");
  EXPECT_EQ(session->capabilities.back(),
            (MediaSessionCapabilities{false, true, true, true, true}));
  EXPECT_TRUE(session->seeks.empty()) << "a new item starting at 0 is no seek";

  session->request(MediaControl::next);  // the last item: nothing happens
  loop.advance(milliseconds(500));
  // Still on b after half a second confirms that the extra next was ignored.
  EXPECT_EQ(bloc->state().feedItem->id, "b");
}

}  // namespace
}  // namespace vantrel
