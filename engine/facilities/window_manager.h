#pragma once
#include <string>

#include "engine/plugin_registry.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace engine {

enum class TitleBarStyle { normal, hidden };
enum class WindowEvent { maximize, unmaximize, minimize, restore, focus, blur, close };

struct WindowSize {
  double width = 0;
  double height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct Rgba {
  double red = 0, green = 0, blue = 0, alpha = 0;
};

// The main window as the app sees it. Sizes are logical pixels.
class WindowManager : public Facility {
 public:
  static constexpr const char* kName = "window_manager";

  virtual Task<void> ensureInitialized() = 0;
  // Resumes once the window is ready to be shown (the engine view has produced its first frame).
  virtual Task<void> waitUntilReadyToShow() = 0;

  virtual void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) = 0;
  virtual void setSize(WindowSize size) = 0;
  virtual WindowSize size() const = 0;
  virtual void setMinimumSize(WindowSize size) = 0;
  virtual void center() = 0;
  virtual void setBackgroundColor(Rgba color) = 0;
  virtual void setSkipTaskbar(bool skip) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual std::string title() const = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool isMaximized() const = 0;
  virtual void close() = 0;
  // Starts moving the window with the pointer (from a button press on a drag area).
  virtual void startDragging() = 0;

  virtual Stream<WindowEvent>& events() = 0;
};

}  // namespace engine
