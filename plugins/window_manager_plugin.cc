#include "plugins/window_manager_plugin.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/view.h"

namespace plugins {
namespace {

int toPixels(double logical) {
  return std::max(1, static_cast<int>(std::lround(logical)));
}

int toByte(double component) {
  return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

void clearWeak(GtkWidget*& slot) {
  if (slot) g_object_remove_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
  slot = nullptr;
}

// The monitor the window is on; before the window has a GdkWindow, the one under the pointer.
GdkMonitor* monitorFor(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window))) {
    if (GdkMonitor* m = gdk_display_get_monitor_at_window(display, gdkWindow)) return m;
  }
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      if (GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y)) return m;
    }
  }
  if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return m;
  return gdk_display_get_monitor(display, 0);
}

}  // namespace

WindowManagerPlugin::WindowManagerPlugin(GtkWidget* view) : view_(view) {
  if (!view_) return;
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  hierarchyHandler_ =
      g_signal_connect(view_, "hierarchy-changed", G_CALLBACK(&onHierarchyChanged), this);
  followToplevel();
}

WindowManagerPlugin::~WindowManagerPlugin() {
  detach();
  if (view_) {
    g_signal_handler_disconnect(view_, hierarchyHandler_);
    if (firstFrameHandler_) g_signal_handler_disconnect(view_, firstFrameHandler_);
    clearWeak(view_);
  }
  if (backgroundCss_) g_object_unref(backgroundCss_);
}

// ---- following the toplevel window ---------------------------------------------------------

void WindowManagerPlugin::onHierarchyChanged(GtkWidget*, GtkWidget*, gpointer self) {
  static_cast<WindowManagerPlugin*>(self)->followToplevel();
}

void WindowManagerPlugin::followToplevel() {
  GtkWindow* found = nullptr;
  if (view_) {
    GtkWidget* top = gtk_widget_get_toplevel(view_);
    if (top && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) found = GTK_WINDOW(top);
  }
  if (found == window_) return;
  detach();
  if (found) attach(found);
}

void WindowManagerPlugin::attach(GtkWindow* window) {
  window_ = window;
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  windowHandlers_ = {
      g_signal_connect(window_, "window-state-event", G_CALLBACK(&onWindowState), this),
      g_signal_connect(window_, "focus-in-event", G_CALLBACK(&onFocusIn), this),
      g_signal_connect(window_, "focus-out-event", G_CALLBACK(&onFocusOut), this),
      g_signal_connect(window_, "delete-event", G_CALLBACK(&onDelete), this),
      g_signal_connect(window_, "destroy", G_CALLBACK(&onWindowDestroy), this),
      g_signal_connect(window_, "configure-event", G_CALLBACK(&onConfigure), this),
  };
  maximized_ = gtk_window_is_maximized(window_);
  auto calls = std::move(pending_);
  pending_.clear();
  for (auto& call : calls) {
    if (window_) call(window_);
  }
  attached_.complete();
}

void WindowManagerPlugin::detach() {
  if (!window_) return;
  for (gulong handler : windowHandlers_) g_signal_handler_disconnect(window_, handler);
  windowHandlers_.clear();
  if (backgroundCssAttached_) {
    gtk_style_context_remove_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                      GTK_STYLE_PROVIDER(backgroundCss_));
    backgroundCssAttached_ = false;
  }
  clearWeak(titleBar_);
  g_clear_object(&previousTitleBar_);
  g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  window_ = nullptr;
  maximized_ = false;
  pendingSize_.reset();
  // A later ensureInitialized() waits for the next window.
  attached_ = engine::Completer<void>();
}

void WindowManagerPlugin::onWindowDestroy(GtkWidget*, gpointer self) {
  static_cast<WindowManagerPlugin*>(self)->detach();
}

void WindowManagerPlugin::withWindow(WindowCall call) {
  if (window_) {
    call(window_);
  } else {
    pending_.push_back(std::move(call));
  }
}

engine::Task<void> WindowManagerPlugin::ensureInitialized() {
  if (window_) co_return;
  co_await attached_.future();
}

engine::Task<void> WindowManagerPlugin::waitUntilReadyToShow() {
  // Only an engine view produces frames to wait for; any other widget is ready as it is.
  if (!view_ || !ENGINE_IS_VIEW(view_) || engine_view_has_first_frame(ENGINE_VIEW(view_))) {
    co_return;
  }
  if (!firstFrameHandler_) {
    firstFrameHandler_ = g_signal_connect(view_, "first-frame", G_CALLBACK(&onFirstFrame), this);
  }
  co_await firstFrame_.future();
}

void WindowManagerPlugin::onFirstFrame(GtkWidget* view, gpointer data) {
  auto* self = static_cast<WindowManagerPlugin*>(data);
  g_signal_handler_disconnect(view, self->firstFrameHandler_);
  self->firstFrameHandler_ = 0;
  self->firstFrame_.complete();
}

// ---- window state events --------------------------------------------------------------------

gboolean WindowManagerPlugin::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WindowManagerPlugin*>(data);
  using engine::WindowEvent;
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    self->events_.add(iconified ? WindowEvent::minimize : WindowEvent::restore);
  }
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    self->maximized_ = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    self->events_.add(self->maximized_ ? WindowEvent::maximize : WindowEvent::unmaximize);
  }
  return FALSE;
}

gboolean WindowManagerPlugin::onConfigure(GtkWidget*, GdkEvent*, gpointer data) {
  // The window now has the size the system gave it, requested or not.
  static_cast<WindowManagerPlugin*>(data)->pendingSize_.reset();
  return FALSE;
}

gboolean WindowManagerPlugin::onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowManagerPlugin*>(data)->events_.add(engine::WindowEvent::focus);
  return FALSE;
}

gboolean WindowManagerPlugin::onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowManagerPlugin*>(data)->events_.add(engine::WindowEvent::blur);
  return FALSE;
}

gboolean WindowManagerPlugin::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // Reported only: the window closes as usual.
  static_cast<WindowManagerPlugin*>(data)->events_.add(engine::WindowEvent::close);
  return FALSE;
}

// ---- title bar ------------------------------------------------------------------------------

void WindowManagerPlugin::setTitleBarStyle(engine::TitleBarStyle style, bool windowButtonsVisible) {
  titleBarStyle_ = style;
  windowButtonsVisible_ = windowButtonsVisible;
  withWindow([this](GtkWindow* window) { applyTitleBarStyle(window); });
}

void WindowManagerPlugin::applyTitleBarStyle(GtkWindow* window) {
  bool ours = titleBar_ && gtk_window_get_titlebar(window) == titleBar_;
  if (titleBarStyle_ == engine::TitleBarStyle::normal) {
    if (ours) {
      // Back to what the window had before: the launcher's own header bar, or the system's.
      GtkWidget* previous = previousTitleBar_;
      previousTitleBar_ = nullptr;
      replaceTitleBar(window, previous);
      if (!previous) {
        // GTK drops its "csd" class with the title bar but keeps "solid-csd" (used without a
        // compositor), which would go on drawing a frame inside the system's.
        gtk_style_context_remove_class(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                       "solid-csd");
      }
      if (previous) g_object_unref(previous);
    }
    clearWeak(titleBar_);
    if (undecorated_) gtk_window_set_decorated(window, TRUE);
    undecorated_ = false;
  } else {
    if (!ours) {
      // A title bar widget of our own makes GTK draw the window's frame itself and ask the
      // system for none. Hidden, it takes no space: the app draws its own title bar, while GTK's
      // frame keeps the resize edges. It is shown only to carry the window buttons.
      GtkWidget* bar = gtk_header_bar_new();
      gtk_widget_set_no_show_all(bar, TRUE);  // gtk_widget_show_all on the window must not show it
      GtkWidget* noTitle = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_widget_show(noTitle);
      gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), noTitle);
      if (GtkWidget* previous = gtk_window_get_titlebar(window)) {
        g_clear_object(&previousTitleBar_);
        previousTitleBar_ = GTK_WIDGET(g_object_ref(previous));
      }
      clearWeak(titleBar_);
      titleBar_ = bar;
      g_object_add_weak_pointer(G_OBJECT(titleBar_), reinterpret_cast<gpointer*>(&titleBar_));
      replaceTitleBar(window, bar);
    }
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(titleBar_), windowButtonsVisible_);
    gtk_widget_set_visible(titleBar_, windowButtonsVisible_);
    // Should GTK not have taken over the frame, at least make the system drop its title bar.
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
    bool clientFrame = gtk_style_context_has_class(style, GTK_STYLE_CLASS_CSD) ||
                       gtk_style_context_has_class(style, "solid-csd");
    if (!clientFrame && gtk_window_get_decorated(window)) {
      gtk_window_set_decorated(window, FALSE);
      undecorated_ = true;
    }
  }
}

void WindowManagerPlugin::replaceTitleBar(GtkWindow* window, GtkWidget* bar) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (!gtk_widget_get_realized(widget)) {
    gtk_window_set_titlebar(window, bar);
    return;
  }
  // Who draws the frame is settled when the window's surface is created, so a realised window
  // gets a new one (this is what GTK would otherwise do itself, with a warning).
  bool wasVisible = gtk_widget_get_visible(widget);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  if (wasVisible) gtk_widget_hide(widget);
  gtk_widget_unrealize(widget);
  gtk_window_set_titlebar(window, bar);
  // The content keeps its size; the frame around it is what changes.
  gtk_window_resize(window, std::max(1, width), std::max(1, height));
  gtk_widget_realize(widget);
  if (wasVisible) {
    gtk_window_move(window, x, y);
    gtk_widget_show(widget);
  }
}

// ---- geometry -------------------------------------------------------------------------------

void WindowManagerPlugin::setSize(engine::WindowSize size) {
  requestedSize_ = size;
  withWindow([this, size](GtkWindow* window) {
    // Before the window is shown this sets the size it will open with.
    int width = toPixels(size.width), height = toPixels(size.height);
    gtk_window_resize(window, width, height);
    // On screen the new size arrives with the next configure event; until then center() has
    // to go by the request.
    if (gtk_widget_get_realized(GTK_WIDGET(window))) {
      pendingSize_ = engine::WindowSize{static_cast<double>(width), static_cast<double>(height)};
    }
  });
}

engine::WindowSize WindowManagerPlugin::size() const {
  if (!window_) return requestedSize_;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  return {static_cast<double>(width), static_cast<double>(height)};
}

void WindowManagerPlugin::setMinimumSize(engine::WindowSize size) {
  minimumSize_ = size;
  withWindow([this](GtkWindow* window) { applyMinimumSize(window); });
}

void WindowManagerPlugin::applyMinimumSize(GtkWindow* window) {
  // The limit goes on the window's content rather than into geometry hints: hints count GTK's
  // own frame (resize edges, shadow) as part of the window, while the window size GTK reports
  // (and the app sees) is the content alone, without title bar or frame.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  if (!content || !minimumSize_) return;  // never set: leave the content's own request alone
  // Zero or less lifts the limit in that direction.
  int width = minimumSize_->width > 0 ? toPixels(minimumSize_->width) : -1;
  int height = minimumSize_->height > 0 ? toPixels(minimumSize_->height) : -1;
  gtk_widget_set_size_request(content, width, height);
}

void WindowManagerPlugin::center() {
  withWindow([this](GtkWindow* window) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(window))) {
      // GTK places the window when it maps it.
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
      return;
    }
    GdkMonitor* monitor = monitorFor(window);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    if (pendingSize_) {
      width = static_cast<int>(pendingSize_->width);
      height = static_cast<int>(pendingSize_->height);
      // The minimum size wins over the request.
      if (minimumSize_) {
        width = std::max(width, static_cast<int>(std::lround(minimumSize_->width)));
        height = std::max(height, static_cast<int>(std::lround(minimumSize_->height)));
      }
    }
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  });
}

// ---- appearance -----------------------------------------------------------------------------

void WindowManagerPlugin::setBackgroundColor(engine::Rgba color) {
  background_ = color;
  withWindow([this](GtkWindow* window) { applyBackground(window); });
}

void WindowManagerPlugin::applyBackground(GtkWindow* window) {
  if (!background_) return;
  GtkWidget* widget = GTK_WIDGET(window);
  engine::Rgba color = *background_;

  // See-through needs a compositor and a window with an alpha channel. The visual can only be
  // chosen before the window is realised; without either, the colour is drawn opaque (a
  // "transparent" window would otherwise show garbage or black).
  GdkScreen* screen = gtk_widget_get_screen(widget);
  GdkVisual* rgbaVisual = screen ? gdk_screen_get_rgba_visual(screen) : nullptr;
  bool canBlend = rgbaVisual && gdk_screen_is_composited(screen);
  if (canBlend && color.alpha < 1) {
    if (!gtk_widget_get_realized(widget)) gtk_widget_set_visual(widget, rgbaVisual);
    canBlend = gtk_widget_get_visual(widget) == rgbaVisual;
  }
  if (!canBlend) color.alpha = 1;

  // Nothing of GTK's own drawing should cover a fully transparent window.
  gtk_widget_set_app_paintable(widget, color.alpha <= 0);

  // The provider goes on this window's style context only, so the window's children keep
  // their own backgrounds.
  char alpha[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(alpha, sizeof alpha, "%.3f", std::clamp(color.alpha, 0.0, 1.0));
  std::string css = "window { background-color: rgba(" + std::to_string(toByte(color.red)) + "," +
                    std::to_string(toByte(color.green)) + "," + std::to_string(toByte(color.blue)) +
                    "," + alpha + "); }";
  if (!gdk_screen_is_composited(screen)) {
    // Without a compositor GTK frames a client-drawn window with an opaque border of its own;
    // our window is edge to edge, with the app's own title bar.
    css +=
        " window.solid-csd { padding: 0; margin: 0; box-shadow: none; border-width: 0; }"
        " decoration { margin: 0; border-width: 0; border-radius: 0; box-shadow: none; }";
  }
  if (!backgroundCss_) backgroundCss_ = gtk_css_provider_new();
  gtk_css_provider_load_from_data(backgroundCss_, css.c_str(), -1, nullptr);
  if (!backgroundCssAttached_) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(backgroundCss_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    backgroundCssAttached_ = true;
  }

  // The engine view paints its own background over the window's; it must match.
  if (view_ && ENGINE_IS_VIEW(view_)) {
    GdkRGBA rgba{color.red, color.green, color.blue, color.alpha};
    engine_view_set_background_color(ENGINE_VIEW(view_), &rgba);
  }
  gtk_widget_queue_draw(widget);
}

void WindowManagerPlugin::setSkipTaskbar(bool skip) {
  withWindow([skip](GtkWindow* window) { gtk_window_set_skip_taskbar_hint(window, skip); });
}

void WindowManagerPlugin::setTitle(const std::string& title) {
  title_ = title;
  withWindow([title](GtkWindow* window) { gtk_window_set_title(window, title.c_str()); });
}

std::string WindowManagerPlugin::title() const {
  if (!window_) return title_;
  const char* title = gtk_window_get_title(window_);
  return title ? title : "";
}

// ---- window state ---------------------------------------------------------------------------

void WindowManagerPlugin::show() {
  withWindow([](GtkWindow* window) {
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
  });
}

void WindowManagerPlugin::focus() {
  withWindow([](GtkWindow* window) { gtk_window_present(window); });
}

void WindowManagerPlugin::minimize() {
  withWindow([](GtkWindow* window) { gtk_window_iconify(window); });
}

void WindowManagerPlugin::maximize() {
  withWindow([](GtkWindow* window) { gtk_window_maximize(window); });
}

void WindowManagerPlugin::unmaximize() {
  withWindow([](GtkWindow* window) { gtk_window_unmaximize(window); });
}

void WindowManagerPlugin::close() {
  // There is nothing to close before there is a window.
  if (window_) gtk_window_close(window_);
}

void WindowManagerPlugin::startDragging() {
  if (!window_ || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
  guint button = 1;
  int x = 0, y = 0;
  guint32 time = GDK_CURRENT_TIME;
  bool havePosition = false;
  // The drag belongs to the press that is being handled right now.
  if (GdkEvent* event = gtk_get_current_event()) {
    guint pressed = 0;
    if (gdk_event_get_button(event, &pressed) && pressed != 0) button = pressed;
    double rootX = 0, rootY = 0;
    if (gdk_event_get_root_coords(event, &rootX, &rootY)) {
      x = static_cast<int>(std::lround(rootX));
      y = static_cast<int>(std::lround(rootY));
      havePosition = true;
    }
    time = gdk_event_get_time(event);
    gdk_event_free(event);
  }
  if (!havePosition) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  }
  gtk_window_begin_move_drag(window_, static_cast<gint>(button), x, y, time);
}

}  // namespace plugins
