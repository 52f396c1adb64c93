/*
 * Tests PlaybackBloc on a fake event loop and fake audio players. Each test sends events, advances
 * simulated time and checks four things: the published states, the calls recorded on the named
 * players (vtl-voice, vtl-intro, vtl-bgm, vtl-opener), the log lines, and what reached the media
 * sink and the stores. The fixture builds a RadioBedService over the same player factory and fixes
 * every clip's duration, so each expected timestamp follows from those numbers. A voice starts
 * 1000 ms before its intro or opener ends, and a queue's bed fades in 30 steps over the last 1750
 * ms of each story. The last two tests cover a bloc with no media sink and a bloc that falls back
 * to stored preferences when settings and stores are not injected.
 */
#include "app/features/digests/presentation/bloc/playback_bloc.h"

#include <gtest/gtest.h>

#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "tests/app/playback/playback_test_support.h"

namespace vantrel {
namespace {

using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using namespace vantrel::testing;

// Clip paths that the fixture gives fixed durations. With the bed's empty scripted draw list, the
// tests expect kIntro1 and kBgm1 to be the clips picked.
const std::string kIntro1 = "audio/intros/intro_1.wav";
const std::string kBgm1 = "audio/music/bgm_1.m4a";
const std::string kOpen1 = "audio/digest_openings/open-1.m4a";

// Keeps every media-session update in arrival order, so tests read back() for the latest one.
class RecordingMedia : public PlaybackMediaSink {
 public:
  // Idle is recorded as an empty value.
  std::vector<std::optional<MediaSessionUpdate>> published;
  void publish(const MediaSessionUpdate& u) override { published.push_back(u); }
  void publishIdle() override { published.push_back(std::nullopt); }
};

// Returns the same voice for any language and records each load, progress write and listened mark.
// Every coroutine finishes without suspending.
class RecordingStores : public PlaybackStores {
 public:
  // The style for every language; its default "M1" appears as state().voiceStyle.
  std::string voice = "M1";
  // Counts calls to ensureListenProgressLoaded; the construction test expects exactly one.
  int loads = 0;
  std::vector<std::string> marked;
  struct Progress {
    std::string id;
    Millis duration;
    Millis position;
  };
  // Appended per call, so back() holds the latest position reported for a story.
  std::vector<Progress> recorded;

  engine::Task<std::string> getVoiceForLanguage(std::string) override { co_return voice; }
  engine::Task<void> ensureListenProgressLoaded() override {
    ++loads;
    co_return;
  }
  engine::Task<void> recordListenProgress(std::string id, Millis d, Millis p) override {
    recorded.push_back({id, d, p});
    co_return;
  }
  engine::Task<void> markListened(std::string id) override {
    marked.push_back(id);
    co_return;
  }
};

// The fixture keys the 10000 ms story durations by this URL, so urlOf("a") has a known length.
std::string urlOf(const std::string& id) {
  return "https://media.test/" + id + ".mp3";
}

// With no url the story gets urlOf(id). An explicit "" keeps the audio URL empty, which tests use
// for stories with no narration. story("", url) gives an item with an empty id and a valid URL.
FeedItemPtr story(const std::string& id, std::optional<std::string> url = std::nullopt) {
  auto item = std::make_shared<FeedItem>();
  item->id = id;
  item->title = "Story " + id;
  item->sourceName = "Source " + id;
  item->category = "world";
  item->imageUrl = "https://img.test/" + id + ".jpg";
  item->audioUrl = url ? *url : urlOf(id);
  return item;
}

// Builds the single-story play event for the item, with its title and image, in the given language
// (default "en").
PlayArticleTts playOf(const FeedItemPtr& item, std::string lang = "en") {
  return PlayArticleTts{"text", item->title, "", item->imageUrl, std::move(lang), item};
}

class PlaybackBlocTest : public ::testing::Test {
 protected:
  // The bed is built before the bloc because the bloc receives bed.get(). The subscription is made
  // after construction, so states holds only the states published from then on.
  PlaybackBlocTest() {
    bed = std::make_unique<RadioBedService>(players, settings);
    // An empty scripted draw list keeps the bed's clip picks fixed for tests that do not script
    // their own.
    bed->setRandomSource(scriptedDraws({}));
    // With intro 4000 ms and opener 7000 ms, the voice enters at 3000 ms after an intro and at
    // 6000 ms after the opener, as the tests assert.
    players->durations[kIntro1] = Millis(4000);
    players->durations[kOpen1] = Millis(7000);
    players->durations[kBgm1] = Millis(30000);
    for (const char* id : {"a", "b", "c"}) players->durations[urlOf(id)] = Millis(10000);
    // "en-US" is stored as the app language "en", which the construction test checks.
    bloc = std::make_unique<PlaybackBloc>("en-US", languages,
                                          PlaybackServices{players, bed.get(), media, stores});
    published = bloc->listen([this](const PlaybackState& s) { states.push_back(s); });
  }
  // The last published state with that title.
  std::optional<PlaybackState> lastTitled(const std::string& title) const {
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
      if (it->title == title) return *it;
    }
    return std::nullopt;
  }
  // The bloc is reset before the bed because it holds the bed's raw pointer. Detached tasks are
  // cancelled last, so no coroutine outlives the fakes it uses.
  ~PlaybackBlocTest() override {
    bloc.reset();
    bed.reset();
    engine::cancelDetachedTasks();
  }
  // Elapsed fake time in ms, on the same clock as the timestamps recorded on the player calls.
  long long now() const { return players->elapsed().count(); }
  const PlaybackState& state() const { return bloc->state(); }
  std::vector<std::string> voiceSources() const { return sources(*players, "vtl-voice"); }
  std::vector<long long> voiceStarts() const { return times(*players, "vtl-voice", "play"); }
  // Runs only the work ready now, without advancing time. Anything scheduled later stays pending
  // until loop.advance.
  void send(PlaybackEvent e) {
    bloc->add(std::move(e));
    loop.runUntilIdle();
  }

  // loop and logs are declared first, so they are destroyed last, after the services and the
  // subscription that use them.
  FakeLoop loop;
  LogCapture logs;
  std::shared_ptr<FakeAudioPlayerFactory> players = std::make_shared<FakeAudioPlayerFactory>();
  std::shared_ptr<FixedBedSettings> settings = std::make_shared<FixedBedSettings>();
  std::unique_ptr<RadioBedService> bed;
  // The bloc listens to this stream for app-language changes; tests add new locale strings to it.
  engine::Stream<std::string> languages;
  std::shared_ptr<RecordingMedia> media = std::make_shared<RecordingMedia>();
  std::shared_ptr<RecordingStores> stores = std::make_shared<RecordingStores>();
  std::unique_ptr<PlaybackBloc> bloc;
  std::vector<PlaybackState> states;
  // As the last member, the subscription is destroyed first, which ends the callback into states
  // before states goes away.
  engine::Subscription published;
};

TEST(PlaybackHelpers, NormalizeLanguageAndNarrationUrl) {
  // Only the lower-cased language part is kept: "en-US" becomes "en" and "UK" becomes "uk"; an
  // empty string stays empty.
  EXPECT_EQ(PlaybackBloc::normalizeLang("en-US"), "en");
  EXPECT_EQ(PlaybackBloc::normalizeLang("UK"), "uk");
  EXPECT_EQ(PlaybackBloc::normalizeLang(""), "");
  FakeLoop loop;
  LogCapture logs;
  struct Case {
    std::string url;
    std::optional<std::string> expected;
    bool logged;
  };
  // Each case checks three things. Surrounding spaces are trimmed. The scheme check ignores case,
  // but "HTTP" is kept as written. Empty or blank URLs give nullopt silently, while other schemes
  // and non-URLs give nullopt and log the ignore line.
  for (const Case& c :
       {Case{" https://x.test/a.mp3 ", "https://x.test/a.mp3", false},
        Case{"HTTP://x.test/a.mp3", "HTTP://x.test/a.mp3", false}, Case{"", std::nullopt, false},
        Case{"   ", std::nullopt, false}, Case{"ftp://x.test/a.mp3", std::nullopt, true},
        Case{"file:///tmp/a.mp3", std::nullopt, true}, Case{"just words", std::nullopt, true}}) {
    SCOPED_TRACE(c.url);
    // Cleared per case so containsPrefix only sees the log from this case.
    logs.clear();
    EXPECT_EQ(PlaybackBloc::remoteAudioUrl(story("x", c.url), "en"), c.expected);
    EXPECT_EQ(logs.containsPrefix("[Playback] ignoring non-http voice url: "), c.logged);
  }
}

TEST(PlaybackHelpers, MediaSessionValues) {
  auto item = story("a");
  PlaybackState single;
  single.status = PlaybackStatus::playing;
  single.title = "T";
  single.subtitle = "Sub";
  single.feedItem = item;
  // With a feed item, the update takes its id, category and source name. With no duration set on
  // the state, it reports 90000 ms.
  auto u = PlaybackBloc::mediaSessionFor(single);
  EXPECT_EQ(u.mediaId, "a");
  EXPECT_EQ(u.album, "world");
  EXPECT_EQ(u.artist, "Source a");
  EXPECT_EQ(u.duration, Millis(90000));
  EXPECT_EQ(u.processingState, MediaProcessingState::ready);
  EXPECT_TRUE(u.playing);

  // With no feed item and an active queue, the update falls back to fixed ids. The empty subtitle
  // passes through, paused maps to playing=false, and queueIndex copies queuePosition.
  PlaybackState queue = single;
  queue.feedItem = nullptr;
  queue.isDigestQueueActive = true;
  queue.subtitle = "";
  queue.status = PlaybackStatus::paused;
  queue.duration = Millis(5000);
  queue.queuePosition = 2;
  u = PlaybackBloc::mediaSessionFor(queue);
  EXPECT_EQ(u.mediaId, "vantrel-audio");
  EXPECT_EQ(u.album, "Vantrel Digest");
  EXPECT_EQ(u.artist, "Vantrel");
  EXPECT_EQ(u.displaySubtitle, "");
  EXPECT_EQ(u.duration, Millis(5000));
  EXPECT_FALSE(u.playing);
  EXPECT_EQ(u.queueIndex, 2);
}

TEST_F(PlaybackBlocTest, ConstructionPublishesIdleAndPreparesTheVoicePlayer) {
  // Construction publishes idle first and loads progress once. It then configures the voice player
  // in this order: release mode "stop", volume 1.0, then the audio context.
  loop.runUntilIdle();
  EXPECT_EQ(state(), PlaybackState{});
  ASSERT_FALSE(media->published.empty());
  EXPECT_FALSE(media->published.front().has_value());
  EXPECT_EQ(stores->loads, 1);
  auto calls = players->callsOf("vtl-voice");
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].op, "setReleaseMode");
  EXPECT_EQ(calls[0].text, "stop");
  EXPECT_EQ(calls[1].op, "setVolume");
  EXPECT_EQ(calls[1].value, 1.0);
  EXPECT_EQ(calls[2].op, "setAudioContext");
  EXPECT_EQ(bloc->appLanguage(), "en");
}

// A single story: the intro clip (4 s) lets the voice in at 3 s, the bed starts under the intro's
// tail, and the end of the narration stops everything with the bed faded out.
TEST_F(PlaybackBlocTest, SingleStoryScheduleFromIntroToStop) {
  // Stretches story a to 60 s so the mid-narration progress check and the flat-bed check both fall
  // inside the narration.
  players->durations[urlOf("a")] = Millis(60000);
  auto a = story("a");
  send(playOf(a));
  EXPECT_EQ(state().status, PlaybackStatus::playing);
  EXPECT_EQ(state().source, PlaybackSource::audio);
  EXPECT_EQ(state().title, "Story a");
  // A single story gets this fixed subtitle and no queueLength, unlike a queue item.
  EXPECT_EQ(state().subtitle, "Vantrel • Story");
  EXPECT_EQ(state().voiceStyle, "M1");
  EXPECT_EQ(state().feedItem, a);
  EXPECT_FALSE(state().queueLength.has_value());
  EXPECT_EQ(sources(*players, "vtl-intro"), std::vector<std::string>{kIntro1});

  // 2999 ms then 1 ms pins the voice start to exactly 3000 = intro 4000 − 1000.
  loop.advance(Millis(2999));
  EXPECT_TRUE(voiceStarts().empty());
  loop.advance(Millis(1));
  EXPECT_EQ(voiceStarts(), std::vector<long long>{3000});
  EXPECT_EQ(voiceSources(), std::vector<std::string>{urlOf("a")});
  // The bed starts together with the voice, under the intro's last second.
  EXPECT_EQ(times(*players, "vtl-bgm", "play"), std::vector<long long>{3000});
  EXPECT_TRUE(logs.contains("[Playback] start lang=en remote=" + urlOf("a")));
  EXPECT_TRUE(logs.contains("[Playback] streaming remote " + urlOf("a") + " state=playing"));

  // At 33000 the voice is 30 s into the story, so the position is past 29000 and progress for "a"
  // has been recorded.
  loop.advance(Millis(30000));
  EXPECT_EQ(state().duration, Millis(60000));
  EXPECT_GT(state().position, Millis(29000));
  ASSERT_FALSE(stores->recorded.empty());
  EXPECT_EQ(stores->recorded.back().id, "a");

  // A single story's bed is not faded before the narration ends.
  loop.advance(Millis(29999));
  // Every bed volume set after 3900 ms stays at 0.15 up to 62999 ms.
  for (const auto& v : after(volumes(*players, "vtl-bgm"), 3900)) {
    EXPECT_DOUBLE_EQ(v.value, 0.15) << v.at;
  }
  // 3000 + 60000 = 63000: the completion marks "a" as listened, but the status stays playing while
  // the bed fades.
  loop.advance(Millis(1));  // narration ends at 63 000
  loop.runUntilIdle();
  EXPECT_EQ(stores->marked, std::vector<std::string>{"a"});
  EXPECT_EQ(state().status, PlaybackStatus::playing);  // the bed still fades out
  // The bed stops 1740 ms after the narration ends (63000 + 1740 = 64740). Only then does the
  // state turn stopped. It keeps the title, clears feedItem and publishes idle.
  loop.advance(Millis(1740));
  loop.runUntilIdle();
  EXPECT_EQ(state().status, PlaybackStatus::stopped);
  EXPECT_EQ(state().source, PlaybackSource::none);
  EXPECT_EQ(state().title, "Story a");
  EXPECT_EQ(state().feedItem, nullptr);
  EXPECT_EQ(times(*players, "vtl-bgm", "stop").back(), 64740);
  EXPECT_FALSE(media->published.back().has_value());
}

// A queue: the station opener before the first item, the voice at the opener's punch-in, intro
// clips before the later items, the bed faded over the last 1750 ms of each story, and the last
// completion stops and clears the queue.
TEST_F(PlaybackBlocTest, QueueScheduleOpenerIntrosFadesAndEnd) {
  // A 60 s first story gives the fade-over-the-last-1750-ms check room inside the story.
  players->durations[urlOf("a")] = Millis(60000);
  send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::random});
  // The queue is announced, then its first item is prepared at once behind the opener.
  auto announced = lastTitled("My Digest Radio");
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->subtitle, "Vantrel");
  EXPECT_EQ(announced->status, PlaybackStatus::playing);
  EXPECT_EQ(announced->feedItem, nullptr);
  EXPECT_TRUE(announced->isDigestQueueActive);
  EXPECT_FALSE(announced->isFeedRadioActive);
  EXPECT_TRUE(announced->hasDigestOpeningPlayed);
  EXPECT_EQ(announced->queueLength, 2);
  EXPECT_EQ(announced->queuePosition, 0);
  // The announcement already reports prepareProgress 100 and hasDigestOpeningPlayed, before any
  // voice has started.
  EXPECT_EQ(announced->prepareProgress, 100);
  EXPECT_EQ(state().title, "Story a");
  EXPECT_TRUE(voiceStarts().empty());
  // The opener plays from 0 while the first item's voice waits for the punch-in.
  EXPECT_EQ(times(*players, "vtl-opener", "play"), std::vector<long long>{0});
  EXPECT_TRUE(bloc->openerActive());

  loop.advance(Millis(6000));
  // Voice at 6000 = opener 7000 − 1000. The first queue item has no intro clip, and the bed starts
  // together with the voice.
  EXPECT_EQ(voiceStarts(), std::vector<long long>{6000});
  EXPECT_TRUE(sources(*players, "vtl-intro").empty());
  EXPECT_EQ(times(*players, "vtl-bgm", "play"), std::vector<long long>{6000});
  EXPECT_FALSE(bloc->openerActive());
  EXPECT_EQ(state().title, "Story a");
  // Queue items use "source • Vantrel" as subtitle, unlike the fixed single-story subtitle.
  EXPECT_EQ(state().subtitle, "Source a • Vantrel");
  EXPECT_EQ(state().queuePosition, 0);
  EXPECT_EQ(state().prepareProgress, 100);
  EXPECT_TRUE(state().isDigestQueueActive);

  // A 60 s story: the bed fades from 58 250 ms after the voice started, 30 steps of 58 ms.
  loop.advance(Millis(60000));
  std::vector<TimedValue> fade;
  // Worked example, step s at 64250 + 58·s with level 0.15·(1 − s/30). s=1 gives 64308 at 0.145,
  // and s=30 gives 65990 at 0.0, 10 ms before the narration ends at 66000. Here 58250 = 60000 −
  // 1750.
  for (int s = 1; s <= 30; ++s) fade.push_back({6000 + 58250 + 58 * s, 0.15 * (1 - s / 30.0)});
  expectSchedule(after(volumes(*players, "vtl-bgm"), 6000 + 58250), fade);

  // At 66 000 the narration ends: the next item gets an intro clip (voice 3 s later).
  loop.runUntilIdle();
  EXPECT_EQ(sources(*players, "vtl-intro"), std::vector<std::string>{kIntro1});
  EXPECT_EQ(times(*players, "vtl-intro", "play"), std::vector<long long>{66000});
  EXPECT_EQ(state().queuePosition, 1);
  EXPECT_EQ(state().title, "Story b");
  // b's voice comes 3000 ms into its intro: 66000 + 3000 = 69000.
  loop.advance(Millis(3000));
  EXPECT_EQ(voiceStarts(), (std::vector<long long>{6000, 69000}));
  // The opener plays once per queue; later items only get intros.
  EXPECT_EQ(times(*players, "vtl-opener", "play").size(), 1u);

  // b's 10 s runs from 69000 to 79000; the extra 3000 ms covers end handling and the 1740 ms bed
  // fade.
  loop.advance(Millis(10000));  // b ends at 79 000: the last item
  loop.advance(Millis(3000));
  EXPECT_EQ(stores->marked, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state().status, PlaybackStatus::stopped);
  EXPECT_FALSE(state().queuePosition.has_value());
  EXPECT_FALSE(state().queueLength.has_value());
  EXPECT_FALSE(state().isDigestQueueActive);
  // Stopping at the end of a queue also clears the queue fields and resets prepareProgress to 0.
  EXPECT_EQ(state().prepareProgress, 0);
  EXPECT_TRUE(bloc->queue().empty());
  EXPECT_EQ(voiceStarts().size(), 2u);
}

TEST_F(PlaybackBlocTest, FeedRadioStartsAtTheFirstPlayableItem) {
  // The items with an empty URL and with an empty id are both dropped, leaving a and c
  // (queueLength 2). Playback starts at a.
  send(
      PlayFeedRadioQueue{{story("x", ""), story("a"), story("", urlOf("b")), story("c")}, 0, "en"});
  auto announced = lastTitled("Feed Radio");
  ASSERT_TRUE(announced);
  EXPECT_TRUE(announced->isFeedRadioActive);
  EXPECT_TRUE(announced->isDigestQueueActive);
  EXPECT_EQ(announced->queueLength, 2);
  EXPECT_TRUE(state().isFeedRadioActive);
  loop.advance(Millis(6000));
  EXPECT_EQ(voiceSources(), std::vector<std::string>{urlOf("a")});

  // A queue with no playable items only logs and leaves the current playback as it was.
  send(PlayFeedRadioQueue{{story("x", "")}, 0, "es"});
  EXPECT_TRUE(logs.contains("[Playback] feed radio has no R2 audio for es"));
  EXPECT_EQ(state().title, "Story a");
}

// Next or previous while the opener plays cuts it and starts the first item's voice at once.
TEST_F(PlaybackBlocTest, NextOrPreviousDuringTheOpenerCutsIt) {
  // Both events run through the same steps; SCOPED_TRACE labels each pass by variant index.
  for (PlaybackEvent e : {PlaybackEvent{PlayNext{}}, PlaybackEvent{PlayPrevious{}}}) {
    SCOPED_TRACE(e.index());
    players->clearCalls();
    // Start index 1 means b is first. The cut opener gets a single volume call and no tail fade,
    // and the voice of b starts at the moment of the event.
    send(PlaySavedQueue{{story("a"), story("b"), story("c")}, 1, "en", QueueMixMode::recommended});
    const long long t0 = now();
    loop.advance(Millis(2000));
    EXPECT_TRUE(voiceStarts().empty());
    send(e);
    EXPECT_EQ(voiceStarts(), std::vector<long long>{t0 + 2000});
    EXPECT_EQ(voiceSources(), std::vector<std::string>{urlOf("b")});
    EXPECT_EQ(state().queuePosition, 1);
    EXPECT_EQ(times(*players, "vtl-opener", "stop").back(), t0 + 2000);
    EXPECT_EQ(volumes(*players, "vtl-opener").size(), 1u);  // no tail fade
    // The hard stop and 3000 ms of quiet let the next pass start with no bed or opener running.
    send(HardStopPlayback{});
    loop.advance(Millis(3000));
  }
}

TEST_F(PlaybackBlocTest, NextAtTheLastAndPreviousAtTheFirstDoNothing) {
  send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
  // At 6500 ms a's voice has played for 500 ms; Previous at the first item adds no start.
  loop.advance(Millis(6500));
  send(PlayPrevious{});
  EXPECT_EQ(voiceStarts().size(), 1u);
  send(PlayNext{});
  // Next moves to b, which has an intro; 3500 ms passes its 3000 ms punch-in.
  loop.advance(Millis(3500));
  EXPECT_EQ(voiceSources(), (std::vector<std::string>{urlOf("a"), urlOf("b")}));
  EXPECT_EQ(state().queuePosition, 1);
  send(PlayNext{});
  // Next at the last item adds no start and keeps the position at 1.
  loop.advance(Millis(4000));
  EXPECT_EQ(voiceStarts().size(), 2u);
  EXPECT_EQ(state().queuePosition, 1);
  send(PlayPrevious{});
  loop.advance(Millis(3500));
  EXPECT_EQ(voiceSources().back(), urlOf("a"));
  EXPECT_EQ(state().queuePosition, 0);
}

// Pausing during the intro defers the narration; resuming starts it from its beginning at once.
TEST_F(PlaybackBlocTest, PauseDuringIntroDefersTheNarration) {
  send(playOf(story("a")));
  loop.advance(Millis(1000));
  // At 1000 ms the intro is stopped, not paused. The narration URL is held as pending and no bed
  // starts.
  send(PausePlayback{});
  EXPECT_EQ(state().status, PlaybackStatus::paused);
  EXPECT_EQ(times(*players, "vtl-intro", "stop").back(), 1000);
  loop.advance(Millis(9000));
  EXPECT_TRUE(voiceStarts().empty());
  EXPECT_EQ(bloc->pendingVoiceUrl(), urlOf("a"));
  EXPECT_TRUE(sources(*players, "vtl-bgm").empty());

  send(ResumePlayback{});
  EXPECT_EQ(state().status, PlaybackStatus::playing);
  // Resume at 10000 starts the pending voice with play, not resume, so the position counts from 0:
  // 500 ms later it is 500.
  EXPECT_EQ(voiceStarts(), std::vector<long long>{10000});
  EXPECT_TRUE(players->callsOf("vtl-voice", "resume").empty());
  EXPECT_TRUE(bloc->voiceStarted());
  EXPECT_FALSE(bloc->pendingVoiceUrl().has_value());
  loop.advance(Millis(500));
  EXPECT_EQ(state().position, Millis(500));
}

// Pause and resume mid-narration: the voice pauses and continues where it was; the bed is stopped
// (not paused) and comes back as a fresh bed, fading in again.
TEST_F(PlaybackBlocTest, PauseAndResumeDuringTheNarration) {
  // Scripted draws make the fresh bed's pick after the resume deterministic.
  bed->setRandomSource(scriptedDraws({0, 0, 6}));
  send(playOf(story("a")));
  // Intro 3000 ms + 3000 ms of narration; the position then stays frozen at 3000 through the 20 s
  // pause.
  loop.advance(Millis(6000));  // 3 s into the narration
  send(PausePlayback{});
  EXPECT_EQ(state().status, PlaybackStatus::paused);
  EXPECT_TRUE(bloc->userHalted());
  EXPECT_EQ(players->player("vtl-voice")->state(), engine::PlayerState::paused);
  EXPECT_EQ(players->player("vtl-bgm")->state(), engine::PlayerState::stopped);
  ASSERT_TRUE(media->published.back().has_value());
  EXPECT_FALSE(media->published.back()->playing);
  loop.advance(Millis(20000));
  EXPECT_EQ(state().position, Millis(3000));

  send(ResumePlayback{});
  EXPECT_EQ(state().status, PlaybackStatus::playing);
  // The voice continues with one resume call, with no second play, while the bed starts a new
  // clip.
  EXPECT_EQ(players->callsOf("vtl-voice", "resume").size(), 1u);
  EXPECT_EQ(voiceStarts().size(), 1u);
  EXPECT_EQ(sources(*players, "vtl-bgm"),
            (std::vector<std::string>{kBgm1, "audio/music/bgm_7.m4a"}));
  loop.advance(Millis(1000));
  EXPECT_EQ(state().position, Millis(4000));
  EXPECT_TRUE(media->published.back()->playing);
  // Resume at 26000 leaves 7 s of narration, ending at 33000; the further 2000 ms covers the 1740
  // ms bed fade before stopped.
  loop.advance(Millis(6000));  // the rest of the narration, then the bed fade-out
  loop.advance(Millis(2000));
  EXPECT_EQ(state().status, PlaybackStatus::stopped);
  EXPECT_EQ(stores->marked, std::vector<std::string>{"a"});
}

// Pause and resume inside a queue story: the fresh bed after the resume still fades out over
// the story's last 1750 ms instead of playing on until the next intro cuts it.
TEST_F(PlaybackBlocTest, PauseInsideAQueueStoryKeepsTheEndOfStoryFade) {
  send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
  // a's voice starts at 6000. Pause at 9000 and resume at 14000 leave 7000 ms of a.
  loop.advance(Millis(9000));  // a's voice since 6000, 3 s of its 10 s heard
  send(PausePlayback{});
  loop.advance(Millis(5000));
  send(ResumePlayback{});
  const long long resumed = now();  // 7 s of a left
  ASSERT_EQ(sources(*players, "vtl-bgm").size(), 2u);
  // 7000 − 1750 − 1 = 5249 ms puts the clock 1 ms before the fade. Entries from the first second
  // after the resume are skipped by after(), so the fresh bed's fade-in does not count.
  loop.advance(Millis(7000 - 1750 - 1));
  const auto beforeFade = after(volumes(*players, "vtl-bgm"), resumed + 1000);
  EXPECT_TRUE(beforeFade.empty());
  loop.advance(Millis(1750));
  const auto fade = after(volumes(*players, "vtl-bgm"), resumed + 1000);
  ASSERT_EQ(fade.size(), 30u);
  // Worked example: the first step is at resumed + 5250 + 58, and the bed stops at resumed + 5250
  // + 1740, 10 ms before a ends.
  EXPECT_EQ(fade.front().at, resumed + 7000 - 1750 + 58);
  EXPECT_NEAR(fade.back().value, 0.0, 1e-9);
  EXPECT_EQ(times(*players, "vtl-bgm", "stop").back(), resumed + 7000 - 1750 + 1740);
}

// Pausing during the opener pauses it; resuming continues it and the voice comes in at its
// punch-in, never while paused.
TEST_F(PlaybackBlocTest, PauseDuringOpenerDefersTheNarration) {
  send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
  // At 2000 ms the opener is paused, not stopped. It resumes at 5000 with 4000 ms left to the 6000
  // ms punch-in, so the voice starts at 9000.
  loop.advance(Millis(2000));
  send(PausePlayback{});
  EXPECT_EQ(state().status, PlaybackStatus::paused);
  EXPECT_EQ(players->player("vtl-opener")->state(), engine::PlayerState::paused);
  loop.advance(Millis(3000));
  EXPECT_TRUE(voiceStarts().empty());
  send(ResumePlayback{});
  EXPECT_EQ(players->player("vtl-opener")->state(), engine::PlayerState::playing);
  loop.advance(Millis(3999));
  EXPECT_TRUE(voiceStarts().empty());
  loop.advance(Millis(1));
  EXPECT_EQ(voiceStarts(), std::vector<long long>{9000});
}

TEST_F(PlaybackBlocTest, TappingTheSameStoryTogglesAndAnotherReplacesIt) {
  auto a = story("a");
  send(playOf(a));
  loop.advance(Millis(4000));
  // The same item toggles pause and play with one voice start; another item replaces it.
  send(playOf(a));
  EXPECT_EQ(state().status, PlaybackStatus::paused);
  EXPECT_EQ(players->player("vtl-voice")->state(), engine::PlayerState::paused);
  EXPECT_TRUE(state().isCurrentArticle("a", ""));
  EXPECT_FALSE(state().isPlayingArticle("a", ""));
  send(playOf(a));
  EXPECT_EQ(state().status, PlaybackStatus::playing);
  EXPECT_EQ(players->player("vtl-voice")->state(), engine::PlayerState::playing);
  EXPECT_EQ(voiceStarts().size(), 1u);
  loop.advance(Millis(1000));

  // Another story fades the playing bed out completely before its intro starts.
  const long long t0 = now();
  send(playOf(story("b")));
  // A new story first fades the playing bed for 1740 ms and starts its intro only after that, at
  // t0 + 1740.
  EXPECT_TRUE(times(*players, "vtl-intro", "play").back() < t0);
  loop.advance(Millis(1740));
  EXPECT_EQ(times(*players, "vtl-intro", "play").back(), t0 + 1740);
  loop.advance(Millis(3000));
  EXPECT_EQ(voiceSources().back(), urlOf("b"));
  EXPECT_EQ(state().feedItem->id, "b");
}

TEST_F(PlaybackBlocTest, StoriesWithoutNarrationChangeNothing) {
  struct Case {
    std::string url;
    std::vector<std::string> lines;
  };
  // Without narration the state stays initial, no intro plays and the log has exactly these lines.
  // The ftp case adds the ignore line before the two shared ones.
  for (const Case& c :
       {Case{"",
             {"[Playback] start lang=en remote=none", "[Playback] no R2 audio for lang=en id=q"}},
        Case{
            "ftp://x.test/q.mp3",
            {"[Playback] ignoring non-http voice url: ftp://x.test/q.mp3",
             "[Playback] start lang=en remote=none", "[Playback] no R2 audio for lang=en id=q"}}}) {
    SCOPED_TRACE(c.url);
    logs.clear();
    send(playOf(story("q", c.url)));
    loop.advance(Millis(5000));
    EXPECT_EQ(state(), PlaybackState{});
    EXPECT_EQ(logs.lines(), c.lines);
    EXPECT_TRUE(players->callsOf("vtl-intro").empty());
  }
  // Both items are unplayable (empty URL, empty id), so the "uk" queue only logs.
  send(PlaySavedQueue{{story("q", ""), story("", urlOf("a"))}, 0, "uk", QueueMixMode::recommended});
  EXPECT_TRUE(logs.contains("[Playback] queue has no R2 audio for uk"));
  EXPECT_EQ(state(), PlaybackState{});
}

// A newer start drops the older one's pending work: its voice never starts.
TEST_F(PlaybackBlocTest, StaleWorkIsDroppedAfterANewerStart) {
  // b arrives at 1000 ms, so its voice starts at 1000 + 3000 = 4000 and a's punch-in at 3000 is
  // dropped.
  send(playOf(story("a")));
  loop.advance(Millis(1000));
  send(playOf(story("b")));
  loop.advance(Millis(10000));
  EXPECT_EQ(voiceSources(), std::vector<std::string>{urlOf("b")});
  EXPECT_EQ(voiceStarts(), std::vector<long long>{4000});
  EXPECT_EQ(state().feedItem->id, "b");

  // A slow stream start overtaken by a newer start is silenced when it finally returns.
  players->playLatencyFor[urlOf("c")] = Millis(2000);
  players->clearCalls();
  logs.clear();
  send(playOf(story("c")));
  loop.advance(Millis(4000));  // c's voice is starting (since 3000)
  send(playOf(story("a")));
  loop.advance(Millis(6000));
  EXPECT_FALSE(logs.containsPrefix("[Playback] streaming remote " + urlOf("c")));
  EXPECT_TRUE(logs.contains("[Playback] streaming remote " + urlOf("a") + " state=playing"));
  EXPECT_EQ(state().feedItem->id, "a");
  EXPECT_EQ(players->player("vtl-voice")->source(), urlOf("a"));
  EXPECT_EQ(players->player("vtl-voice")->state(), engine::PlayerState::playing);
}

// A start while a queue's station opener plays: the cut opener wakes the queue's lead-in, which
// must leave the newer start alone (its bed session, its intro's punch-in, its own opener).
TEST_F(PlaybackBlocTest, StartDuringTheOpenerIsNotDisturbedByTheQueuesLeadIn) {
  // c starts at 2000 ms and cuts the queue's opener. The queue's lead-in must not start a voice or
  // bed before c's own intro punch-in.
  send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
  loop.advance(Millis(2000));
  send(playOf(story("c")));
  const auto intros = times(*players, "vtl-intro", "play");
  ASSERT_EQ(intros.size(), 1u);
  // Advances to 1 ms before c's punch-in, computed from its recorded intro time.
  loop.advance(Millis(intros[0] + 2999 - now()));
  EXPECT_TRUE(voiceStarts().empty());
  EXPECT_TRUE(times(*players, "vtl-bgm", "play").empty());
  loop.advance(Millis(1));
  EXPECT_EQ(voiceStarts(), std::vector<long long>{intros[0] + 3000});
  EXPECT_EQ(voiceSources(), std::vector<std::string>{urlOf("c")});
  EXPECT_EQ(times(*players, "vtl-bgm", "play"), std::vector<long long>{intros[0] + 3000});
  EXPECT_EQ(state().feedItem->id, "c");
}

TEST_F(PlaybackBlocTest, QueueStartedDuringAnotherQueuesOpenerKeepsItsOwnOpener) {
  send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
  loop.advance(Millis(2000));
  // A new queue during the old opener starts its own opener, so two opener plays are recorded.
  send(PlayFeedRadioQueue{{story("b"), story("c")}, 0, "en"});
  EXPECT_TRUE(bloc->openerActive());
  const auto openers = times(*players, "vtl-opener", "play");
  ASSERT_EQ(openers.size(), 2u);
  // Next during the new opener cuts that opener; it does not skip a story.
  loop.advance(Millis(1000));
  send(PlayNext{});
  // Next during the new opener only cuts it: b, the first item of the new queue, starts at
  // position 0 with no intro.
  EXPECT_EQ(voiceSources(), std::vector<std::string>{urlOf("b")});
  EXPECT_EQ(state().queuePosition, 0);
  EXPECT_TRUE(sources(*players, "vtl-intro").empty());
}

// Narration still at position 0 after 1500 ms is restarted once; a failing restart skips the item
// (next item, or stop at the last one); no second check follows.
TEST_F(PlaybackBlocTest, StartCheckRetriesOnceThenSkips) {
  // The stalled source keeps position 0. The check 1500 ms after the 3000 start retries at 4500,
  // and no further retry follows.
  players->stalledSources.insert(urlOf("a"));
  send(playOf(story("a")));
  loop.advance(Millis(3000 + 1500));
  EXPECT_TRUE(
      logs.contains("[Playback] voice position still 0 (state=playing), retrying " + urlOf("a")));
  EXPECT_EQ(voiceStarts(), (std::vector<long long>{3000, 4500}));
  loop.advance(Millis(10000));
  EXPECT_EQ(voiceStarts().size(), 2u);  // one retry only
  EXPECT_EQ(state().status, PlaybackStatus::playing);

  struct Case {
    bool inQueue;
  };
  for (Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.inQueue);
    // A hard stop and 2000 ms of quiet before each pass; failNextPlays then makes only the retry's
    // play fail.
    send(HardStopPlayback{});
    loop.advance(Millis(2000));
    players->clearCalls();
    logs.clear();
    if (c.inQueue) {
      // The queue's voice starts at 6000 and a single story's at 3000; the check is 1500 ms after
      // either.
      send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
      loop.advance(Millis(6000));
    } else {
      send(playOf(story("a")));
      loop.advance(Millis(3000));
    }
    players->failNextPlays = 1;
    loop.advance(Millis(1500));
    EXPECT_TRUE(logs.contains("[Playback] voice retry failed: cannot play " + urlOf("a")));
    loop.advance(Millis(5000));
    // A failed retry moves a queue to b and stops a single story.
    if (c.inQueue) {
      EXPECT_EQ(state().queuePosition, 1);
      EXPECT_EQ(voiceSources().back(), urlOf("b"));
    } else {
      EXPECT_EQ(state().status, PlaybackStatus::stopped);
    }
  }
}

TEST_F(PlaybackBlocTest, StreamThatWillNotStartSkipsTheItem) {
  struct Case {
    std::string name;
    bool hang;
    std::string line;
  };
  // "error" fails at once. "hang" has play take 20000 ms and is cut 12000 ms after the voice
  // start: still at position 0 after 11999 ms, skipped at 12000.
  for (const Case& c :
       {Case{"error", false, "[Playback] remote stream failed: cannot play " + urlOf("a")},
        Case{"limit", true, "[Playback] remote stream failed: "}}) {
    SCOPED_TRACE(c.name);
    players->clearCalls();
    logs.clear();
    if (c.hang) {
      players->playLatencyFor[urlOf("a")] = Millis(20000);
    } else {
      players->failingSources.insert(urlOf("a"));
    }
    send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
    loop.advance(Millis(6000));
    if (c.hang) {
      loop.advance(Millis(11999));
      EXPECT_EQ(state().queuePosition, 0);
      loop.advance(Millis(1));
    }
    loop.runUntilIdle();
    EXPECT_TRUE(logs.containsPrefix(c.line));
    // 4000 ms covers b's intro and its 3000 ms punch-in.
    loop.advance(Millis(4000));
    EXPECT_EQ(state().queuePosition, 1);
    EXPECT_EQ(state().feedItem->id, "b");
    EXPECT_TRUE(logs.contains("[Playback] streaming remote " + urlOf("b") + " state=playing"));
    // Injected failures are cleared before the hard stop so the next pass starts clean.
    players->failingSources.clear();
    players->playLatencyFor.clear();
    send(HardStopPlayback{});
    loop.advance(Millis(2000));
  }
}

TEST_F(PlaybackBlocTest, CompletionAfterPauseOrStopIsIgnored) {
  send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
  loop.advance(Millis(7000));
  send(PausePlayback{});
  // A completion fired while paused, or after a stop, neither advances the queue nor marks the
  // story.
  players->player("vtl-voice")->fireCompletion();
  loop.advance(Millis(5000));
  EXPECT_EQ(state().status, PlaybackStatus::paused);
  EXPECT_EQ(state().queuePosition, 0);
  EXPECT_TRUE(stores->marked.empty());

  send(StopPlayback{});
  loop.advance(Millis(2000));
  players->player("vtl-voice")->fireCompletion();
  loop.advance(Millis(5000));
  EXPECT_EQ(state().status, PlaybackStatus::stopped);
  EXPECT_TRUE(stores->marked.empty());
  EXPECT_EQ(voiceStarts().size(), 1u);
}

TEST_F(PlaybackBlocTest, SeekIsClampedAndIgnoredWithoutSource) {
  // Without a source, a seek makes no player call and leaves the state initial.
  send(SeekPlayback{Millis(1234)});
  EXPECT_TRUE(players->callsOf("vtl-voice", "seek").empty());
  EXPECT_EQ(state(), PlaybackState{});

  send(playOf(story("a")));
  // 3500 ms gets past the voice start at 3000, so the 10000 ms duration is known.
  loop.advance(Millis(3500));
  ASSERT_EQ(state().duration, Millis(10000));
  struct Case {
    long long given;
    long long target;
  };
  // Seeks are held within [0, duration]: −500 gives 0 and 25000 gives 10000. The state and the
  // published media position follow the held value.
  for (Case c : {Case{-500, 0}, Case{4000, 4000}, Case{25000, 10000}, Case{10000, 10000}}) {
    SCOPED_TRACE(c.given);
    send(SeekPlayback{Millis(c.given)});
    EXPECT_EQ(players->callsOf("vtl-voice", "seek").back().value, c.target);
    EXPECT_EQ(state().position, Millis(c.target));
    ASSERT_TRUE(media->published.back().has_value());
    EXPECT_EQ(media->published.back()->position, Millis(c.target));
  }
}

// A new app language silences every engine before anything else runs, during the opener and
// during an intro, and returns the state to its initial value.
TEST_F(PlaybackBlocTest, LanguageChangeSilencesEverythingSynchronously) {
  struct Case {
    std::string name;
    bool queue;
    long long at;
  };
  std::string lang = "en";
  // The change comes during a queue's opener at 2000 ms, during an intro at 1500 ms, and mid-voice
  // at 5000 ms. The "-ES" suffix shows that only the language part counts.
  for (const Case& c :
       {Case{"opener", true, 2000}, Case{"intro", false, 1500}, Case{"voice", false, 5000}}) {
    SCOPED_TRACE(c.name);
    if (c.queue) {
      send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
    } else {
      send(playOf(story("a")));
    }
    loop.advance(Millis(c.at));
    players->clearCalls();
    const long long t0 = now();
    // Alternates en and es so each pass is a real change.
    lang = lang == "en" ? "es" : "en";
    languages.add(lang + "-ES");
    // Before the loop turns: every player at volume 0 and stopping.
    for (const char* id : {"vtl-voice", "vtl-intro", "vtl-bgm", "vtl-opener"}) {
      SCOPED_TRACE(id);
      auto v = volumes(*players, id);
      ASSERT_FALSE(v.empty());
      EXPECT_EQ(v.front().value, 0.0);
      EXPECT_EQ(times(*players, id, "stop").front(), t0);
    }
    EXPECT_EQ(bloc->appLanguage(), lang);
    loop.runUntilIdle();
    EXPECT_EQ(state(), PlaybackState{});
    EXPECT_FALSE(media->published.back().has_value());
    const size_t starts = voiceStarts().size();
    // 40 s of further time shows that no timer from before the change starts a voice.
    loop.advance(Millis(40000));
    EXPECT_EQ(voiceStarts().size(), starts);
    EXPECT_EQ(state(), PlaybackState{});
  }
  // The same language in another spelling changes nothing.
  send(playOf(story("a", urlOf("a")), lang));
  loop.advance(Millis(4000));
  languages.add(lang == "en" ? "EN-gb" : "ES");
  loop.runUntilIdle();
  EXPECT_EQ(state().status, PlaybackStatus::playing);
}

TEST_F(PlaybackBlocTest, MusicDisabledPlaysClipsWithoutBed) {
  // With music off the opener and intro still play but no bed. b's voice starts at 16000 + 3000,
  // inside the 20000 ms advanced.
  settings->enabled = false;
  send(PlaySavedQueue{{story("a"), story("b")}, 0, "en", QueueMixMode::recommended});
  loop.advance(Millis(6000 + 10000 + 4000));
  EXPECT_EQ(voiceSources(), (std::vector<std::string>{urlOf("a"), urlOf("b")}));
  EXPECT_EQ(sources(*players, "vtl-opener").size(), 1u);
  EXPECT_EQ(sources(*players, "vtl-intro").size(), 1u);
  EXPECT_TRUE(sources(*players, "vtl-bgm").empty());
}

TEST_F(PlaybackBlocTest, ReorderKeepsTheCurrentItem) {
  auto a = story("a"), b = story("b"), c = story("c");
  // Start index 1 plays b. The reorder drops the empty-id item, leaving three, with b at index 0.
  send(PlaySavedQueue{{a, b, c}, 1, "en", QueueMixMode::recommended});
  loop.advance(Millis(7000));
  ASSERT_EQ(state().queuePosition, 1);
  const size_t starts = voiceStarts().size();
  send(UpdateSavedQueueOrder{{b, c, story(""), a}});
  EXPECT_EQ(state().queuePosition, 0);
  EXPECT_EQ(state().queueLength, 3);
  EXPECT_EQ(bloc->queue().size(), 3u);
  // b is missing, so the old index 0 is kept (it is within length 2). b goes on playing with no
  // new start.
  send(UpdateSavedQueueOrder{{c, a}});  // b is gone: the old index, held within the new length
  EXPECT_EQ(state().queuePosition, 0);
  EXPECT_EQ(state().queueLength, 2);
  EXPECT_EQ(voiceStarts().size(), starts);
  EXPECT_EQ(state().feedItem->id, "b");
}

TEST_F(PlaybackBlocTest, SavedQueueTogglesWhileItIsTheActiveQueue) {
  // Sending the active queue again toggles pause and play; the opener is not replayed.
  PlaySavedQueue q{{story("a"), story("b")}, 0, "en", QueueMixMode::asAdded};
  send(q);
  loop.advance(Millis(7000));
  send(q);
  EXPECT_EQ(state().status, PlaybackStatus::paused);
  send(q);
  EXPECT_EQ(state().status, PlaybackStatus::playing);
  EXPECT_EQ(times(*players, "vtl-opener", "play").size(), 1u);
}

TEST_F(PlaybackBlocTest, MasterVolumeIsHeldWithinRangeAndOnlyOnTheVoice) {
  // The master volume is clamped to [0, 1] and set on the voice player at once. The later voice
  // play uses 0.4 while the intro keeps its own 0.9.
  for (auto [given, held] : {std::pair{1.5, 1.0}, std::pair{-0.2, 0.0}, std::pair{0.4, 0.4}}) {
    bloc->applyMasterVolume(given);
    EXPECT_DOUBLE_EQ(bloc->masterVolume(), held);
    EXPECT_DOUBLE_EQ(players->player("vtl-voice")->volume(), held);
  }
  send(playOf(story("a")));
  loop.advance(Millis(3100));
  EXPECT_DOUBLE_EQ(players->callsOf("vtl-voice", "play").back().value, 0.4);
  EXPECT_DOUBLE_EQ(volumes(*players, "vtl-intro").front().value, 0.9);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Runs with no media sink and a refused audio context. Voice player reports are logged with a
// [VoicePlayer] prefix, and playback still works.
TEST(PlaybackBlocLogs, VoicePlayerReportsAndContextFailureAreLogged) {
  engine::testing::FakeLoop loop;
  engine::testing::LogCapture logs;
  auto players = std::make_shared<testing::FakeAudioPlayerFactory>();
  players->failAudioContext = true;
  players->defaultDuration = Millis(4000);
  auto settings = std::make_shared<testing::FixedBedSettings>();
  RadioBedService bed(players, settings);
  engine::Stream<std::string> languages;
  {
    // Scoped so the bloc is destroyed before the bed it points to and before detached tasks are
    // cancelled.
    PlaybackBloc bloc(
        "en", languages,
        PlaybackServices{players, &bed, nullptr, std::make_shared<RecordingStores>()});
    loop.runUntilIdle();
    EXPECT_TRUE(logs.contains("[Playback] audio context: audio context refused"));
    players->player("vtl-voice")->fireLog("buffering");
    EXPECT_TRUE(logs.contains("[VoicePlayer] buffering"));
    bloc.add(playOf(story("a")));
    loop.advance(Millis(3100));
    EXPECT_TRUE(logs.contains("[VoicePlayer] state=playing"));
    // Still plays without the audio context.
    EXPECT_EQ(bloc.state().status, PlaybackStatus::playing);
    EXPECT_EQ(players->player("vtl-voice")->state(), engine::PlayerState::playing);

    // close disposes the voice player once and halts the bed; events added after it leave the
    // state unchanged.
    bloc.close();
    loop.runUntilIdle();
    EXPECT_EQ(players->callsOf("vtl-voice", "dispose").size(), 1u);
    EXPECT_TRUE(bed.halted());
    bloc.add(PausePlayback{});
    loop.runUntilIdle();
    EXPECT_EQ(bloc.state().status, PlaybackStatus::playing);
  }
  engine::cancelDetachedTasks();
}

}  // namespace
}  // namespace vantrel

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/core/services/audio_player_handler.h"
#include "app/core/utils/article_listen_progress.h"
#include "engine/preferences.h"

namespace vantrel {
namespace {

// Without injected settings the bed and the controller read and write the listener's stored
// preferences: the music switch and volume, the voice, the listened marks.
TEST(PlaybackStoredPreferences, BedAndControllerUseThePreferenceFile) {
  // mkdtemp fills in the XXXXXX suffix of name in place; nullptr means failure.
  char name[] = "/tmp/vantrel-playback-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::filesystem::path dir(name);
  {
    // Stored values: music on, bed volume 0.5, Spanish voice "m3", which the state reports
    // upper-cased as "M3".
    std::ofstream(dir / "preferences.json")
        << R"({"bgm_enabled": true, "bgm_volume": 0.5, "voice_es": "m3"})";
  }
  // Both process-wide stores are reset to the temporary file here and reset again at the end, so
  // other tests never see these values.
  engine::PreferenceStore::resetInstance(dir / "preferences.json");
  ArticleListenProgress::resetForTesting();
  {
    engine::testing::FakeLoop loop;
    engine::testing::LogCapture logs;
    auto players = std::make_shared<testing::FakeAudioPlayerFactory>();
    players->defaultDuration = Millis(4000);
    RadioBedService bed(players);
    bed.setRandomSource(testing::scriptedDraws({}));
    engine::Stream<std::string> languages;
    // Null stores and media sink make the bloc use the process-wide preference store,
    // listen-progress store and media handler.
    PlaybackBloc bloc("es", languages, PlaybackServices{players, &bed, nullptr, nullptr});
    bloc.add(playOf(story("a"), "es"));
    loop.advance(Millis(3100));
    EXPECT_EQ(bloc.state().voiceStyle, "M3");
    // The process-wide media session handler follows without being handed in.
    const auto& item = AudioPlayerHandler::instance()->mediaItem().value();
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->title, "Story a");
    EXPECT_EQ(item->album, "world");
    EXPECT_TRUE(logs.contains("[RadioBed] bgm audio/music/bgm_1.m4a vol=0.2"));
    // The 4000 ms default narration starts at 3000 and ends by 7100; the completion marks "a"
    // listened in the shared progress store.
    loop.advance(Millis(4000));  // the narration (4 s) ends
    loop.runUntilIdle();
    EXPECT_TRUE(ArticleListenProgress::isListened("a"));

    // Music switched off in the stored settings: the next story has no bed.
    bool written = false;
    // Writes the music switch through the shared store; 3000 ms lets the write finish and the
    // playing bed fade out.
    engine::spawn([](bool* out) -> engine::Task<void> {
      auto store = co_await engine::PreferenceStore::instance();
      *out = co_await store->setBool("bgm_enabled", false);
    }(&written));
    loop.advance(Millis(3000));
    players->clearCalls();
    // The next story finds music off: its voice plays with no bed.
    bloc.add(playOf(story("b"), "es"));
    loop.advance(Millis(6000));
    EXPECT_EQ(testing::sources(*players, "vtl-voice").size(), 1u);
    EXPECT_TRUE(testing::sources(*players, "vtl-bgm").empty());
    bloc.close();
    loop.runUntilIdle();
    engine::cancelDetachedTasks();
  }
  // Cleared again after the bloc is gone so the temporary file can be removed.
  ArticleListenProgress::resetForTesting();
  engine::PreferenceStore::resetInstance();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel
