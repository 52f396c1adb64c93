/*
 * Checks the player screens in two layers: free rule functions (time text, queue buttons and
 * texts, seek range, drag-to-dismiss, pulse) are checked against tables of inputs, and then the
 * widgets built on those rules are driven through fake ports. FakePlayback hands out PlayerPorts
 * whose playback state can be published to listeners and whose sent events are only recorded, so
 * each widget test publishes a state, clicks or drags, and compares the recorded events.
 * FakeMusicSettings does the same for the background music tile and sheet, logging each store and
 * apply in call order. The last tests draw real screens off-screen under the dark theme, save them
 * as PNG files and sample pixels.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/theme/app_theme.h"
#include "app/features/desktop/presentation/desktop_dock.h"
#include "app/features/digests/presentation/widgets/background_music_tile.h"
#include "app/features/digests/presentation/widgets/full_player_page.h"
#include "app/features/digests/presentation/widgets/mini_audio_player.h"
#include "app/features/digests/presentation/widgets/player_rules.h"
#include "app/features/digests/presentation/widgets/queue_mix_selector.h"
#include "engine/assets.h"
#include "engine/completer.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using vantrel_test::syncDisplay;

// Builds a state with fixed title and subtitle texts; only a stopped status gets the none source,
// and every other status counts as audio. The queue fields are left empty unless given, which the
// rules treat as no queue.
PlaybackState stateOf(PlaybackStatus status, long long posMs = 0, long long durMs = 0,
                      std::optional<int> queuePos = std::nullopt,
                      std::optional<int> queueLen = std::nullopt) {
  PlaybackState s;
  s.status = status;
  // The source follows the status so that tests passing stopped get a state with nothing loaded.
  s.source = status == PlaybackStatus::stopped ? PlaybackSource::none : PlaybackSource::audio;
  s.title = "Markets rally";
  s.subtitle = "Reuters • Vantrel";
  s.position = milliseconds(posMs);
  s.duration = milliseconds(durMs);
  s.queuePosition = queuePos;
  s.queueLength = queueLen;
  return s;
}

// ---- Rules shared by the players ----

TEST(PlayerRules, TimesDropHoursAndPadMinutes) {
  // Worked rows: 65000 ms is 65 s, so 01:05; 999 ms truncates to 0 s; 3729000 ms is 1 h 2 min 9 s
  // and shows 02:09 with the hour dropped; a negative time is held at 00:00.
  const std::pair<long long, const char*> rows[] = {
      {0, "00:00"},       {999, "00:00"},     {65000, "01:05"},
      {3599000, "59:59"}, {3600000, "00:00"}, {3900000, "05:00"},  // 1 h 5 min: hours are not shown
      {3729000, "02:09"}, {-4000, "00:00"},
  };
  // The millisecond value is streamed into the failure message so a failing row can be told apart.
  for (const auto& [ms, text] : rows) EXPECT_EQ(formatPlayerTime(milliseconds(ms)), text) << ms;
}

// One table drives six rule functions at once, so the buttons, the events they send and the two
// texts can never disagree about where the queue is.
TEST(PlayerRules, QueueRuleDrivesPreviousNextAndTheTexts) {
  struct Row {
    const char* name;
    PlaybackState state;
    bool previous, next;
    const char* subtitle;
    const char* counter;
  };
  // The queue position is zero-based while the texts are one-based: position 1 of 3 reads 2/3. A
  // length of one disables both buttons and shows no counter, the same as no queue at all.
  const Row rows[] = {
      {"single story", stateOf(PlaybackStatus::playing), false, false, "Reuters • Vantrel", ""},
      {"queue of one is no queue", stateOf(PlaybackStatus::playing, 0, 0, 0, 1), false, false,
       "Reuters • Vantrel", ""},
      {"first of three", stateOf(PlaybackStatus::playing, 0, 0, 0, 3), false, true,
       "1/3 • Reuters • Vantrel", "1 / 3"},
      {"middle of three", stateOf(PlaybackStatus::paused, 0, 0, 1, 3), true, true,
       "2/3 • Reuters • Vantrel", "2 / 3"},
      {"last of three", stateOf(PlaybackStatus::playing, 0, 0, 2, 3), true, false,
       "3/3 • Reuters • Vantrel", "3 / 3"},
      {"position absent counts as first", stateOf(PlaybackStatus::playing, 0, 0, std::nullopt, 2),
       false, true, "1/2 • Reuters • Vantrel", "1 / 2"},
  };
  for (const auto& row : rows) {
    const auto t = playerTransportFor(row.state);
    EXPECT_EQ(t.previous, row.previous) << row.name;
    EXPECT_EQ(t.next, row.next) << row.name;
    // A button is enabled exactly when its rule yields an event, so a press on a disabled button
    // has nothing to send.
    EXPECT_EQ(playerPreviousEvent(row.state).has_value(), row.previous) << row.name;
    EXPECT_EQ(playerNextEvent(row.state).has_value(), row.next) << row.name;
    EXPECT_EQ(miniPlayerSubtitle(row.state), row.subtitle) << row.name;
    EXPECT_EQ(playerQueueCounter(row.state), row.counter) << row.name;
  }
}

TEST(PlayerRules, SeekSliderRangeAndValue) {
  struct Row {
    const char* name;
    long long pos, dur;
    std::optional<double> drag;
    int max;
    double value;
  };
  // Worked rows: 12900 and 60500 ms give a maximum of 60 and a value of 12, because both are
  // truncated to whole seconds; a duration under one second still gives a range of one so the
  // slider is never empty; a position past the end is held at the maximum.
  const Row rows[] = {
      {"length unknown gives a range of one", 0, 0, std::nullopt, 1, 0},
      {"under a second also", 300, 900, std::nullopt, 1, 0},
      {"whole seconds of the position", 12900, 60500, std::nullopt, 60, 12},
      {"position past the end is held", 90000, 60000, std::nullopt, 60, 60},
      {"the drag wins while it runs", 12000, 60000, 42.5, 60, 42.5},
      {"a drag below zero is held", 12000, 60000, -3.0, 60, 0},
  };
  for (const auto& row : rows) {
    const auto s = stateOf(PlaybackStatus::playing, row.pos, row.dur);
    EXPECT_EQ(seekMaxSeconds(s), row.max) << row.name;
    // A drag value, when present, replaces the position but is still held at zero from below.
    EXPECT_DOUBLE_EQ(seekValueSeconds(s, row.drag), row.value) << row.name;
  }
  // The released slider value 42.9 becomes 42000 ms, so the fraction of a second is dropped rather
  // than rounded.
  EXPECT_EQ(seekReleaseEvent(42.9), PlaybackEvent(SeekPlayback{milliseconds(42000)}));
}

// Offset is held between 0 and 420 px, and opacity falls from 1.0 to 0.5 at 240 px but stops at
// 0.45.
TEST(PlayerRules, DismissOffsetOpacityAndDecision) {
  EXPECT_EQ(DismissRules::offsetFor(-30), 0) << "upward drags are ignored at rest";
  EXPECT_EQ(DismissRules::offsetFor(500), 420);
  EXPECT_DOUBLE_EQ(DismissRules::opacityFor(0), 1.0);
  EXPECT_DOUBLE_EQ(DismissRules::opacityFor(240), 0.5);
  EXPECT_DOUBLE_EQ(DismissRules::opacityFor(420), 0.45) << "never below 0.45";
  // The rows probe the close thresholds on each side: 120 px stays and 121 px closes; a speed of
  // 800 stays and 801 closes; either one alone is enough.
  const std::tuple<double, double, bool> rows[] = {
      {100, 50, false}, {120, 0, false}, {121, 0, true},
      {60, 800, false}, {60, 801, true}, {130, 0, true},
  };
  for (const auto& [offset, velocity, closes] : rows) {
    EXPECT_EQ(DismissRules::closes(offset, velocity), closes) << offset << " px, " << velocity;
  }
}

TEST(PlayerRules, PulseGoesUpAndBackAndDrivesTheBars) {
  EXPECT_DOUBLE_EQ(PulseRules::progressAt(0), 0);
  EXPECT_DOUBLE_EQ(PulseRules::progressAt(700), 0.5);
  EXPECT_DOUBLE_EQ(PulseRules::progressAt(1400), 1);
  EXPECT_DOUBLE_EQ(PulseRules::progressAt(2100), 0.5) << "back down after the top";
  EXPECT_DOUBLE_EQ(PulseRules::progressAt(2800), 0);
  EXPECT_DOUBLE_EQ(PulseRules::scaleFor(0), 0.94);
  EXPECT_DOUBLE_EQ(PulseRules::scaleFor(1), 1.0);
  // base × (0.4 + 0.9 × ((0.33 i + t) mod 1)), bases 10, 20, 14
  EXPECT_NEAR(PulseRules::barHeight(0, 0), 4.0, 1e-9);
  // Bar 1 at t 0.5: 0.33 + 0.5 = 0.83, so 20 × (0.4 + 0.747) = 22.94.
  EXPECT_NEAR(PulseRules::barHeight(1, 0.5), 20 * (0.4 + 0.9 * 0.83), 1e-9);
  // Bar 2 at t 0.5: 0.66 + 0.5 = 1.16, which wraps to 0.16, so 14 × (0.4 + 0.144) = 7.616.
  EXPECT_NEAR(PulseRules::barHeight(2, 0.5), 14 * (0.4 + 0.9 * 0.16), 1e-9) << "wraps past 1";
}

// ---- Widgets ----

// A playback controller stand-in: a state to show, the listeners, the events sent.
struct FakePlayback {
  // The state returned by the playback port, read by each widget when it is built.
  PlaybackState state;
  // Listeners added through the ports; publish feeds each new state to them.
  engine::Stream<PlaybackState> changes;
  // Events sent by widgets, kept in order; they never change the state, so each seek is computed
  // from the last published position.
  std::vector<PlaybackEvent> events;
  // Counts openFullPlayer calls.
  int opened = 0;
  // Read by the darkTheme port, so a test can set it before a widget is built.
  bool dark = true;

  // Stores the state first so a listener that reads the playback port sees the same value it was
  // handed.
  void publish(PlaybackState s) {
    state = std::move(s);
    changes.add(state);
  }
  // Each port captures this, so the fake must outlive every widget built from these ports; the
  // language and theme listeners are left empty.
  PlayerPorts ports() {
    return PlayerPorts{
        .playback = [this] { return state; },
        .listenPlayback =
            [this](std::function<void(const PlaybackState&)> fn) {
              return changes.listen(std::move(fn));
            },
        .sendPlayback = [this](PlaybackEvent e) { events.push_back(std::move(e)); },
        .texts = []() -> const AppLocalizations& { return lookupAppLocalizations("en"); },
        .listenLanguage = {},
        .darkTheme = [this] { return dark; },
        .listenTheme = {},
        .openFullPlayer = [this] { ++opened; },
    };
  }
};

// Fixture that owns at most one window at a time, so a widget can be put on screen when a test
// needs the frame clock or mapping.
class PlayerScreensTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Initialises gtkmm's C++ wrappers for this process before any widget is created.
    Gtk::Main::init_gtkmm_internals();
  }
  void TearDown() override {
    // The window is destroyed before the base teardown so no widget outlives the display setup it
    // was shown on.
    window_.reset();
    UiTest::TearDown();
  }
  // Puts the widget on screen so its frame clock ticks.
  Gtk::Window& showInWindow(Gtk::Widget& widget, int w = 900, int h = 800) {
    // Replacing window_ destroys any previous window before the new one takes the widget.
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(w, h);
    window_->add(widget);
    window_->show_all();
    // Waits until the window is viewable; animations tied to mapping only start from there.
    EXPECT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window_->gobj())));
    syncDisplay();
    return *window_;
  }
  // Declared before window_, so at destruction the window goes first and the fake still lives
  // while the widgets are taken down.
  FakePlayback playback;
  std::unique_ptr<Gtk::Window> window_;
};

// The player must hide itself while idle and ignore a parent's show_all, so it takes no space in a
// layout.
TEST_F(PlayerScreensTest, MiniPlayerTakesNoSpaceUnlessActive) {
  Gtk::Box holder(Gtk::ORIENTATION_VERTICAL);
  MiniAudioPlayer mini(playback.ports());
  holder.pack_start(mini, false, false);
  holder.show_all();  // a parent's show_all must not reveal an idle player
  EXPECT_FALSE(mini.get_visible());
  // Only preparing, playing and paused show the player; completed and stopped hide it again after
  // it has been shown.
  const std::pair<PlaybackStatus, bool> rows[] = {
      {PlaybackStatus::preparing, true}, {PlaybackStatus::playing, true},
      {PlaybackStatus::paused, true},    {PlaybackStatus::completed, false},
      {PlaybackStatus::stopped, false},
  };
  for (const auto& [status, visible] : rows) {
    playback.publish(stateOf(status));
    EXPECT_EQ(mini.get_visible(), visible) << toString(status);
  }
}

// At position 25 s in a queue of three, the first item has no previous but has a next.
TEST_F(PlayerScreensTest, MiniPlayerInAQueueFollowsTheQueueRule) {
  MiniAudioPlayer mini(playback.ports());
  playback.publish(stateOf(PlaybackStatus::playing, 25000, 90000, 0, 3));
  EXPECT_EQ(mini.titleText(), "Markets rally");
  EXPECT_EQ(mini.subtitleText(), "1/3 • Reuters • Vantrel");
  // get_sensitive reports the state the rule set, checked before any click.
  EXPECT_FALSE(mini.previousButton().get_sensitive()) << "faint at the first item";
  EXPECT_TRUE(mini.nextButton().get_sensitive());
  EXPECT_EQ(mini.playPauseIcon(), "media-playback-pause-symbolic");
  EXPECT_EQ(mini.back10Button().get_tooltip_text(), "Back 10 seconds");

  // Clicking all five buttons sends four events: previous sends nothing at the first item, and
  // both seeks start from 25000 ms because the fake never moves the position, giving 15000 and
  // 35000.
  mini.previousButton().clicked();  // insensitive buttons do not fire; the rule also refuses
  mini.nextButton().clicked();
  mini.playPauseButton().clicked();
  mini.back10Button().clicked();
  mini.forward10Button().clicked();
  EXPECT_EQ(playback.events, (std::vector<PlaybackEvent>{PlayNext{}, PausePlayback{},
                                                         SeekPlayback{milliseconds(15000)},
                                                         SeekPlayback{milliseconds(35000)}}));

  playback.events.clear();
  // At the last of three, paused: previous turns on, next turns off, and play/pause now resumes
  // instead of pausing.
  playback.publish(stateOf(PlaybackStatus::paused, 0, 90000, 2, 3));
  EXPECT_TRUE(mini.previousButton().get_sensitive());
  EXPECT_FALSE(mini.nextButton().get_sensitive());
  mini.playPauseButton().clicked();
  EXPECT_EQ(playback.events, (std::vector<PlaybackEvent>{ResumePlayback{}}));

  // The open button does not go through sendPlayback; it calls the openFullPlayer port directly.
  mini.openButton().clicked();
  EXPECT_EQ(playback.opened, 1);
}

TEST_F(PlayerScreensTest, FullPlayerShowsTheStateWithoutHours) {
  // Set before construction because the page reads the current state once when built, not only on
  // later publishes.
  playback.state = stateOf(PlaybackStatus::paused, 61000, 3900000, 1, 4);
  FullPlayerPage page(playback.ports(), [] {});
  EXPECT_EQ(page.headingText(), "Now Playing");
  // 3900000 ms is 1 h 5 min, shown as 05:00 since hours are dropped, while the slider still spans
  // the full 3900 s.
  EXPECT_EQ(page.durationText(), "05:00") << "1 h 5 min";
  EXPECT_EQ(page.positionText(), "01:01");
  // Queue position 1 of 4 is shown as 2 / 4, one-based.
  EXPECT_EQ(page.counterText(), "2 / 4");
  EXPECT_TRUE(page.counterShown());
  EXPECT_DOUBLE_EQ(page.seekSlider().get_adjustment()->get_upper(), 3900);
  EXPECT_DOUBLE_EQ(page.seekSlider().get_value(), 61);
  EXPECT_TRUE(page.seekSlider().get_sensitive());
  // A paused state shows the start icon, which is the action the button will take.
  EXPECT_EQ(page.playPauseIcon().icon(), "media-playback-start-symbolic");
  EXPECT_FALSE(page.equalizerShown());
  EXPECT_TRUE(page.artwork().showingLogo()) << "no picture URL: the logo";

  // After stop the duration is zero, so the slider range falls back to one and the slider is
  // disabled.
  playback.publish(stateOf(PlaybackStatus::stopped));
  EXPECT_FALSE(page.seekSlider().get_sensitive());
  EXPECT_FALSE(page.counterShown());
  EXPECT_DOUBLE_EQ(page.seekSlider().get_adjustment()->get_upper(), 1);
}

// While a drag runs the published position is ignored and nothing is sent; on release one seek
// goes out for the whole seconds dragged to, 75.6 becoming 75000 ms.
TEST_F(PlayerScreensTest, SeekDragChangesOnlyTheShownValueUntilRelease) {
  playback.state = stateOf(PlaybackStatus::playing, 10000, 120000);
  FullPlayerPage page(playback.ports(), [] {});
  page.beginSeekDrag();
  page.seekDragTo(75.6);
  playback.publish(stateOf(PlaybackStatus::playing, 11000, 120000));  // position ticks on
  EXPECT_DOUBLE_EQ(page.seekSlider().get_value(), 75.6) << "the drag holds the slider";
  EXPECT_TRUE(playback.events.empty()) << "nothing is sent while dragging";
  page.endSeekDrag();
  EXPECT_EQ(playback.events, (std::vector<PlaybackEvent>{SeekPlayback{milliseconds(75000)}}));
  EXPECT_FALSE(page.dragSeconds().has_value());
  // After release the slider follows the last published position, 11000 ms, again.
  EXPECT_DOUBLE_EQ(page.seekSlider().get_value(), 11) << "back to following the position";
}

// Each row drags the page down in ten even steps and releases; the page either closes with a hard
// stop or springs back on the frame clock.
TEST_F(PlayerScreensTest, DragToDismissSpringsBackOrStopsAndCloses) {
  struct Row {
    const char* name;
    double distance;
    gint64 durationUs;
    bool closes;
  };
  // 100 px over one second stays under both thresholds; 130 px passes the distance threshold; 60
  // px over 50 ms is 1200 px per second, far faster than the slow drags.
  const Row rows[] = {
      {"100 px, slowly: springs back", 100, 1000000, false},
      {"130 px: closes and stops", 130, 1000000, true},
      {"60 px flicked in 50 ms: closes", 60, 50000, true},
  };
  for (const auto& row : rows) {
    playback.events.clear();
    playback.state = stateOf(PlaybackStatus::playing, 5000, 60000);
    int closed = 0;
    // The page is heap-owned so it can be freed at the end of each row while the fixture's window
    // is replaced.
    auto page = std::make_unique<FullPlayerPage>(playback.ports(), [&closed] { ++closed; });
    showInWindow(*page);
    // Timestamps are in microseconds, matching gint64 frame-clock times, and start at one second
    // so no step time is zero.
    const gint64 t0 = 1000000;
    page->beginDrag(t0);
    // The finger moves in even steps over the drag's duration.
    for (int step = 1; step <= 10; ++step) {
      page->dragTo(row.distance * step / 10, t0 + row.durationUs * step / 10);
    }
    EXPECT_DOUBLE_EQ(page->dragOffset(), row.distance) << row.name;
    // GTK keeps opacity in steps of 1/255.
    EXPECT_NEAR(page->get_opacity(), DismissRules::opacityFor(row.distance), 1.0 / 255) << row.name;
    page->endDrag(t0 + row.durationUs);
    if (row.closes) {
      EXPECT_EQ(closed, 1) << row.name;
      // A closing drag stops playback with a hard stop as its only event.
      EXPECT_EQ(playback.events, (std::vector<PlaybackEvent>{HardStopPlayback{}})) << row.name;
    } else {
      EXPECT_EQ(closed, 0) << row.name;
      EXPECT_TRUE(playback.events.empty()) << row.name;
      EXPECT_TRUE(page->springing()) << row.name << ": springs back on the frame clock";
      // The spring-back is driven by frame-clock ticks, so it is waited for under a timeout; when
      // it ends, springing stops and opacity is back to 1.0.
      EXPECT_TRUE(vantrel_test::pumpUntil([&] { return page->dragOffset() == 0; }, 2s)) << row.name;
      EXPECT_FALSE(page->springing()) << row.name;
      EXPECT_DOUBLE_EQ(page->get_opacity(), 1.0) << row.name;
    }
    // The page is taken out of the window before the window goes, and the page itself is freed by
    // its unique_ptr at the end of the iteration.
    window_->remove();
    window_.reset();
  }
}

// The pulse needs both a playing state and a mapped widget: it does not run before showing, stops
// on pause, and stops again when the window is hidden while playing.
TEST_F(PlayerScreensTest, ArtworkPulsesOnlyWhilePlayingAndMapped) {
  playback.state = stateOf(PlaybackStatus::playing, 0, 60000);
  FullPlayerPage page(playback.ports(), [] {});
  auto& art = page.artwork();
  EXPECT_TRUE(page.equalizerShown());
  EXPECT_FALSE(art.animating()) << "off screen nothing ticks";
  showInWindow(page);
  EXPECT_TRUE(art.animating());
  // Waits for real frames to move the pulse, so the scale lies inside 0.94 to 1.0 but below full
  // size.
  EXPECT_TRUE(vantrel_test::pumpUntil([&] { return art.pulseProgress() > 0.02; }, 2s))
      << "the pulse moves";
  EXPECT_LT(art.scale(), 1.0);
  EXPECT_GE(art.scale(), 0.94);

  playback.publish(stateOf(PlaybackStatus::paused, 0, 60000));
  EXPECT_FALSE(art.animating());
  // On pause the progress resets to 0 and the scale reads 1.0, so a paused picture is shown full
  // size rather than at the pulse's low point.
  EXPECT_DOUBLE_EQ(art.pulseProgress(), 0) << "rests at 0.94";
  EXPECT_DOUBLE_EQ(art.scale(), 1.0) << "full size when not playing";
  EXPECT_FALSE(page.equalizerShown());

  playback.publish(stateOf(PlaybackStatus::playing, 0, 60000));
  EXPECT_TRUE(art.animating());
  // syncDisplay lets the hide take effect before the animation state is checked.
  window_->hide();
  syncDisplay();
  EXPECT_FALSE(art.animating()) << "unmapped, the pulse stops";
}

// The icon switches at once to the new action while a cross-fade runs on screen; the fade ends on
// its own under the frame clock.
TEST_F(PlayerScreensTest, PlayPauseIconCrossFadesOnScreen) {
  playback.state = stateOf(PlaybackStatus::playing, 0, 60000);
  FullPlayerPage page(playback.ports(), [] {});
  showInWindow(page);
  EXPECT_EQ(page.playPauseIcon().icon(), "media-playback-pause-symbolic");
  playback.publish(stateOf(PlaybackStatus::paused, 0, 60000));
  EXPECT_EQ(page.playPauseIcon().icon(), "media-playback-start-symbolic");
  EXPECT_TRUE(page.playPauseIcon().fading());
  EXPECT_TRUE(vantrel_test::pumpUntil([&] { return !page.playPauseIcon().fading(); }, 2s));
  // After pausing, the same button now resumes.
  page.playPauseButton().clicked();
  EXPECT_EQ(playback.events, (std::vector<PlaybackEvent>{ResumePlayback{}}));
}

// The theme is read when each page is built, so changing dark between the two constructions gives
// one light and one dark artwork.
TEST_F(PlayerScreensTest, ArtworkLogoFollowsTheTheme) {
  playback.dark = false;
  FullPlayerPage light(playback.ports(), [] {});
  EXPECT_FALSE(light.artwork().darkTheme());
  playback.dark = true;
  auto s = stateOf(PlaybackStatus::playing);
  // An image URL that is not a picture address makes the artwork show the logo and count as
  // settled without any load.
  s.imageUrl = "javascript:alert(1)";  // not a picture URL: straight to the logo
  playback.state = s;
  FullPlayerPage dark(playback.ports(), [] {});
  EXPECT_TRUE(dark.artwork().darkTheme());
  EXPECT_TRUE(dark.artwork().showingLogo());
  EXPECT_TRUE(dark.artworkSettled());
}

// ---- Background music ----

struct FakeMusicSettings {
  // Values returned by the read ports; a test sets them before building a tile.
  bool storedEnabled = true;
  double storedVolume = 0.15;
  // Records each store and apply in the order they are called, as text like "store 18%".
  std::vector<std::string> log;
  // The last sheet handed to presentSheet; the fake owns it until reset.
  std::unique_ptr<BackgroundMusicSheet> presented;

  // Each task finishes without waiting, so a tile built on these ports is loaded at once.
  BackgroundMusicPorts ports() {
    return BackgroundMusicPorts{
        .readEnabled = [this]() -> engine::Task<bool> { co_return storedEnabled; },
        .readVolume = [this]() -> engine::Task<double> { co_return storedVolume; },
        .storeEnabled = [this](bool e) -> engine::Task<void> {
          log.push_back(std::string("store ") + (e ? "on" : "off"));
          co_return;
        },
        .storeVolume = [this](double v) -> engine::Task<void> {
          log.push_back("store " + musicVolumePercent(v));
          co_return;
        },
        .applyEnabled = [this](bool e) -> engine::Task<void> {
          log.push_back(std::string("bed ") + (e ? "on" : "off"));
          co_return;
        },
        .applyVolume = [this](double v) -> engine::Task<void> {
          log.push_back("bed " + musicVolumePercent(v));
          co_return;
        },
        .presentSheet =
            [this](std::unique_ptr<BackgroundMusicSheet> s) { presented = std::move(s); },
    };
  }
};

// The volume slider is enabled only while music is on; toggling the switch stores the new setting
// and then applies it.
TEST_F(PlayerScreensTest, MusicSliderIsDisabledWhileOffAndShowsPercent) {
  FakeMusicSettings music;
  BackgroundMusicSheet sheet(true, 0.15, lookupAppLocalizations("en"), music.ports(), {});
  EXPECT_EQ(sheet.headingText(), "Background music");
  EXPECT_EQ(sheet.switchText(), "Enable background music");
  EXPECT_EQ(sheet.volumeLineText(), "Volume 15%");
  EXPECT_EQ(sheet.sliderValueText(), "15%");
  EXPECT_TRUE(sheet.volumeSlider().get_sensitive());

  sheet.enableSwitch().set_active(false);
  EXPECT_FALSE(sheet.volumeSlider().get_sensitive());
  sheet.enableSwitch().set_active(true);
  EXPECT_TRUE(sheet.volumeSlider().get_sensitive());
  // Each change logs the store before the apply, and both happen for every toggle, including
  // turning back on.
  EXPECT_EQ(music.log, (std::vector<std::string>{"store off", "bed off", "store on", "bed on"}))
      << "stored first, then applied to the bed";

  // The same sheet under the uk texts shows its volume line in that language, and starts disabled
  // because it is built with music off.
  BackgroundMusicSheet off(false, 0.15, lookupAppLocalizations("uk"), music.ports(), {});
  EXPECT_FALSE(off.volumeSlider().get_sensitive());
  EXPECT_EQ(off.volumeLineText(), "Гучність 15%");
}

// The volume range is 0.10 to 0.20: out-of-range changes are held to the nearest end, then stored
// and applied.
TEST_F(PlayerScreensTest, MusicVolumeIsHeldInRangeStoredAndApplied) {
  FakeMusicSettings music;
  std::vector<std::pair<bool, double>> told;
  BackgroundMusicSheet sheet(true, 0.15, lookupAppLocalizations("en"), music.ports(),
                             [&told](bool e, double v) { told.emplace_back(e, v); });
  // Setting the slider goes through the same path as changeVolume, so it too is stored, applied
  // and reported.
  sheet.volumeSlider().set_value(0.18);
  sheet.changeVolume(0.5);    // beyond the range: held at 0.20
  sheet.changeVolume(0.013);  // below: held at 0.10
  EXPECT_EQ(sheet.volumeLineText(), "Volume 10%");
  EXPECT_EQ(music.log, (std::vector<std::string>{"store 18%", "bed 18%", "store 20%", "bed 20%",
                                                 "store 10%", "bed 10%"}));
  // Three reports, one per change: the slider to 0.18, then 0.5 held at 0.20, then 0.013 held at
  // 0.10.
  ASSERT_EQ(told.size(), 3u);
  EXPECT_NEAR(told[1].second, 0.20, 1e-9);
  EXPECT_TRUE(told[1].first);
}

// The tile reads the store when built, opens its sheet on click, and updates its value text from
// changes made in the sheet.
TEST_F(PlayerScreensTest, MusicTileReadsTheStoreAndFollowsTheSheet) {
  FakeMusicSettings music;
  music.storedVolume = 0.15;
  BackgroundMusicTile tile(music.ports(), lookupAppLocalizations("en"));
  ASSERT_TRUE(tile.loaded()) << "the fake store answers at once";
  EXPECT_EQ(tile.titleText(), "Background music");
  EXPECT_EQ(tile.valueText(), "15%");

  tile.clicked();
  ASSERT_TRUE(music.presented) << "the tile opens its sheet";
  EXPECT_EQ(tile.sheet(), music.presented.get());
  // Turning music off in the sheet makes the tile show Off instead of a percentage.
  music.presented->changeEnabled(false);
  EXPECT_EQ(tile.valueText(), "Off");
  // Freeing the sheet clears the tile's pointer to it.
  music.presented.reset();
  EXPECT_EQ(tile.sheet(), nullptr);

  FakeMusicSettings stored;
  stored.storedEnabled = false;
  stored.storedVolume = 0.4;
  // Music stored as off shows the es word for off, and a stored 0.4 is held at 0.20.
  BackgroundMusicTile es(stored.ports(), lookupAppLocalizations("es"));
  EXPECT_EQ(es.valueText(), "No");
  EXPECT_DOUBLE_EQ(es.volume(), 0.20) << "a stored value out of range is held";
}

// The settings are rebuilt (another language) while the stored values are on their way and the
// sheet is still open: the late values and the sheet's changes reach nothing of the gone tile,
// and a change in the sheet is still stored and applied.
TEST_F(PlayerScreensTest, MusicTileGoneBeforeItsValuesAndItsSheet) {
  // The stored enabled value comes from a completer that is not yet finished, so the tile is still
  // waiting when the sheet opens and when the tile is freed.
  FakeMusicSettings music;
  auto stored = std::make_shared<engine::Completer<bool>>();
  BackgroundMusicPorts ports = music.ports();
  ports.readEnabled = [stored]() -> engine::Task<bool> { co_return co_await stored->future(); };
  auto tile = std::make_unique<BackgroundMusicTile>(ports, lookupAppLocalizations("en"));
  ASSERT_FALSE(tile->loaded());
  tile->openSheet();
  ASSERT_TRUE(music.presented);
  tile.reset();
  // Completing after the tile is gone must not reach it; syncDisplay runs any pending work from
  // that completion.
  stored->complete(false);
  syncDisplay();
  // The sheet outlives its tile and still stores and applies its own changes.
  music.presented->changeVolume(0.18);
  EXPECT_EQ(music.log, (std::vector<std::string>{"store 18%", "bed 18%"}));
}

// The sheet is presented through the overlay, which treats it as an open dialog, so closing the
// dialog closes the sheet.
TEST_F(PlayerScreensTest, BottomSheetOpensOverTheOverlayAndEscapeClosesItFirst) {
  AppOverlay overlay;
  Gtk::Box content;
  overlay.setContent(content);
  showInWindow(overlay);
  FakeMusicSettings music;
  BackgroundMusicPorts ports = music.ports();
  // Routes presentSheet to the overlay, which takes ownership instead of the fake.
  ports.presentSheet = [&overlay](std::unique_ptr<BackgroundMusicSheet> s) {
    overlay.showBottomSheet(std::move(s));
  };
  BackgroundMusicTile tile(ports, lookupAppLocalizations("en"));
  tile.openSheet();
  ASSERT_TRUE(overlay.bottomSheetOpen());
  EXPECT_TRUE(overlay.dialogOpen()) << "Escape reaches the sheet";
  EXPECT_EQ(overlay.bottomSheetContent(), tile.sheet());
  overlay.closeDialog();
  EXPECT_FALSE(overlay.bottomSheetOpen());
  // The tile's pointer is checked only after syncDisplay, once the close has taken effect.
  syncDisplay();
  EXPECT_EQ(tile.sheet(), nullptr);
}

// ---- Queue mix ----

TEST_F(PlayerScreensTest, MixChipSendsItsModeEvenWhenSelected) {
  std::vector<QueueMixMode> sent;
  QueueMixSelector selector(QueueMixMode::random, lookupAppLocalizations("es"),
                            [&sent](QueueMixMode m) { sent.push_back(m); });
  EXPECT_EQ(selector.chip(QueueMixMode::recommended).labelText(), "Mix inteligente");
  EXPECT_EQ(selector.chip(QueueMixMode::random).labelText(), "Aleatorio");
  EXPECT_EQ(selector.chip(QueueMixMode::asAdded).labelText(), "Según añadido");
  EXPECT_TRUE(selector.chip(QueueMixMode::random).selected());

  selector.chip(QueueMixMode::random).clicked();
  selector.chip(QueueMixMode::asAdded).clicked();
  EXPECT_EQ(sent, (std::vector<QueueMixMode>{QueueMixMode::random, QueueMixMode::asAdded}));
  EXPECT_TRUE(selector.chip(QueueMixMode::asAdded).selected());
  EXPECT_FALSE(selector.chip(QueueMixMode::random).selected());
  // Off screen the old chip's highlight drops to 0 at once, with no animation.
  EXPECT_DOUBLE_EQ(selector.chip(QueueMixMode::random).highlight(), 0) << "off screen: at once";
}

// On screen the highlight moves from 0 to 1 over frames; once unmapped, the animation stops and
// jumps to its end value.
TEST_F(PlayerScreensTest, MixHighlightAnimatesOnTheFrameClock) {
  QueueMixSelector selector(QueueMixMode::recommended, lookupAppLocalizations("en"), {});
  showInWindow(selector, 500, 80);
  auto& chip = selector.chip(QueueMixMode::asAdded);
  selector.setMode(QueueMixMode::asAdded);
  // Right after setMode the new chip is animating and has not yet reached full highlight.
  EXPECT_TRUE(chip.animating());
  EXPECT_LT(chip.highlight(), 1.0);
  EXPECT_TRUE(vantrel_test::pumpUntil([&] { return !chip.animating(); }, 2s));
  EXPECT_DOUBLE_EQ(chip.highlight(), 1.0);
  EXPECT_DOUBLE_EQ(selector.chip(QueueMixMode::recommended).highlight(), 0.0);

  selector.setMode(QueueMixMode::random);
  // Hiding the window unmaps the chip, which ends the running animation at 1.0.
  window_->hide();
  syncDisplay();
  EXPECT_FALSE(selector.chip(QueueMixMode::random).animating()) << "unmapped: stops";
  EXPECT_DOUBLE_EQ(selector.chip(QueueMixMode::random).highlight(), 1.0);
}

// ---- The dock's way in ----

TEST_F(PlayerScreensTest, DockTitleOpensThePlayerOnlyWhileSomethingIsLoaded) {
  int opened = 0;
  DesktopDockPorts ports;
  ports.openPlayer = [&opened] { ++opened; };
  DesktopDock dock(ports, lookupAppLocalizations("en"), Locale::english());
  // No state has been set yet, so the click reaches nothing.
  dock.titleButton().clicked();
  EXPECT_EQ(opened, 0) << "idle: the title is just a title";
  EXPECT_EQ(dock.titleButton().get_accessible()->get_name(), "Vantrel");
  auto paused = stateOf(PlaybackStatus::paused, 0, 60000);
  paused.title = "Night trains return";
  // A paused state still counts as loaded, so the title now opens the player.
  dock.setPlaybackState(paused);
  dock.titleButton().clicked();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dock.titleButton().get_tooltip_text(), "Open player");
  EXPECT_EQ(dock.titleButton().get_accessible()->get_name(), "Night trains return")
      << "the button reads as the title it shows";
}

// ---- Pictures kept for a person to look at ----

// Draws `root` at 1400 × 900 in the dark theme, keeps the picture under test-artifacts/ and
// returns it.
Glib::RefPtr<Gdk::Pixbuf> shoot(Gtk::OffscreenWindow& window, const std::string& name) {
  // An off-screen window takes its child's size, not a default one.
  if (auto* child = window.get_child()) child->set_size_request(1400, 900);
  window.show_all();
  // Three rounds of syncing and a 40 ms sleep give layout, styling and drawing time to settle
  // before the capture.
  for (int i = 0; i < 3; ++i) {
    syncDisplay();
    g_usleep(40000);
  }
  auto pixbuf = window.get_pixbuf();
  // A failed capture is returned as is, with nothing saved.
  if (!pixbuf) return pixbuf;
  // Pictures are kept under the working directory so they can be looked at after the run.
  const auto dir = std::filesystem::current_path() / "test-artifacts";
  std::filesystem::create_directories(dir);
  pixbuf->save((dir / name).string(), "png");
  return pixbuf;
}

// The colour at (x, y) as 0xRRGGBB; a point outside the picture reads as 0xFFFFFFFF.
guint32 pixelAt(const Glib::RefPtr<Gdk::Pixbuf>& p, int x, int y) {
  // An in-range pixel is at most 0xFFFFFF, so 0xFFFFFFFF can never match a real colour.
  if (x < 0 || y < 0 || x >= p->get_width() || y >= p->get_height()) return 0xFFFFFFFFu;
  // Steps rows by rowstride and pixels by channel count, so padded rows and an alpha channel are
  // both handled; only the first three channels are read.
  const guint8* px = p->get_pixels() + y * p->get_rowstride() + x * p->get_n_channels();
  return (px[0] << 16) | (px[1] << 8) | px[2];
}

// Adds bundled data and the dark theme on top of the widget fixture so captured pictures look like
// the app.
class PlayerPicturesTest : public PlayerScreensTest {
 protected:
  void SetUp() override {
    PlayerScreensTest::SetUp();
    // Points the asset lookup at the test bundle's data before any picture is loaded.
    g_setenv("VANTREL_DATA_DIR", VANTREL_TEST_BUNDLE_DATA_DIR, TRUE);
    css_ = Gtk::CssProvider::create();
    css_->load_from_data(AppTheme::dark().toCss());
    // Application priority puts the theme's CSS above the default theme for every widget on the
    // screen.
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  void TearDown() override {
    // The provider is removed so later tests on the same screen do not inherit the theme.
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css_);
    PlayerScreensTest::TearDown();
  }
  Glib::RefPtr<Gtk::CssProvider> css_;
};

TEST_F(PlayerPicturesTest, FullPlayerWhilePlaying) {
  // Second of four, 1:23 into a 4:01 story, with a long title to show how wrapping looks.
  auto s = stateOf(PlaybackStatus::playing, 83000, 241000, 1, 4);
  s.title = "Night trains return across the continent as demand for slow travel grows";
  playback.state = s;
  FullPlayerPage page(playback.ports(), [] {});
  page.artwork().setPicture(
      Gdk::Pixbuf::create_from_file(engine::assetPath("assets/pic1.jpeg").string(), 600, 600));
  Gtk::OffscreenWindow window;
  window.add(page);
  auto shot = shoot(window, "player-full-playing.png");
  ASSERT_TRUE(shot);
  // A pixel near the bottom-left corner lies on the page background and reads black.
  EXPECT_EQ(pixelAt(shot, 5, 890), 0x000000u) << "the dark page is black";
  // The artwork sits centred above the title: its middle is neither page nor blank.
  const auto a = page.artwork().get_allocation();
  int ax = 0, ay = 0;
  // The artwork's own centre is mapped into page coordinates; in a 1400 px wide page the centre is
  // at 700.
  page.artwork().translate_coordinates(page, a.get_width() / 2, a.get_height() / 2, ax, ay);
  EXPECT_NEAR(ax, 700, 4) << "centred";
  EXPECT_NE(pixelAt(shot, ax, ay), 0x000000u) << "the picture is drawn";
  // Sampling every 5 px gives 280 × 180 = 50400 points; more than 200 distinct colours shows a
  // real picture rather than flat fills.
  std::set<guint32> colours;
  for (int y = 0; y < shot->get_height(); y += 5) {
    for (int x = 0; x < shot->get_width(); x += 5) colours.insert(pixelAt(shot, x, y));
  }
  EXPECT_GT(colours.size(), 200u);
}

TEST_F(PlayerPicturesTest, BackgroundMusicSheetOverTheSettings) {
  // The tile sits on a settings-like page inside the overlay, and its sheet is presented through
  // that overlay.
  AppOverlay overlay;
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  page.get_style_context()->add_class("vt-page");
  overlay.setContent(page);
  FakeMusicSettings music;
  music.storedVolume = 0.15;
  BackgroundMusicPorts ports = music.ports();
  ports.presentSheet = [&overlay](std::unique_ptr<BackgroundMusicSheet> sheet) {
    overlay.showBottomSheet(std::move(sheet));
  };
  BackgroundMusicTile tile(ports, lookupAppLocalizations("en"));
  page.pack_start(tile, false, false);
  Gtk::OffscreenWindow window;
  window.add(overlay);
  window.show_all();
  // The overlay is shown and synced before the sheet opens, so the sheet is added to a realized
  // overlay.
  syncDisplay();
  tile.openSheet();
  auto shot = shoot(window, "player-music-sheet.png");
  ASSERT_TRUE(shot);
  auto* sheet = tile.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->volumeLineText(), "Volume 15%");
  const auto a = sheet->get_allocation();
  int sx = 0, sy = 0;
  // The sheet's top-left corner in overlay coordinates locates it on the 900 px high picture.
  sheet->translate_coordinates(overlay, 0, 0, sx, sy);
  // A top edge past 450 means the sheet sits in the lower half and stays inside the picture.
  EXPECT_GT(sy, 450) << "the sheet sits along the bottom edge";
  EXPECT_LE(sy + a.get_height(), 900);
  // A pixel 5 px above the bottom edge must already be the sheet's surface colour, so no gap is
  // left below the sheet.
  EXPECT_EQ(pixelAt(shot, 700, 895), 0x1C1C1Eu) << "the sheet's surface reaches the bottom";
}

}  // namespace
}  // namespace vantrel
