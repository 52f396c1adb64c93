// The display helpers that UI tests wait with.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

#include "tests/support/ui_test.h"

namespace {

using namespace std::chrono_literals;

class SettleFrames : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 120, 80);
    area_ = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window_), area_);
    gtk_widget_show_all(window_);
    ASSERT_TRUE(vantrel_test::waitViewable(window_));
  }
  void TearDown() override {
    gtk_widget_destroy(window_);
    UiTest::TearDown();
  }
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
};

// A change drawn in one frame settles once that frame is painted; the least wait is kept either
// way.
TEST_F(SettleFrames, EndsAfterTheFrameThatShowsAChange) {
  int draws = 0;
  g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) {
                     ++*static_cast<int*>(count);
                     return FALSE;
                   }),
                   &draws);
  vantrel_test::settleFrames(area_, 0ms);
  draws = 0;
  gtk_widget_queue_draw(area_);
  const gint64 start = g_get_monotonic_time();
  EXPECT_TRUE(vantrel_test::settleFrames(area_, 150ms, 50ms));
  EXPECT_GE(draws, 1);
  EXPECT_GE(g_get_monotonic_time() - start, 150 * 1000);
}

// Frames that never stop (an animation that runs for ever) or no frame at all end at the limit,
// reported as not settled.
TEST_F(SettleFrames, FailsWhenFramesNeverStopOrNoneIsPainted) {
  vantrel_test::settleFrames(area_, 0ms);
  EXPECT_FALSE(vantrel_test::settleFrames(area_, 0ms, 50ms, 300ms)) << "nothing was painted";

  const guint tick = gtk_widget_add_tick_callback(
      area_,
      +[](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
        gtk_widget_queue_draw(widget);
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
  EXPECT_FALSE(vantrel_test::settleFrames(area_, 0ms, 100ms, 500ms)) << "frames never stopped";
  gtk_widget_remove_tick_callback(area_, tick);
  gtk_widget_queue_draw(area_);
  EXPECT_TRUE(vantrel_test::settleFrames(area_, 0ms, 100ms, 2s)) << "frames stopped";
}

}  // namespace
