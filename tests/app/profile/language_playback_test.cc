// The interface language reaching the playback controller the way the application root connects
// them: the current code at construction, then LanguageBloc's stream of codes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/l10n/language_bloc.h"
#include "app/features/digests/presentation/bloc/playback_bloc.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "tests/app/playback/playback_test_support.h"
#include "tests/app/support/recording_app_repository.h"

namespace {

using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using namespace vantrel;
using vantrel::testing::FakeAudioPlayerFactory;
using vantrel::testing::FixedBedSettings;
using Millis = std::chrono::milliseconds;

// Playback stores with no effect: each of the four overrides finishes at once, the voice is "M1"
// for any language, and no progress or listened mark is kept, so the test depends only on the
// language wiring.
class SilentStores final : public PlaybackStores {
 public:
  engine::Task<std::string> getVoiceForLanguage(std::string) override { co_return "M1"; }
  engine::Task<void> ensureListenProgressLoaded() override { co_return; }
  engine::Task<void> recordListenProgress(std::string, Millis, Millis) override { co_return; }
  engine::Task<void> markListened(std::string) override { co_return; }
};

FeedItemPtr story(const std::string& id) {
  auto item = std::make_shared<FeedItem>();
  item->id = id;
  item->title = "Story " + id;
  item->audioUrl = "https://media.test/" + id + ".mp3";
  return item;
}

class LanguagePlaybackTest : public ::testing::Test {
 protected:
  // LanguageBloc is built before PlaybackBloc because the playback controller takes the language's
  // current code and its stream of codes at construction, as the application root connects them.
  LanguagePlaybackTest() {
    LanguageBlocDependencies deps;
    deps.repository = &repo;
    deps.applyScheduledNotifications = [](std::string) -> engine::Task<void> { co_return; };
    language = std::make_unique<LanguageBloc>(Locale::ukrainian(), std::move(deps));
    bed = std::make_unique<RadioBedService>(players, settings);
    // The bed's random source gets an empty scripted list of draws.
    bed->setRandomSource(vantrel::testing::scriptedDraws({}));
    // Without a known duration for story "a" the fake player would have nothing to report for it;
    // 60000 ms is longer than the 8 s that playStory advances.
    players->durations["https://media.test/a.mp3"] = Millis(60000);
    // The first argument is the starting code ("uk" for the Ukrainian locale), and the second is
    // the stream that later SetLanguage events reach.
    playback = std::make_unique<PlaybackBloc>(
        language->state().locale.languageCode(), language->languageCodes(),
        PlaybackServices{players, bed.get(), nullptr, std::make_shared<SilentStores>()});
  }
  // The objects are reset by hand, playback first, so each one is gone before cancelDetachedTasks
  // drops any task still pending on the fake loop.
  ~LanguagePlaybackTest() override {
    playback.reset();
    bed.reset();
    language.reset();
    engine::cancelDetachedTasks();
  }
  // Runs the queued work, then advances fake time by 8000 ms so playback can reach the playing
  // status. The ASSERT in this void helper ends only the helper, and the test continues after it.
  void playStory() {
    playback->add(PlayArticleTts{"text", "Story a", "", "", "uk", story("a")});
    loop.runUntilIdle();
    loop.advance(Millis(8000));
    ASSERT_EQ(playback->state().status, PlaybackStatus::playing);
  }

  FakeLoop loop;
  LogCapture log;
  vantrel::testing::RecordingAppRepository repo;
  std::shared_ptr<FakeAudioPlayerFactory> players = std::make_shared<FakeAudioPlayerFactory>();
  std::shared_ptr<FixedBedSettings> settings = std::make_shared<FixedBedSettings>();
  std::unique_ptr<RadioBedService> bed;
  std::unique_ptr<LanguageBloc> language;
  std::unique_ptr<PlaybackBloc> playback;
};

TEST_F(LanguagePlaybackTest, PlaybackStartsInTheInterfaceLanguageAndStopsWhenItChanges) {
  EXPECT_EQ(playback->appLanguage(), "uk");
  playStory();
  language->add(SetLanguage{Locale::spanish()});
  loop.runUntilIdle();
  EXPECT_EQ(playback->appLanguage(), "es");
  // A default PlaybackState means the language change stopped the story and cleared everything
  // about it.
  EXPECT_EQ(playback->state(), PlaybackState{});
}

TEST_F(LanguagePlaybackTest, ChoosingTheLanguageAlreadyShownLeavesPlaybackAlone) {
  playStory();
  language->add(SetLanguage{Locale::ukrainian()});
  loop.runUntilIdle();
  EXPECT_EQ(playback->state().status, PlaybackStatus::playing);
  // The repository records a single persisted "uk", and playback keeps playing.
  EXPECT_EQ(repo.persistedLanguages, std::vector<std::string>{"uk"});
}

}  // namespace
