#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/completer.h"
#include "engine/facilities/window_manager.h"

namespace plugins {

// The window manager facility for the toplevel GtkWindow that hosts the engine view.
//
// The window is looked up from the view and followed when the view moves, so the facility can be
// created before the view is packed into a window. Calls made while there is no window are kept
// and applied once there is one.
class WindowManagerPlugin final : public engine::WindowManager {
 public:
  explicit WindowManagerPlugin(GtkWidget* view);
  ~WindowManagerPlugin() override;
  WindowManagerPlugin(const WindowManagerPlugin&) = delete;
  WindowManagerPlugin& operator=(const WindowManagerPlugin&) = delete;

  // Resolves once the view is inside a toplevel window.
  engine::Task<void> ensureInitialized() override;
  // For an engine view, once it has produced its first frame; any other widget is ready at once.
  engine::Task<void> waitUntilReadyToShow() override;

  // hidden: the system draws no title bar (the app draws its own) and GTK's frame keeps the
  // resize edges; with buttons, a slim bar of window buttons only. normal: the title bar the
  // window had before (the launcher's header bar or the system's).
  void setTitleBarStyle(engine::TitleBarStyle style, bool windowButtonsVisible) override;
  // Sizes are of the window's content, without title bar or frame.
  void setSize(engine::WindowSize size) override;
  engine::WindowSize size() const override;
  // Zero in a direction lifts the limit there.
  void setMinimumSize(engine::WindowSize size) override;
  void center() override;
  // Also the engine view's background. Translucency needs a compositor; without one the colour
  // is drawn opaque.
  void setBackgroundColor(engine::Rgba color) override;
  void setSkipTaskbar(bool skip) override;
  void setTitle(const std::string& title) override;
  std::string title() const override;
  void show() override;
  void focus() override;
  void minimize() override;
  void maximize() override;
  void unmaximize() override;
  bool isMaximized() const override { return maximized_; }
  void close() override;
  void startDragging() override;

  engine::Stream<engine::WindowEvent>& events() override { return events_; }

  // The window currently served (null while the view is not in a window).
  GtkWindow* window() const { return window_; }
  // The title bar put in place while the style is hidden (null otherwise).
  GtkWidget* hiddenTitleBar() const { return titleBar_; }

 private:
  using WindowCall = std::function<void(GtkWindow*)>;

  void withWindow(WindowCall call);
  void followToplevel();
  void attach(GtkWindow* window);
  void detach();
  void applyTitleBarStyle(GtkWindow* window);
  void replaceTitleBar(GtkWindow* window, GtkWidget* bar);
  void applyMinimumSize(GtkWindow* window);
  void applyBackground(GtkWindow* window);

  static void onHierarchyChanged(GtkWidget* view, GtkWidget* previous, gpointer self);
  static gboolean onWindowState(GtkWidget* window, GdkEventWindowState* event, gpointer self);
  static gboolean onFocusIn(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean onFocusOut(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean onDelete(GtkWidget* window, GdkEvent* event, gpointer self);
  static void onWindowDestroy(GtkWidget* window, gpointer self);
  static gboolean onConfigure(GtkWidget* window, GdkEvent* event, gpointer self);
  static void onFirstFrame(GtkWidget* view, gpointer self);

  GtkWidget* view_ = nullptr;              // weak
  GtkWindow* window_ = nullptr;            // weak
  GtkWidget* titleBar_ = nullptr;          // weak
  GtkWidget* previousTitleBar_ = nullptr;  // owned: the window's title bar before ours
  gulong hierarchyHandler_ = 0;
  gulong firstFrameHandler_ = 0;
  std::vector<gulong> windowHandlers_;

  // Calls that arrived before there was a window, in order.
  std::vector<WindowCall> pending_;
  engine::Completer<void> attached_;
  engine::Completer<void> firstFrame_;

  // What the getters report while there is no window.
  std::string title_;
  engine::WindowSize requestedSize_;
  // A size asked of a window on screen that no configure event has answered yet.
  std::optional<engine::WindowSize> pendingSize_;

  engine::TitleBarStyle titleBarStyle_ = engine::TitleBarStyle::normal;
  bool windowButtonsVisible_ = true;
  bool undecorated_ = false;  // we turned the system frame off without a title bar of ours
  std::optional<engine::WindowSize> minimumSize_;
  std::optional<engine::Rgba> background_;
  GtkCssProvider* backgroundCss_ = nullptr;  // owned
  bool backgroundCssAttached_ = false;       // added to window_'s style context
  bool maximized_ = false;
  engine::Stream<engine::WindowEvent> events_;
};

}  // namespace plugins
