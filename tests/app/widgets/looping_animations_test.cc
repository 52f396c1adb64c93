// The looping animations (shimmer placeholders, the curating dots, the live dot of the radio card)
// run only while they are on screen: on a stack page that is switched away they stay realized, and
// a frame callback or a timer left on them would keep waking the window while nothing on screen
// changes. The live dot is stepped from the loop's timers, about a dozen repaints of the dot alone
// a second, rather than at the display's rate.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/core/common_widgets/feed_curating_loader.h"
#include "app/core/common_widgets/shimmer.h"
#include "app/core/theme/app_theme.h"
#include "app/features/saved/presentation/widgets/saved_widgets.h"
#include "app/l10n/app_localizations.h"
#include "engine/testing/fake_loop.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

struct Animated {
  std::string name;
  std::function<Gtk::Widget*()> make;  // managed by the stack it is put in
  std::function<bool(Gtk::Widget&)> running;
  // Repaints the widget made itself, outside the window's frames (the live dot's steps).
  std::function<int(Gtk::Widget&)> ownRepaints = [](Gtk::Widget&) { return 0; };
};

std::vector<Animated> animatedWidgets() {
  return {
      {"shimmer", [] { return Gtk::manage(new ShimmerBox(120, 20, 6)); },
       [](Gtk::Widget& w) { return dynamic_cast<ShimmerBox&>(w).sweeping(); }},
      {"curating loader",
       [] { return Gtk::manage(new FeedCuratingLoader("Curating your latest news...")); },
       [](Gtk::Widget& w) { return dynamic_cast<FeedCuratingLoader&>(w).animating(); }},
      {"radio card live dot",
       [] { return Gtk::manage(new InstantRadioCard(lookupAppLocalizations("en"), [] {})); },
       [](Gtk::Widget& w) { return dynamic_cast<InstantRadioCard&>(w).pulsing(); },
       [](Gtk::Widget& w) {
         const auto& repaints = dynamic_cast<InstantRadioCard&>(w).dotRepaints();
         return repaints.inPlaceCount() + repaints.redrawCount();
       }},
  };
}

class LoopingAnimationsTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    auto css = Gtk::CssProvider::create();
    css->load_from_data(AppTheme::dark().toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  // Runs the main loop for the given time and counts the frames of the window's clock in which
  // the given phases ran: "update" (frame callbacks ran), "paint" (something was repainted).
  static int framesDuring(Gtk::Window& window, int ms,
                          std::initializer_list<const char*> phases = {"update", "paint"}) {
    int frames = 0;
    GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
    std::vector<gulong> ids;
    for (const char* phase : phases)
      ids.push_back(
          g_signal_connect_swapped(clock, phase, G_CALLBACK(+[](int* n) { ++*n; }), &frames));
    vantrel_test::pumpFor(std::chrono::milliseconds(ms));
    for (gulong id : ids) g_signal_handler_disconnect(clock, id);
    return frames;
  }
  // Frames in which frame callbacks ran. Repaints are left out: tests share one display, and
  // another test's window that opens or closes over this one has parts of it repainted.
  static int updatesDuring(Gtk::Window& window, int ms) {
    return framesDuring(window, ms, {"update"});
  }
  // Frames of the window, and repaints the widget made outside them.
  static int repaintsDuring(Gtk::Window& window, const Animated& animated, Gtk::Widget& widget,
                            int ms) {
    const int own = animated.ownRepaints(widget);
    const int frames = framesDuring(window, ms);
    return frames + animated.ownRepaints(widget) - own;
  }
};

TEST_F(LoopingAnimationsTest, RunOnlyWhileTheirPageIsShown) {
  for (const auto& animated : animatedWidgets()) {
    SCOPED_TRACE(animated.name);
    Gtk::Window window;
    Gtk::Stack stack;
    window.add(stack);
    Gtk::Widget* widget = animated.make();
    Gtk::Label other("another page");
    stack.add(*widget, "animated");
    stack.add(other, "other");
    window.show_all();
    stack.set_visible_child("animated");
    ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window.gobj())));
    vantrel_test::syncDisplay();

    EXPECT_TRUE(animated.running(*widget));
    // The live dot's steps come up to about 200 ms apart, at the turns of its pulse.
    EXPECT_GT(repaintsDuring(window, animated, *widget, 300), 0) << "an animation on screen draws";

    stack.set_visible_child("other");
    vantrel_test::syncDisplay();
    ASSERT_TRUE(widget->get_realized()) << "the switched-away page stays realized";
    EXPECT_FALSE(animated.running(*widget));
    framesDuring(window, 50);  // the frame the page switch itself asked for
    EXPECT_EQ(updatesDuring(window, 200), 0) << "nothing on screen changes, no frame is made";

    stack.set_visible_child("animated");
    vantrel_test::syncDisplay();
    EXPECT_TRUE(animated.running(*widget));
    EXPECT_GT(repaintsDuring(window, animated, *widget, 300), 0);
  }
}

TEST_F(LoopingAnimationsTest, StopWhenHiddenAndWhenTheirWindowCloses) {
  for (const auto& animated : animatedWidgets()) {
    SCOPED_TRACE(animated.name);
    Gtk::Window window;
    Gtk::Box box;
    window.add(box);
    Gtk::Widget* widget = animated.make();
    box.pack_start(*widget);
    window.show_all();
    vantrel_test::syncDisplay();
    ASSERT_TRUE(animated.running(*widget));

    widget->hide();
    EXPECT_FALSE(animated.running(*widget));
    widget->show();
    EXPECT_TRUE(animated.running(*widget));

    window.hide();
    EXPECT_FALSE(animated.running(*widget));
  }
}

// A placeholder waiting below the fold of a scrolled list (a card picture that loads when it
// scrolls into view) sweeps only once it is scrolled to, and stops when it is scrolled away.
TEST_F(LoopingAnimationsTest, RunOnlyInsideTheVisiblePartOfAScrolledList) {
  Gtk::Window window;
  window.set_default_size(300, 200);
  Gtk::ScrolledWindow scroller;
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller.set_overlay_scrolling(false);  // overlay scroll bars fade in and out on their own
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label spacer("above the fold");
  spacer.set_size_request(-1, 600);
  auto* below = Gtk::manage(new ShimmerBox(std::nullopt, 40, 6));
  column.pack_start(spacer, false, false);
  column.pack_start(*below, false, false);
  scroller.add(column);
  window.add(scroller);
  window.show_all();
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window.gobj())));
  vantrel_test::syncDisplay();
  ASSERT_TRUE(below->get_mapped());

  EXPECT_FALSE(below->sweeping()) << "mapped but outside the visible part";
  framesDuring(window, 50);
  EXPECT_EQ(updatesDuring(window, 200), 0);

  auto adjustment = scroller.get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  vantrel_test::syncDisplay();
  EXPECT_TRUE(below->sweeping());
  EXPECT_GT(framesDuring(window, 150), 0);

  adjustment->set_value(0);
  vantrel_test::syncDisplay();
  EXPECT_FALSE(below->sweeping());
}

// The live dot of the radio card over virtual time: its steps come from the loop's timers.
class LiveDotTest : public LoopingAnimationsTest {
 protected:
  static constexpr double kLevel =
      (1.0 - InstantRadioCard::kDimOpacity) / InstantRadioCard::kStepsEachWay;

  void SetUp() override {
    LoopingAnimationsTest::SetUp();
    loop = std::make_unique<engine::testing::FakeLoop>();
    window = std::make_unique<Gtk::Window>();
    // Never focused: a window that gains or loses the focus is repainted whole.
    window->set_accept_focus(false);
    window->set_focus_on_map(false);
    card = Gtk::manage(new InstantRadioCard(lookupAppLocalizations("en"), [] {}));
    window->add(*card);
  }
  void TearDown() override {
    window.reset();
    loop->runUntilIdle();
    loop.reset();
    LoopingAnimationsTest::TearDown();
  }

  // Shows the window away from the corner where the other tests' windows open, lets it paint,
  // and answers where the middle of the dot lies in it.
  std::pair<int, int> showAndFindTheDot() {
    window->move(900, 500);
    window->show_all();
    EXPECT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window->gobj())));
    vantrel_test::syncDisplayUntil([] { return false; }, 100ms);  // the window's first paints
    int dotX = 0, dotY = 0;
    EXPECT_TRUE(card->liveDot().translate_coordinates(*window, 0, 0, dotX, dotY));
    return {dotX + card->liveDot().get_allocated_width() / 2,
            dotY + card->liveDot().get_allocated_height() / 2};
  }

  std::unique_ptr<engine::testing::FakeLoop> loop;
  std::unique_ptr<Gtk::Window> window;
  InstantRadioCard* card = nullptr;
};

TEST_F(LiveDotTest, SwingsBetweenItsOpacitiesNineHundredMillisecondsEachWayInSmallSteps) {
  window->show_all();
  vantrel_test::syncDisplay();
  ASSERT_TRUE(card->pulsing());
  ASSERT_DOUBLE_EQ(card->dotOpacity(), InstantRadioCard::kDimOpacity);

  // Two whole cycles, looked at every millisecond of virtual time.
  double previous = card->dotOpacity();
  int changes = 0;
  double biggestChange = 0;
  for (int ms = 1; ms <= 4 * InstantRadioCard::kPulseMs; ++ms) {
    loop->advance(engine::Millis(1));
    const double shown = card->dotOpacity();
    const int phase = ms % (2 * InstantRadioCard::kPulseMs);
    ASSERT_GE(shown, InstantRadioCard::kDimOpacity) << ms;
    ASSERT_LE(shown, 1.0) << ms;
    ASSERT_NEAR(shown, InstantRadioCard::dotOpacityAt(ms), kLevel + 1e-6)
        << ms << " ms in: the dot lags its pulse by more than one step";
    if (phase > 0 && phase <= InstantRadioCard::kPulseMs)
      ASSERT_GE(shown, previous) << ms << " ms in: brightening";
    else
      ASSERT_LE(shown, previous) << ms << " ms in: dimming";
    if (phase == 0) ASSERT_DOUBLE_EQ(shown, InstantRadioCard::kDimOpacity) << ms;
    if (phase == InstantRadioCard::kPulseMs) ASSERT_DOUBLE_EQ(shown, 1.0) << ms;
    if (shown != previous) {
      ++changes;
      biggestChange = std::max(biggestChange, std::abs(shown - previous));
    }
    previous = shown;
  }
  EXPECT_EQ(changes, 4 * InstantRadioCard::kStepsEachWay) << "one step per level each way";
  EXPECT_LE(biggestChange, kLevel + 0.005);
}

// The colour the display shows at a point of the window (a read from the X server).
std::array<int, 3> shownAt(Gtk::Window& window, int x, int y) {
  auto pixbuf = Gdk::Pixbuf::create(window.get_window(), x, y, 1, 1);
  const guint8* p = pixbuf->get_pixels();
  return {p[0], p[1], p[2]};
}

constexpr std::array<int, 3> kDotRed{0xFF, 0x3B, 0x5C};

// The middle pixel of the dot as the display should show it at the given opacity, given what it
// shows at the dim end of the pulse (the dot covers that pixel whole).
std::array<int, 3> dotMiddleAt(double opacity, const std::array<int, 3>& dim) {
  std::array<int, 3> expected{};
  for (int c = 0; c < 3; ++c) {
    const double under =
        (dim[c] - InstantRadioCard::kDimOpacity * kDotRed[c]) / (1 - InstantRadioCard::kDimOpacity);
    expected[c] = static_cast<int>(std::lround(under * (1 - opacity) + kDotRed[c] * opacity));
  }
  return expected;
}

bool near(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > 3) return false;
  return true;
}

// Each step changes the dot's square on the display to the dot's new opacity over what lies under
// it, and nothing around it; it is painted straight onto the window, without a frame of the
// window's (which would redraw the window's widgets from the top down to the dot).
TEST_F(LiveDotTest, EachStepRepaintsTheDotAloneStraightOntoTheWindow) {
  const auto [midX, midY] = showAndFindTheDot();
  const int dotW = card->liveDot().get_allocated_width();
  const int dotH = card->liveDot().get_allocated_height();
  const int dotX = midX - dotW / 2, dotY = midY - dotH / 2;
  ASSERT_TRUE(card->dotRepaints().canRepaintInPlace())
      << "the window's paint has kept what lies under the dot";
  ASSERT_DOUBLE_EQ(card->dotOpacity(), InstantRadioCard::kDimOpacity);
  const auto dim = shownAt(*window, midX, midY);
  // Around the dot: above, below and to each side of its square.
  const std::vector<std::pair<int, int>> around{
      {midX, dotY - 1}, {midX, dotY + dotH}, {dotX - 1, midY}, {dotX + dotW, midY}};
  std::vector<std::array<int, 3>> aroundBefore;
  for (auto [x, y] : around) aroundBefore.push_back(shownAt(*window, x, y));
  int windowFrames = 0;
  window->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        ++windowFrames;
        return false;
      },
      false);

  const int steps = 2 * InstantRadioCard::kStepsEachWay;
  int64_t elapsed = 0;
  for (int step = 0; step < steps; ++step) {
    const int64_t wait = InstantRadioCard::msToNextDotStep(elapsed);
    loop->advance(engine::Millis(wait));
    elapsed += wait;
    const auto expected = dotMiddleAt(card->dotOpacity(), dim);
    std::array<int, 3> shown{};
    EXPECT_TRUE(vantrel_test::syncDisplayUntil(
        [&] { return near(shown = shownAt(*window, midX, midY), expected); }, 2000ms))
        << "step " << step << " at opacity " << card->dotOpacity() << ": shows " << shown[0]
        << "," << shown[1] << "," << shown[2] << " instead of " << expected[0] << ","
        << expected[1] << "," << expected[2];
    for (size_t i = 0; i < around.size(); ++i)
      EXPECT_EQ(shownAt(*window, around[i].first, around[i].second), aroundBefore[i])
          << "step " << step << " leaves what is around the dot alone";
  }
  EXPECT_DOUBLE_EQ(card->dotOpacity(), InstantRadioCard::kDimOpacity) << "a whole cycle";
  EXPECT_EQ(shownAt(*window, midX, midY), dim);
  // The tests share one display: another test's window that opens or closes over this one has
  // the window repainted, and a step after that may go through a frame of the window.
  EXPECT_GE(card->dotRepaints().inPlaceCount(), steps / 2) << "steps go straight to the window";
  EXPECT_LT(windowFrames, steps / 2);
}

// Over the dot lies something else (a layer of an overlay): the steps must not paint the dot over
// it, so they go through the window's frames, and what lies over the dot stays on top.
TEST_F(LiveDotTest, ADotWithSomethingDrawnOverItIsRedrawnByTheWindow) {
  window->remove();
  Gtk::Overlay layers;
  layers.add(*card);
  Gtk::DrawingArea cover;
  cover.signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->set_source_rgb(0, 1, 0);
    cr->paint();
    return true;
  });
  layers.add_overlay(cover);
  window->add(layers);
  const auto [midX, midY] = showAndFindTheDot();
  EXPECT_FALSE(card->dotRepaints().canRepaintInPlace());
  const std::array<int, 3> green{0, 255, 0};
  ASSERT_EQ(shownAt(*window, midX, midY), green);

  for (int64_t elapsed = 0; elapsed < InstantRadioCard::kPulseMs;) {
    const int64_t wait = InstantRadioCard::msToNextDotStep(elapsed);
    loop->advance(engine::Millis(wait));
    elapsed += wait;
    vantrel_test::syncDisplay();
    ASSERT_EQ(shownAt(*window, midX, midY), green) << elapsed << " ms in";
  }
  EXPECT_EQ(card->dotRepaints().inPlaceCount(), 0);
  EXPECT_EQ(card->dotRepaints().redrawCount(), InstantRadioCard::kStepsEachWay);
}

// Inside a scrolled view the dot is drawn into the view's pixel cache, which the window lays over
// what lies under the view. The steps still go straight to the window, and into the cache: when
// the window is repainted from the cache (here: all of the window, its children's windows left
// valid), it shows the dot as it is now, not as it was at the last frame.
TEST_F(LiveDotTest, InsideAScrolledViewTheStepsKeepTheViewsCacheUpToDate) {
  window->remove();
  Gtk::ScrolledWindow scroller;
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller.set_overlay_scrolling(false);
  scroller.set_size_request(360, 200);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label below("below the card");
  below.set_size_request(-1, 400);
  column.pack_start(*card, false, false);
  column.pack_start(below, false, false);
  scroller.add(column);
  window->add(scroller);
  const auto [midX, midY] = showAndFindTheDot();
  ASSERT_TRUE(card->dotRepaints().canRepaintInPlace());
  const auto dim = shownAt(*window, midX, midY);

  // Up to the bright end of the pulse.
  for (int64_t elapsed = 0; elapsed < InstantRadioCard::kPulseMs;) {
    const int64_t wait = InstantRadioCard::msToNextDotStep(elapsed);
    loop->advance(engine::Millis(wait));
    elapsed += wait;
  }
  ASSERT_DOUBLE_EQ(card->dotOpacity(), 1.0);
  vantrel_test::syncDisplay();
  EXPECT_TRUE(near(shownAt(*window, midX, midY), kDotRed));
  EXPECT_GE(card->dotRepaints().inPlaceCount(), InstantRadioCard::kStepsEachWay / 2);

  gdk_window_invalidate_rect(window->get_window()->gobj(), nullptr, FALSE);
  vantrel_test::syncDisplayUntil([] { return false; }, 100ms);
  EXPECT_TRUE(near(shownAt(*window, midX, midY), kDotRed)) << "the cache holds the bright dot";
  EXPECT_FALSE(near(shownAt(*window, midX, midY), dim));
}

TEST_F(LiveDotTest, StopsWhenHiddenOrUnmappedAndPicksUpWhenShownAgain) {
  window->show_all();
  vantrel_test::syncDisplay();
  loop->advance(engine::Millis(450));
  ASSERT_TRUE(card->pulsing());
  const double beforeHiding = card->dotOpacity();
  ASSERT_GT(beforeHiding, InstantRadioCard::kDimOpacity);

  card->hide();
  EXPECT_FALSE(card->pulsing());
  EXPECT_EQ(loop->pendingTimers(), 0u) << "nothing is left to wake the hidden dot";
  loop->advance(engine::Millis(5000));
  EXPECT_DOUBLE_EQ(card->dotOpacity(), beforeHiding);

  card->show();
  vantrel_test::syncDisplay();
  EXPECT_TRUE(card->pulsing());
  const double whenShown = card->dotOpacity();
  loop->advance(engine::Millis(InstantRadioCard::kPulseMs));
  EXPECT_NE(card->dotOpacity(), whenShown) << "the pulse goes on";

  window->hide();
  EXPECT_FALSE(card->pulsing());
  EXPECT_EQ(loop->pendingTimers(), 0u);
}

}  // namespace
}  // namespace vantrel
