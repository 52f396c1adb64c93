/*
 * Declares the screen facility as read-only queries: per-display bounds in logical pixels with a
 * scale factor and primary flag, the primary display on its own, and the pointer position.
 */
#pragma once
#include <vector>

#include "engine/plugin_registry.h"

namespace engine {

struct DisplayInfo {
  int x = 0, y = 0, width = 0, height = 0;  // logical pixels, within the whole screen
  double scaleFactor = 1;
  bool primary = false;
};

struct PointerPosition {
  int x = 0, y = 0;
};

class ScreenInfo : public Facility {
 public:
  static constexpr const char* kName = "screen_info";
  virtual std::vector<DisplayInfo> displays() const = 0;
  virtual DisplayInfo primaryDisplay() const = 0;
  virtual PointerPosition pointerPosition() const = 0;
};

}  // namespace engine
