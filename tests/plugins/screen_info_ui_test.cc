/*
 * Checks the screen-info plug-in against GDK on the display provided by UiTest. Its display list
 * must match GDK's monitors one for one, in order and geometry, with exactly one entry marked
 * primary. Its pointer position must follow pointer warps onto the primary display.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "plugins/screen_info_plugin.h"
#include "tests/support/ui_test.h"

namespace {

using ScreenInfoTest = vantrel_test::UiTest;

TEST_F(ScreenInfoTest, ReportsEveryMonitorWithOnePrimary) {
  plugins::ScreenInfoPlugin screens;
  auto displays = screens.displays();
  GdkDisplay* display = gdk_display_get_default();
  ASSERT_EQ(static_cast<int>(displays.size()), gdk_display_get_n_monitors(display));
  ASSERT_FALSE(displays.empty());
  // Entry i is compared with GDK monitor i, so the plug-in must keep GDK's monitor order.
  for (size_t i = 0; i < displays.size(); ++i) {
    const auto& d = displays[i];
    GdkRectangle geometry;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, static_cast<int>(i)), &geometry);
    EXPECT_GT(d.width, 0);
    EXPECT_GT(d.height, 0);
    EXPECT_GE(d.scaleFactor, 1);
    EXPECT_EQ(d.x, geometry.x);
    EXPECT_EQ(d.y, geometry.y);
    EXPECT_EQ(d.width, geometry.width);
    EXPECT_EQ(d.height, geometry.height);
  }
  // Exactly one display is primary, even when the system names no primary monitor.
  EXPECT_EQ(std::count_if(displays.begin(), displays.end(), [](auto& d) { return d.primary; }), 1);

  auto primary = screens.primaryDisplay();
  EXPECT_TRUE(primary.primary);
  EXPECT_GT(primary.width, 0);
  // The system's primary monitor, when it names one, is the one reported as primary.
  if (GdkMonitor* systemPrimary = gdk_display_get_primary_monitor(display)) {
    GdkRectangle geometry;
    gdk_monitor_get_geometry(systemPrimary, &geometry);
    EXPECT_EQ(primary.x, geometry.x);
    EXPECT_EQ(primary.y, geometry.y);
  }
}

TEST_F(ScreenInfoTest, PointerPositionFollowsThePointer) {
  plugins::ScreenInfoPlugin screens;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  ASSERT_TRUE(pointer);
  auto primary = screens.primaryDisplay();
  struct Point {
    int x, y;
  };
  // Three points inside the primary display: near its corner, in its interior, and its last pixel
  // at (width-1, height-1).
  for (Point p : {Point{10, 20}, Point{primary.width / 2, primary.height / 3},
                  Point{primary.width - 1, primary.height - 1}}) {
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), primary.x + p.x,
                    primary.y + p.y);
    engine::PointerPosition seen;
    // Polls while the main context runs, until the plug-in reports the warped position or the
    // limit passes.
    EXPECT_TRUE(vantrel_test::pumpUntil([&] {
      seen = screens.pointerPosition();
      return seen.x == primary.x + p.x && seen.y == primary.y + p.y;
    })) << "pointer at "
        << seen.x << "," << seen.y << ", warped to " << p.x << "," << p.y;
  }
}

}  // namespace
