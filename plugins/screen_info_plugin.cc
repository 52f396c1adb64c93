/*
 * Reports monitor geometry, scale factors and the pointer position from GDK, either for a display
 * held by reference from construction or for the default display looked up on each call.
 * displays() builds the monitor list and primaryDisplay() picks from it, so both follow its rule
 * of marking the first monitor primary when none is.
 */
#include "plugins/screen_info_plugin.h"

#include <algorithm>

namespace plugins {

ScreenInfoPlugin::ScreenInfoPlugin(GdkDisplay* display) : display_(display) {
  // Holds its own reference so the display outlives the caller's; released in the destructor.
  if (display_) g_object_ref(display_);
}

ScreenInfoPlugin::~ScreenInfoPlugin() {
  if (display_) g_object_unref(display_);
}

GdkDisplay* ScreenInfoPlugin::display() const {
  return display_ ? display_ : gdk_display_get_default();
}

std::vector<engine::DisplayInfo> ScreenInfoPlugin::displays() const {
  std::vector<engine::DisplayInfo> result;
  GdkDisplay* d = display();
  if (!d) return result;
  int count = gdk_display_get_n_monitors(d);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(d, i);
    // A null monitor is skipped, so the result can hold fewer entries than count.
    if (!monitor) continue;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    engine::DisplayInfo info;
    info.x = geometry.x;
    info.y = geometry.y;
    info.width = geometry.width;
    info.height = geometry.height;
    info.scaleFactor = gdk_monitor_get_scale_factor(monitor);
    info.primary = gdk_monitor_is_primary(monitor);
    result.push_back(info);
  }
  // X servers without a configured primary output (and some Wayland compositors) mark none.
  bool anyPrimary = std::any_of(result.begin(), result.end(), [](auto& d) { return d.primary; });
  // With two monitors and neither primary, the first becomes primary; an empty list stays empty.
  if (!anyPrimary && !result.empty()) result.front().primary = true;
  return result;
}

engine::DisplayInfo ScreenInfoPlugin::primaryDisplay() const {
  auto all = displays();
  auto it = std::find_if(all.begin(), all.end(), [](auto& d) { return d.primary; });
  // Only an empty list reaches the default DisplayInfo, since a non-empty one always has a primary
  // entry.
  return it == all.end() ? engine::DisplayInfo{} : *it;
}

engine::PointerPosition ScreenInfoPlugin::pointerPosition() const {
  engine::PointerPosition position;
  GdkDisplay* d = display();
  if (!d) return position;
  GdkSeat* seat = gdk_display_get_default_seat(d);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return position;
  // The screen argument is null because only the coordinates are wanted; with no pointer the
  // zero-initialised position is returned.
  gdk_device_get_position(pointer, nullptr, &position.x, &position.y);
  return position;
}

}  // namespace plugins
