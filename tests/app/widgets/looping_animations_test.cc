// The looping animations (shimmer placeholders, the curating dots, the live dot of the radio card)
// run only while they are on screen: on a stack page that is switched away they stay realized, and
// a frame callback left on them would keep the window's frame clock running at the display's rate
// while nothing on screen changes.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/common_widgets/feed_curating_loader.h"
#include "app/core/common_widgets/shimmer.h"
#include "app/core/theme/app_theme.h"
#include "app/features/saved/presentation/widgets/saved_widgets.h"
#include "app/l10n/app_localizations.h"
#include "tests/plugins/ui_support.h"

namespace vantrel {
namespace {

struct Animated {
  std::string name;
  std::function<Gtk::Widget*()> make;  // managed by the stack it is put in
  std::function<bool(Gtk::Widget&)> running;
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
       [](Gtk::Widget& w) { return dynamic_cast<InstantRadioCard&>(w).pulsing(); }},
  };
}

class LoopingAnimationsTest : public plugins_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    auto css = Gtk::CssProvider::create();
    css->load_from_data(AppTheme::dark().toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  // Runs the main loop for the given time and counts the frames the window's clock makes.
  static int framesDuring(Gtk::Window& window, int ms) {
    int frames = 0;
    GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
    const gulong id =
        g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](int* n) { ++*n; }), &frames);
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < until) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(2000);
    }
    g_signal_handler_disconnect(clock, id);
    return frames;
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
    ASSERT_TRUE(plugins_test::waitViewable(GTK_WIDGET(window.gobj())));
    plugins_test::settle();

    EXPECT_TRUE(animated.running(*widget));
    EXPECT_GT(framesDuring(window, 150), 0) << "an animation on screen draws frames";

    stack.set_visible_child("other");
    plugins_test::settle();
    ASSERT_TRUE(widget->get_realized()) << "the switched-away page stays realized";
    EXPECT_FALSE(animated.running(*widget));
    framesDuring(window, 50);  // the frame the page switch itself asked for
    EXPECT_EQ(framesDuring(window, 200), 0) << "nothing on screen changes, no frame is made";

    stack.set_visible_child("animated");
    plugins_test::settle();
    EXPECT_TRUE(animated.running(*widget));
    EXPECT_GT(framesDuring(window, 150), 0);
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
    plugins_test::settle();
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
  ASSERT_TRUE(plugins_test::waitViewable(GTK_WIDGET(window.gobj())));
  plugins_test::settle();
  ASSERT_TRUE(below->get_mapped());

  EXPECT_FALSE(below->sweeping()) << "mapped but outside the visible part";
  framesDuring(window, 50);
  EXPECT_EQ(framesDuring(window, 200), 0);

  auto adjustment = scroller.get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  plugins_test::settle();
  EXPECT_TRUE(below->sweeping());
  EXPECT_GT(framesDuring(window, 150), 0);

  adjustment->set_value(0);
  plugins_test::settle();
  EXPECT_FALSE(below->sweeping());
}

}  // namespace
}  // namespace vantrel
