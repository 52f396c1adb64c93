#pragma once
// Shared set-up of the tests that need a display (run under xvfb-run in CI).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/glib_loop.h"
#include "glib_messages.h"
#include "loop_pump.h"

namespace vantrel_test {

inline bool displayReady() {
  static const bool ready = [] {
    GLibMessages::install();
    g_setenv("NO_AT_BRIDGE", "1", TRUE);  // no accessibility bus on a bare X server
    g_setenv("GTK_THEME", "Adwaita", TRUE);
    // In parallel CTest runs on Xvfb, opening the display has failed now and then for a single
    // test process; GTK opens the display afresh on each call, so give it a few tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (gtk_init_check(nullptr, nullptr)) return true;
      g_usleep(200 * 1000);
    }
    return false;
  }();
  return ready;
}

// Lets the X server and GTK catch up: a round trip, then everything that is pending.
inline void syncDisplay() {
  for (int i = 0; i < 3; ++i) {
    gdk_display_sync(gdk_display_get_default());
    pumpPending();
  }
}

// Checks done() between round trips to the X server until it holds; false when `limit` passes
// first. For what waits on the display: mapping, focus, synthetic input.
template <class Pred>
bool syncDisplayUntil(Pred&& done, std::chrono::milliseconds limit) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limit.count()} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    syncDisplay();
    g_usleep(2000);
  }
  return true;
}

// Waits (up to three seconds) until the widget's window is viewable: GTK silently drops synthetic
// events aimed at a window the X server has not mapped yet.
inline bool waitViewable(GtkWidget* widget) {
  return syncDisplayUntil(
      [&] {
        GdkWindow* window = gtk_widget_get_window(widget);
        return window && gdk_window_is_viewable(window);
      },
      std::chrono::seconds(3));
}

// Raises the window and waits (up to three seconds) until it holds the keyboard focus. Tests run in
// parallel on one display, so another test's window may have taken it; keyboard navigation checks
// need their own window active.
inline bool waitActive(GtkWindow* window) {
  return syncDisplayUntil(
      [&] {
        if (gtk_window_is_active(window)) return true;
        gtk_window_present(window);
        return false;
      },
      std::chrono::seconds(3));
}

// Runs the loop for at least `least`, then until the frame clock of `widget` has painted a frame
// since the call and nothing for `quiet` after it (transitions over, the last change drawn), and
// syncs with the X server so what was painted can be read back. False when `limit` passes first:
// then no frame was painted, or frames never stopped. On a loaded machine a fixed wait can end
// before the frame that shows a change; this waits for that frame instead.
inline bool settleFrames(GtkWidget* widget, std::chrono::milliseconds least,
                         std::chrono::milliseconds quiet = std::chrono::milliseconds(200),
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (!clock) return false;
  gint64 lastPaint = 0;
  const gulong handler =
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer at) {
                         *static_cast<gint64*>(at) = g_get_monotonic_time();
                       }),
                       &lastPaint);
  pumpFor(least);
  const gint64 quietUs = gint64{quiet.count()} * 1000;
  const bool settled = pumpUntil(
      [&] { return lastPaint != 0 && g_get_monotonic_time() - lastPaint >= quietUs; }, limit);
  g_signal_handler_disconnect(clock, handler);
  syncDisplay();
  return settled;
}

// Fails the test on any GLib/GTK warning raised during it.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = g_getenv("DISPLAY");
    ASSERT_TRUE(displayReady()) << "could not open display " << (display ? display : "(unset)")
                                << "; run under xvfb-run";
    engine::GLibLoop::install();
    GLibMessages::take();
  }
  void TearDown() override {
    if (!displayReady()) return;
    syncDisplay();
    EXPECT_EQ(GLibMessages::take(), std::vector<std::string>{}) << "GLib/GTK complained";
  }
};

}  // namespace vantrel_test
