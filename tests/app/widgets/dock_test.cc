/*
 * Tests for the desktop dock, in two layers: table checks of the pure rule functions (time text,
 * which transport controls are enabled, the playback events a seek, skip or play/pause produces,
 * and DockVolumes' mute memory and clamping), then a DesktopDock widget driven through its buttons
 * and sliders. The widget tests hand the dock ports that only record: playback events go to
 * events, and every other port call becomes a short text line in log. The test then compares those
 * vectors, in order, against what each click should have sent.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/desktop/presentation/desktop_dock.h"
#include "app/features/desktop/presentation/dock_model.h"
#include "engine/completer.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using std::chrono::milliseconds;

// Every state gets the same title; leaving queuePos and queueLen empty models a single story with
// no queue, which is why previous and next stay disabled in those rows.
PlaybackState stateOf(PlaybackStatus status, long long pos, long long dur,
                      std::optional<int> queuePos = std::nullopt,
                      std::optional<int> queueLen = std::nullopt) {
  PlaybackState s;
  s.status = status;
  s.title = "Markets rally";
  s.position = milliseconds(pos);
  s.duration = milliseconds(dur);
  s.queuePosition = queuePos;
  s.queueLength = queueLen;
  return s;
}

TEST(DockTime, Formats) {
  // 999 ms reads as 0:00, so part seconds are dropped rather than rounded up; -5000 is shown as
  // 0:00. The hour field appears only from 3600000 on, and then the minutes are zero-padded, as in
  // 3729000 → 1:02:09.
  const std::pair<long long, const char*> rows[] = {
      {0, "0:00"},          {999, "0:00"},        {245000, "4:05"}, {3599000, "59:59"},
      {3600000, "1:00:00"}, {3729000, "1:02:09"}, {-5000, "0:00"},  {36000000, "10:00:00"},
  };
  for (const auto& [ms, text] : rows) EXPECT_EQ(formatDockTime(milliseconds(ms)), text) << ms;
}

TEST(DockTransportRules, EnablementPerState) {
  struct Row {
    const char* name;
    PlaybackState state;
    bool previous, seek, next, timeline, pause;
  };
  // The seek column covers back10, forward10 and playPause together. Preparing with a zero
  // duration still allows those controls but not the timeline, because there is no length to place
  // a position on.
  const Row rows[] = {
      {"nothing loaded", PlaybackState{}, false, false, false, false, false},
      {"single story playing", stateOf(PlaybackStatus::playing, 1000, 60000), false, true, false,
       true, true},
      {"preparing, length unknown", stateOf(PlaybackStatus::preparing, 0, 0), false, true, false,
       false, false},
      {"paused", stateOf(PlaybackStatus::paused, 1000, 60000), false, true, false, true, false},
      {"first of two", stateOf(PlaybackStatus::playing, 0, 60000, 0, 2), false, true, true, true,
       true},
      {"second of two", stateOf(PlaybackStatus::playing, 0, 60000, 1, 2), true, true, false, true,
       true},
      {"completed", stateOf(PlaybackStatus::completed, 60000, 60000), false, false, false, false,
       false},
  };
  for (const auto& row : rows) {
    const auto t = dockTransportFor(row.state);
    EXPECT_EQ(t.previous, row.previous) << row.name;
    EXPECT_EQ(t.back10, row.seek) << row.name;
    EXPECT_EQ(t.forward10, row.seek) << row.name;
    EXPECT_EQ(t.playPause, row.seek) << row.name;
    EXPECT_EQ(t.next, row.next) << row.name;
    EXPECT_EQ(t.timeline, row.timeline) << row.name;
    EXPECT_EQ(t.showPause, row.pause) << row.name;
  }
}

TEST(DockTransportRules, TimelineTextsAndEvents) {
  const auto idle = dockTransportFor(PlaybackState{});
  EXPECT_FALSE(idle.title.has_value());
  EXPECT_EQ(idle.elapsed, "0:00");
  EXPECT_EQ(idle.remaining, "-0:00");

  // 75000 of 300000 gives a slider value of 0.25 and elapsed 1:15; remaining is 300000 − 75000 =
  // 225000 ms, shown as -3:45.
  auto s = stateOf(PlaybackStatus::playing, 75000, 300000);
  const auto t = dockTransportFor(s);
  EXPECT_EQ(t.title, "Markets rally");
  EXPECT_DOUBLE_EQ(t.sliderValue, 0.25);
  EXPECT_EQ(t.elapsed, "1:15");
  EXPECT_EQ(t.remaining, "-3:45");
  // A position past the end is clamped.
  EXPECT_EQ(dockTransportFor(stateOf(PlaybackStatus::playing, 400000, 300000)).remaining, "-0:00");

  // The seek target is the fraction times the duration: 0.5 × 300000 = 150000, and 1/3 lands
  // exactly on 100000. A skip is relative to the position: 75000 − 10000 = 65000.
  EXPECT_EQ(dockSeekEvent(s, 0.5), PlaybackEvent(SeekPlayback{milliseconds(150000)}));
  EXPECT_EQ(dockSeekEvent(s, 1.0 / 3.0), PlaybackEvent(SeekPlayback{milliseconds(100000)}));
  EXPECT_EQ(dockSkipEvent(s, milliseconds(-10000)),
            PlaybackEvent(SeekPlayback{milliseconds(65000)}));
  EXPECT_EQ(dockPlayPauseEvent(s), PlaybackEvent(PausePlayback{}));
  s.status = PlaybackStatus::paused;
  EXPECT_EQ(dockPlayPauseEvent(s), PlaybackEvent(ResumePlayback{}));
  // With nothing loaded a seek yields no event at all, and a state without a queue has no next
  // story to send.
  EXPECT_FALSE(dockSeekEvent(PlaybackState{}, 0.5).has_value());
  EXPECT_FALSE(dockNextEvent(s).has_value());
}

TEST(DockVolumeRules, MuteRemembersAndMusicClamps) {
  DockVolumes v;
  EXPECT_FALSE(v.masterLoaded());
  // With no stored value, the master volume loads as full volume.
  EXPECT_DOUBLE_EQ(v.loadMaster(std::nullopt), 1.0);
  EXPECT_DOUBLE_EQ(v.setMaster(0.6), 0.6);
  EXPECT_DOUBLE_EQ(v.toggleMute(), 0.0);
  EXPECT_DOUBLE_EQ(v.toggleMute(), 0.6);
  // Dragged to zero, then unmuted: the last audible value comes back.
  v.setMaster(0.0);
  EXPECT_DOUBLE_EQ(v.toggleMute(), 0.6);
  // A stored silence with nothing audible remembered unmutes to full volume.
  DockVolumes fresh;
  fresh.loadMaster(0.0);
  EXPECT_DOUBLE_EQ(fresh.lastAudible(), 1.0);
  EXPECT_DOUBLE_EQ(fresh.toggleMute(), 1.0);
  // A stored value above 1.0 is clamped to 1.0 on load.
  EXPECT_DOUBLE_EQ(fresh.loadMaster(1.7), 1.0);

  DockVolumes music;
  // Music is held between 0.10 and 0.20 here: a stored 0.25 loads as 0.20, and a set of 0.01 is
  // raised to 0.10.
  music.loadMusic(0.25);
  EXPECT_DOUBLE_EQ(music.music(), 0.20);
  EXPECT_DOUBLE_EQ(music.setMusic(0.01), 0.10);
}

class DockTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
  }
  std::vector<std::string> log;
  std::vector<PlaybackEvent> events;
  DesktopDockPorts ports() {
    // Each recorded volume is cut to four characters of std::to_string, so 0.4 ("0.400000") logs
    // as "0.40". Both reads co_return without awaiting, so their tasks finish as soon as they are
    // started.
    return DesktopDockPorts{
        .playback = [this](PlaybackEvent e) { events.push_back(e); },
        .applyMasterVolume =
            [this](double v) { log.push_back("apply " + std::to_string(v).substr(0, 4)); },
        .cutPlaybackImmediate = [this] { log.push_back("cut"); },
        .selectLanguage =
            [this](const Locale& l, const std::string& code) {
              log.push_back("language " + l.languageCode() + " " + code);
            },
        .readMasterVolume = []() -> engine::Task<std::optional<double>> { co_return 0.4; },
        .storeMasterVolume =
            [this](double v) { log.push_back("store " + std::to_string(v).substr(0, 4)); },
        .readMusicVolume = []() -> engine::Task<double> { co_return 0.25; },
        .setMusicVolume =
            [this](double v) { log.push_back("music " + std::to_string(v).substr(0, 4)); },
        .openSettings = [this] { log.push_back("settings"); },
    };
  }
};

TEST_F(DockTest, IdleDockIsDisabledUntilSomethingPlays) {
  DesktopDock dock(ports(), lookupAppLocalizations("en"), Locale::english());
  EXPECT_EQ(dock.titleText(), "Vantrel");
  EXPECT_EQ(dock.elapsedText(), "0:00");
  EXPECT_EQ(dock.remainingText(), "-0:00");
  for (auto* b : {&dock.previousButton(), &dock.back10Button(), &dock.playPauseButton(),
                  &dock.forward10Button(), &dock.nextButton()}) {
    EXPECT_FALSE(b->get_sensitive());
  }
  EXPECT_FALSE(dock.timeline().get_sensitive());
  // The volume slider only becomes usable after startLoadingVolumes has read the stored value.
  EXPECT_FALSE(dock.volumeSlider().get_sensitive()) << "stored volume not read yet";
  EXPECT_FALSE(dock.musicSlider().get_sensitive());
  EXPECT_EQ(dock.settingsButton().get_tooltip_text(), "Settings");
  dock.settingsButton().clicked();
  EXPECT_EQ(log, (std::vector<std::string>{"settings"}));

  // Queue position 0 of 3 enables next but not previous.
  dock.setPlaybackState(stateOf(PlaybackStatus::playing, 5000, 65000, 0, 3));
  EXPECT_EQ(dock.titleText(), "Markets rally");
  EXPECT_EQ(dock.playPauseIcon(), "media-playback-pause-symbolic");
  EXPECT_TRUE(dock.nextButton().get_sensitive());
  EXPECT_FALSE(dock.previousButton().get_sensitive());
  dock.playPauseButton().clicked();
  dock.nextButton().clicked();
  dock.previousButton().clicked();  // disabled: nothing
  // Half of the 65000 ms duration gives the 32500 ms seek; the disabled previous button added
  // nothing to events.
  dock.timeline().set_value(0.5);
  EXPECT_EQ(events, (std::vector<PlaybackEvent>{PausePlayback{}, PlayNext{},
                                                SeekPlayback{milliseconds(32500)}}));
}

// The stored volume can answer after the dock is gone (the desktop rebuilt for another
// language): the late answer sets no slider and calls no port of the closed dock.
TEST_F(DockTest, AVolumeThatAnswersAfterTheDockClosedIsDropped) {
  // The master-volume read awaits this completer, so it stays pending until the test completes it,
  // which happens after the dock is destroyed.
  auto pending = std::make_shared<engine::Completer<std::optional<double>>>();
  auto p = ports();
  p.readMasterVolume = [pending]() -> engine::Task<std::optional<double>> {
    co_return co_await pending->future();
  };
  auto dock = std::make_unique<DesktopDock>(p, lookupAppLocalizations("en"), Locale::english());
  dock->startLoadingVolumes();
  EXPECT_FALSE(dock->volumeSlider().get_sensitive());
  dock.reset();
  pending->complete(0.4);
  // Lets the late answer's continuation run before the check, so an empty log shows that the
  // result was dropped.
  vantrel_test::syncDisplay();
  EXPECT_EQ(log, std::vector<std::string>{}) << "no volume applied for a closed dock";
}

TEST_F(DockTest, VolumesLoadThenMuteAndMusicWork) {
  DesktopDock dock(ports(), lookupAppLocalizations("es"), Locale::spanish());
  EXPECT_EQ(dock.musicSlider().get_tooltip_text(), "Música de fondo");
  dock.startLoadingVolumes();  // the stores answer at once
  EXPECT_TRUE(dock.volumeSlider().get_sensitive());
  EXPECT_DOUBLE_EQ(dock.volumeSlider().get_value(), 0.4);
  EXPECT_DOUBLE_EQ(dock.musicSlider().get_value(), 0.20) << "0.25 from the store shows as 0.20";
  log.clear();
  // Muting from the loaded 0.4 applies and stores 0.00; unmuting restores 0.40. Setting music to
  // 0.12 lies inside its range and passes through unchanged.
  dock.muteButton().clicked();
  EXPECT_EQ(dock.muteIcon(), "audio-volume-muted-symbolic");
  dock.muteButton().clicked();
  EXPECT_EQ(dock.muteIcon(), "audio-volume-high-symbolic");
  dock.musicSlider().set_value(0.12);
  EXPECT_EQ(log, (std::vector<std::string>{"apply 0.00", "store 0.00", "apply 0.40", "store 0.40",
                                           "music 0.12"}));
}

TEST_F(DockTest, LanguageChangeCutsPlaybackOnlyWhenTheLanguageChanges) {
  DesktopDock dock(ports(), lookupAppLocalizations("en"), Locale::english());
  std::vector<std::string> labels;
  // Ukrainian differs from the dock's English, so playback is cut first. Clicking the
  // already-current English reports the selection without a cut.
  dock.languageToggle().chip(0).clicked();  // UK
  dock.languageToggle().chip(1).clicked();  // EN, the current one
  EXPECT_EQ(log, (std::vector<std::string>{"cut", "language uk uk", "language en en"}));
}

}  // namespace
}  // namespace vantrel
