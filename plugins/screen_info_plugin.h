#pragma once
#include <gdk/gdk.h>

#include "engine/facilities/screen_info.h"

namespace plugins {

// Monitors and pointer position as GDK reports them, in logical pixels.
class ScreenInfoPlugin final : public engine::ScreenInfo {
 public:
  // `display` null: the default display at the time of each call.
  explicit ScreenInfoPlugin(GdkDisplay* display = nullptr);
  ~ScreenInfoPlugin() override;
  ScreenInfoPlugin(const ScreenInfoPlugin&) = delete;
  ScreenInfoPlugin& operator=(const ScreenInfoPlugin&) = delete;

  // One entry per monitor. When the system names no primary monitor, the first one is marked
  // primary so that callers always find one.
  std::vector<engine::DisplayInfo> displays() const override;
  // A default DisplayInfo when there is no display at all.
  engine::DisplayInfo primaryDisplay() const override;
  engine::PointerPosition pointerPosition() const override;

 private:
  GdkDisplay* display() const;

  GdkDisplay* display_ = nullptr;  // owned reference, or null
};

}  // namespace plugins
