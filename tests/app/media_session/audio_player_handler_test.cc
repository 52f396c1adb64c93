/*
 * Tests AudioPlayerHandler, which turns published story updates into a media item and playback
 * state, mirrors them onto an attached media session, and turns session control requests into
 * playback events for the controller. The static helpers artUri, capabilitiesFor and eventFor are
 * tested directly with tables. The Wired fixture connects a controller state stream, an event sink
 * and a fake session to test the live path. Order matters there: the last controller state, set on
 * connect and replaced by states.add, decides which capabilities are offered and which requests
 * become events, while FakeLoop's virtual time lets the handler tell regular progress from
 * position jumps when announcing seeks.
 */
#include "app/core/services/audio_player_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/testing/fake_loop.h"
#include "fake_media_session.h"

namespace {

using engine::MediaControl;
using engine::MediaSessionCapabilities;
using engine::MediaSessionStatus;
using std::chrono::milliseconds;
using vantrel::AudioPlayerHandler;
using vantrel::MediaControlButton;
using vantrel::MediaProcessingState;
using vantrel::MediaSessionUpdate;
using vantrel::MediaSystemAction;
using vantrel::PlaybackEvent;
using vantrel::PlaybackSource;
using vantrel::PlaybackState;
using vantrel::PlaybackStatus;

// A ready update for media "a1" that is 61000 ms long; only playing and position vary between
// tests, and queueIndex stays unset unless a test sets it.
MediaSessionUpdate story(bool playing = true, milliseconds position = milliseconds(0)) {
  MediaSessionUpdate u;
  u.album = "Science";
  u.duration = milliseconds(61000);
  u.artUrl = "https://img.vantrel.app/a1.jpg";
  u.mediaId = "a1";
  u.playing = playing;
  u.position = position;
  u.processingState = MediaProcessingState::ready;
  u.artist = "Reuters";
  u.title = "Rivers return to the plains";
  u.displaySubtitle = "Reuters";
  return u;
}

// Controller state: stopped gets source none and any other status gets audio; with no queue values
// a single story is playing, by default 60000 ms long at 5000 ms.
PlaybackState playbackState(PlaybackStatus status, std::optional<int> queuePosition = std::nullopt,
                            std::optional<int> queueLength = std::nullopt,
                            milliseconds duration = milliseconds(60000),
                            milliseconds position = milliseconds(5000)) {
  PlaybackState s;
  s.status = status;
  s.source = status == PlaybackStatus::stopped ? PlaybackSource::none : PlaybackSource::audio;
  s.title = "Rivers return to the plains";
  s.duration = duration;
  s.position = position;
  s.queuePosition = queuePosition;
  s.queueLength = queueLength;
  return s;
}

TEST(AudioPlayerHandlerTest, PublishShowsTheItemAndItsPlaybackState) {
  engine::testing::FakeLoop loop;
  AudioPlayerHandler handler;
  auto u = story(true, milliseconds(4200));
  u.queueIndex = 2;
  handler.publish(u);

  // mediaId becomes the item id, and artUrl becomes artUri.
  const auto& item = handler.mediaItem().value();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->id, "a1");
  EXPECT_EQ(item->title, "Rivers return to the plains");
  EXPECT_EQ(item->displayTitle, "Rivers return to the plains");
  EXPECT_EQ(item->album, "Science");
  EXPECT_EQ(item->artist, "Reuters");
  EXPECT_EQ(item->displaySubtitle, "Reuters");
  EXPECT_EQ(item->duration, milliseconds(61000));
  EXPECT_EQ(item->artUri, "https://img.vantrel.app/a1.jpg");
  EXPECT_TRUE(item->playable);

  const auto& s = handler.playbackState().value();
  EXPECT_EQ(s.processingState, MediaProcessingState::ready);
  EXPECT_TRUE(s.playing);
  // While playing, the middle control is pause; compactControls are the indices 0, 1 and 2 into
  // this list.
  EXPECT_EQ(s.controls,
            (std::vector<MediaControlButton>{MediaControlButton::previous,
                                             MediaControlButton::pause, MediaControlButton::next}));
  EXPECT_EQ(s.compactControls, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(s.systemActions, (std::vector<MediaSystemAction>{
                                 MediaSystemAction::seek, MediaSystemAction::seekForward,
                                 MediaSystemAction::seekBackward, MediaSystemAction::skipToNext,
                                 MediaSystemAction::skipToPrevious}));
  // Both positions take the update's position, and speed is fixed at 1.0.
  EXPECT_EQ(s.updatePosition, milliseconds(4200));
  EXPECT_EQ(s.bufferedPosition, milliseconds(4200));
  EXPECT_EQ(s.speed, 1.0);
  EXPECT_EQ(s.queueIndex, 2);

  // The second update sets no queueIndex, so the state's index goes back to nullopt instead of
  // keeping 2, and the middle control turns into play.
  handler.publish(story(false, milliseconds(4300)));
  EXPECT_EQ(handler.playbackState().value().controls[1], MediaControlButton::play);
  EXPECT_FALSE(handler.playbackState().value().playing);
  EXPECT_EQ(handler.playbackState().value().queueIndex, std::nullopt);
}

TEST(AudioPlayerHandlerTest, EmptyTitleAndPublishIdleClearEverything) {
  engine::testing::FakeLoop loop;
  // Two routes to idle, an update with an empty title and publishIdle, must both clear the item
  // and reset the state; each run uses a fresh handler.
  for (bool viaEmptyTitle : {true, false}) {
    AudioPlayerHandler handler;
    handler.publish(story(true, milliseconds(9000)));
    ASSERT_TRUE(handler.mediaItem().value());
    if (viaEmptyTitle) {
      auto u = story(true, milliseconds(9500));
      u.title = "";
      handler.publish(u);
    } else {
      handler.publishIdle();
    }
    EXPECT_FALSE(handler.mediaItem().value()) << viaEmptyTitle;
    const auto& s = handler.playbackState().value();
    EXPECT_EQ(s.processingState, MediaProcessingState::idle) << viaEmptyTitle;
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(s.controls.empty());
    EXPECT_TRUE(s.compactControls.empty());
    EXPECT_TRUE(s.systemActions.empty());
    EXPECT_EQ(s.updatePosition, milliseconds(0));
  }
}

// Only http, https (in any case) and file schemes are kept, and kept text comes back unchanged; no
// scheme, other schemes and empty text give no value.
TEST(AudioPlayerHandlerTest, ArtUriAcceptsOnlyWebAndFileSchemes) {
  struct Case {
    const char* text;
    bool kept;
  };
  const Case cases[] = {
      {"https://img.vantrel.app/a.jpg", true},
      {"http://127.0.0.1:54321/storage/v1/object/public/p.png", true},
      {"HTTPS://IMG.VANTREL.APP/A.JPG", true},
      {"file:///home/me/.cache/vantrel/cover.png", true},
      {"ftp://img.vantrel.app/a.jpg", false},
      {"data:image/png;base64,AAAA", false},
      {"img.vantrel.app/a.jpg", false},
      {"not a uri at all", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto got = AudioPlayerHandler::artUri(c.text);
    EXPECT_EQ(got.has_value(), c.kept) << c.text;
    if (c.kept) EXPECT_EQ(*got, c.text);
  }
}

// The cases show stopped and completed offering nothing, every other status offering play and
// pause, seek only with a known length, next while queuePosition + 1 < queueLength, and previous
// while queuePosition > 0: item 1 of 3 gets both, a queue of one neither.
TEST(AudioPlayerHandlerTest, CapabilitiesFollowTheControllerState) {
  struct Case {
    const char* label;
    PlaybackState state;
    MediaSessionCapabilities caps;  // next, previous, play, pause, seek
  };
  const Case cases[] = {
      {"stopped",
       playbackState(PlaybackStatus::stopped, std::nullopt, std::nullopt, milliseconds(0),
                     milliseconds(0)),
       {false, false, false, false, false}},
      {"stopped keeps a known length",
       playbackState(PlaybackStatus::stopped),
       {false, false, false, false, false}},
      {"single story playing",
       playbackState(PlaybackStatus::playing),
       {false, false, true, true, true}},
      {"single story paused",
       playbackState(PlaybackStatus::paused),
       {false, false, true, true, true}},
      {"length not known yet",
       playbackState(PlaybackStatus::playing, std::nullopt, std::nullopt, milliseconds(0)),
       {false, false, true, true, false}},
      {"preparing", playbackState(PlaybackStatus::preparing), {false, false, true, true, true}},
      {"first of three",
       playbackState(PlaybackStatus::playing, 0, 3),
       {true, false, true, true, true}},
      {"middle of three",
       playbackState(PlaybackStatus::paused, 1, 3),
       {true, true, true, true, true}},
      {"last of three",
       playbackState(PlaybackStatus::playing, 2, 3),
       {false, true, true, true, true}},
      {"queue of one",
       playbackState(PlaybackStatus::playing, 0, 1),
       {false, false, true, true, true}},
      {"completed",
       playbackState(PlaybackStatus::completed, 0, 3),
       {false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AudioPlayerHandler::capabilitiesFor(c.state), c.caps) << c.label;
  }
}

TEST(AudioPlayerHandlerTest, RequestsBecomeTheDockEvents) {
  struct Case {
    const char* label;
    MediaControl control;
    milliseconds position;
    PlaybackState state;
    std::optional<PlaybackEvent> event;
  };
  // Queue position 1 of 3 leaves both next and previous open, while last and first close one side
  // each.
  const auto playing = playbackState(PlaybackStatus::playing, 1, 3);
  const auto paused = playbackState(PlaybackStatus::paused, 1, 3);
  const auto stopped = playbackState(PlaybackStatus::stopped);
  const auto last = playbackState(PlaybackStatus::playing, 2, 3);
  const auto first = playbackState(PlaybackStatus::playing, 0, 3);
  const milliseconds z{0};
  // Pause applies only while playing or preparing, play only while paused, and toggle picks one by
  // status; seek is relative (5000 + 10000 = 15000, and 5000 - 10000 = -5000, left for the
  // controller to clamp), setPosition is absolute, and nothing is sent while stopped.
  const Case cases[] = {
      {"pause while playing", MediaControl::pause, z, playing, vantrel::PausePlayback{}},
      {"pause while paused", MediaControl::pause, z, paused, std::nullopt},
      {"pause while preparing", MediaControl::pause, z, playbackState(PlaybackStatus::preparing),
       vantrel::PausePlayback{}},
      {"pause while stopped", MediaControl::pause, z, stopped, std::nullopt},
      {"play while paused", MediaControl::play, z, paused, vantrel::ResumePlayback{}},
      {"play while playing", MediaControl::play, z, playing, std::nullopt},
      {"play while stopped", MediaControl::play, z, stopped, std::nullopt},
      {"toggle while playing", MediaControl::playPause, z, playing, vantrel::PausePlayback{}},
      {"toggle while paused", MediaControl::playPause, z, paused, vantrel::ResumePlayback{}},
      {"toggle while stopped", MediaControl::playPause, z, stopped, std::nullopt},
      {"stop", MediaControl::stop, z, paused, vantrel::HardStopPlayback{}},
      {"stop while stopped", MediaControl::stop, z, stopped, std::nullopt},
      {"next", MediaControl::next, z, playing, vantrel::PlayNext{}},
      {"next at the last item", MediaControl::next, z, last, std::nullopt},
      {"previous", MediaControl::previous, z, playing, vantrel::PlayPrevious{}},
      {"previous at the first item", MediaControl::previous, z, first, std::nullopt},
      {"seek forward", MediaControl::seek, milliseconds(10000), playing,
       vantrel::SeekPlayback{milliseconds(15000)}},
      {"seek back past the start (the controller clamps)", MediaControl::seek, milliseconds(-10000),
       playing, vantrel::SeekPlayback{milliseconds(-5000)}},
      {"seek while stopped", MediaControl::seek, milliseconds(10000), stopped, std::nullopt},
      {"set position", MediaControl::setPosition, milliseconds(42000), paused,
       vantrel::SeekPlayback{milliseconds(42000)}},
      {"set position while stopped", MediaControl::setPosition, milliseconds(42000), stopped,
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AudioPlayerHandler::eventFor({c.control, c.position}, c.state), c.event) << c.label;
  }
}

// The handler wired to a session and to a stand-in for the controller's state stream.
struct Wired {
  // Declared first, so the loop is built before the handler and destroyed after it, just as the
  // other tests create a FakeLoop before any handler.
  engine::testing::FakeLoop loop;
  AudioPlayerHandler handler;
  std::shared_ptr<vantrel_test::FakeMediaSession> session =
      std::make_shared<vantrel_test::FakeMediaSession>();
  // Tests call add on this stream in place of the controller reporting new states.
  engine::Stream<PlaybackState> states;
  // Every event the handler sends to the controller, in order.
  std::vector<PlaybackEvent> sent;

  // Attaching the session pushes the current item, status and capabilities at once, as the first
  // assertions of the next test show.
  void connect(const PlaybackState& current) {
    handler.connectController(states, current,
                              [this](const PlaybackEvent& e) { sent.push_back(e); });
    handler.attachSession(session);
  }
};

TEST(AudioPlayerHandlerTest, SessionMirrorsItemStatusAndCapabilities) {
  Wired w;
  // A default PlaybackState is treated as stopped: no metadata, stopped status, nothing offered.
  w.connect(PlaybackState{});
  ASSERT_FALSE(w.session->metadata.empty());
  EXPECT_EQ(w.session->metadata.back(), std::nullopt);
  EXPECT_EQ(w.session->statuses.back(), MediaSessionStatus::stopped);
  EXPECT_EQ(w.session->capabilities.back(), MediaSessionCapabilities{});

  // The new state is added before publishing, so the capabilities pushed on publish see item 0 of
  // 2: next but not previous.
  w.states.add(playbackState(PlaybackStatus::playing, 0, 2));
  auto u = story(true, milliseconds(0));
  u.artUrl = "ftp://nope/a.jpg";
  w.handler.publish(u);
  ASSERT_TRUE(w.session->metadata.back());
  const auto& m = *w.session->metadata.back();
  EXPECT_EQ(m.id, "a1");
  EXPECT_EQ(m.title, "Rivers return to the plains");
  EXPECT_EQ(m.artist, "Reuters");
  EXPECT_EQ(m.album, "Science");
  // The ftp art URL fails artUri, so the session gets an empty art URL while the other fields pass
  // through.
  EXPECT_EQ(m.artUrl, "");
  EXPECT_EQ(m.length, milliseconds(61000));
  EXPECT_EQ(w.session->statuses.back(), MediaSessionStatus::playing);
  EXPECT_EQ(w.session->capabilities.back(),
            (MediaSessionCapabilities{true, false, true, true, true}));

  // Item 1 of 2 flips the offer to previous only, and a paused update pushes its position.
  w.states.add(playbackState(PlaybackStatus::paused, 1, 2));
  w.handler.publish(story(false, milliseconds(300)));
  EXPECT_EQ(w.session->statuses.back(), MediaSessionStatus::paused);
  EXPECT_EQ(w.session->positions.back(), milliseconds(300));
  EXPECT_EQ(w.session->capabilities.back(),
            (MediaSessionCapabilities{false, true, true, true, true}));

  w.states.add(playbackState(PlaybackStatus::stopped));
  w.handler.publishIdle();
  EXPECT_EQ(w.session->metadata.back(), std::nullopt);
  EXPECT_EQ(w.session->statuses.back(), MediaSessionStatus::stopped);
  EXPECT_EQ(w.session->capabilities.back(), MediaSessionCapabilities{});
}

TEST(AudioPlayerHandlerTest, SessionRequestsReachTheController) {
  Wired w;
  w.connect(playbackState(PlaybackStatus::playing, 0, 2));
  // Sending an event does not change the handler's state; only states.add does, so next is still
  // judged against item 0 of 2 and gets through.
  w.session->request(MediaControl::pause);
  w.session->request(MediaControl::previous);  // first item: nothing
  w.session->request(MediaControl::next);
  // From item 1 of 2 while paused, toggle resumes and next is ignored.
  w.states.add(playbackState(PlaybackStatus::paused, 1, 2));
  w.session->request(MediaControl::playPause);
  w.session->request(MediaControl::next);  // last item: nothing
  EXPECT_EQ(w.sent, (std::vector<PlaybackEvent>{vantrel::PausePlayback{}, vantrel::PlayNext{},
                                                vantrel::ResumePlayback{}}));
}

TEST(AudioPlayerHandlerTest, WithoutAControllerNothingIsOfferedOrSent) {
  engine::testing::FakeLoop loop;
  AudioPlayerHandler handler;
  auto session = std::make_shared<vantrel_test::FakeMediaSession>();
  // With no controller connected, nothing is offered and a pause request has no sink to reach, yet
  // the status still follows the published update.
  handler.attachSession(session);
  handler.publish(story(true));
  session->request(MediaControl::pause);
  EXPECT_EQ(session->capabilities.back(), MediaSessionCapabilities{});
  EXPECT_EQ(session->statuses.back(), MediaSessionStatus::playing);
}

TEST(AudioPlayerHandlerTest, AttachesTheRegisteredMediaSession) {
  engine::testing::FakeLoop loop;
  AudioPlayerHandler handler;
  handler.publish(story(true));
  engine::PluginRegistry empty;
  // A registry without a session under MediaSession::kName attaches nothing and returns false.
  EXPECT_FALSE(handler.attachRegisteredSession(empty));

  engine::PluginRegistry registry;
  auto session = std::make_shared<vantrel_test::FakeMediaSession>();
  registry.add(engine::MediaSession::kName, session);
  // Once found, the session at once gets the item published earlier.
  EXPECT_TRUE(handler.attachRegisteredSession(registry));
  ASSERT_FALSE(session->metadata.empty());
  ASSERT_TRUE(session->metadata.back());
  EXPECT_EQ(session->metadata.back()->title, "Rivers return to the plains");
  EXPECT_EQ(session->statuses.back(), MediaSessionStatus::playing);

  // Detached again: later changes no longer reach it.
  EXPECT_FALSE(handler.attachRegisteredSession(empty));
  // The empty registry has detached the earlier session, so idling must not add any metadata to
  // it.
  const auto seen = session->metadata.size();
  handler.publishIdle();
  EXPECT_EQ(session->metadata.size(), seen);
}

TEST(AudioPlayerHandlerTest, SeekedIsAnnouncedForJumpsOnly) {
  Wired w;
  w.connect(playbackState(PlaybackStatus::playing, std::nullopt, std::nullopt, milliseconds(60000),
                          milliseconds(0)));
  // Regular progress: a position every 250 ms of virtual time.
  for (int i = 0; i <= 20; ++i) {
    // Positions advance 250 ms per 250 ms of loop time, matching expected progress, so none counts
    // as a jump.
    w.handler.publish(story(true, milliseconds(250 * i)));
    w.loop.advance(milliseconds(250));
  }
  EXPECT_TRUE(w.session->seeks.empty());

  // A seek from the dock: the position jumps without any request of ours.
  w.handler.publish(story(true, milliseconds(30000)));
  // After the loop the last position was 5000 ms and 250 ms passed, so progress predicts about
  // 5250; 30000 is a jump and is announced.
  EXPECT_EQ(w.session->seeks, (std::vector<milliseconds>{milliseconds(30000)}));

  // A seek the session asked for, even a small one, is announced when it lands.
  w.states.add(playbackState(PlaybackStatus::playing, std::nullopt, std::nullopt,
                             milliseconds(60000), milliseconds(30000)));
  // The seek is relative to the controller's 30000, so 30400 is what gets sent.
  w.session->request(MediaControl::seek, milliseconds(400));
  ASSERT_EQ(w.sent, (std::vector<PlaybackEvent>{vantrel::SeekPlayback{milliseconds(30400)}}));
  w.handler.publish(story(true, milliseconds(30400)));
  // The landing at 30400 is announced because it was requested, even though it is close to the
  // predicted position.
  EXPECT_EQ(w.session->seeks.back(), milliseconds(30400));
  EXPECT_EQ(w.session->seeks.size(), 2u);
  w.loop.advance(milliseconds(250));
  // 250 ms later 30650 is plain progress again, so no third announcement.
  w.handler.publish(story(true, milliseconds(30650)));
  EXPECT_EQ(w.session->seeks.size(), 2u);

  // While paused the position stands still, so any change is a jump.
  w.handler.publish(story(false, milliseconds(30650)));
  w.loop.advance(milliseconds(5000));
  // Paused, the position should stay put however much time passes, so an unchanged 30650 after
  // 5000 ms is no jump.
  w.handler.publish(story(false, milliseconds(30650)));
  EXPECT_EQ(w.session->seeks.size(), 2u);
  // Any change while paused is a jump: 30650 to 20650 is announced.
  w.handler.publish(story(false, milliseconds(20650)));
  EXPECT_EQ(w.session->seeks.back(), milliseconds(20650));
  EXPECT_EQ(w.session->seeks.size(), 3u);
}

TEST(AudioPlayerHandlerTest, ANewItemStartingAtZeroIsNoSeek) {
  Wired w;
  w.connect(playbackState(PlaybackStatus::playing, 0, 2));
  w.handler.publish(story(true, milliseconds(58000)));
  auto next = story(true, milliseconds(0));
  next.mediaId = "a2";
  next.title = "Second story";
  // A new mediaId starting at zero, and a republish at zero after idle, are new items and not
  // seeks, even though the position drops from 58000.
  w.handler.publish(next);
  w.handler.publishIdle();
  w.handler.publish(story(true, milliseconds(0)));
  EXPECT_TRUE(w.session->seeks.empty());
}

TEST(AudioPlayerHandlerTest, RequestedSeekIsClampedLikeTheController) {
  Wired w;
  w.connect(playbackState(PlaybackStatus::playing, std::nullopt, std::nullopt, milliseconds(60000),
                          milliseconds(59500)));
  w.handler.publish(story(true, milliseconds(59500)));
  // From 59500, +10000 would reach 69500, which passes the 60000 length; the announcement reports
  // where playback lands, 60000.
  w.session->request(MediaControl::seek, milliseconds(10000));
  // The controller lands at the end; that is where Seeked says the position went.
  w.handler.publish(story(true, milliseconds(60000)));
  EXPECT_EQ(w.session->seeks, (std::vector<milliseconds>{milliseconds(60000)}));
}

}  // namespace
