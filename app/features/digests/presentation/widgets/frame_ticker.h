#pragma once
// A widget's animation callback on the frame clock. It only runs while the widget is mapped: start
// refuses an unmapped widget (the caller then jumps to the end state) and the owner stops it from
// on_unmap, so nothing animates off screen.

#include <gtkmm.h>

#include <functional>

namespace vantrel {

class FrameTicker {
 public:
  // Called once per frame with the frame time in microseconds; returning false ends the run.
  using Tick = std::function<bool(gint64 frameTimeUs)>;

  explicit FrameTicker(Gtk::Widget& widget) : widget_(widget) {}
  ~FrameTicker() { stop(); }
  FrameTicker(const FrameTicker&) = delete;
  FrameTicker& operator=(const FrameTicker&) = delete;

  // Replaces a running tick. Returns false (and runs nothing) when the widget is not mapped.
  bool start(Tick tick);
  void stop();
  bool running() const { return id_ != 0; }
  // The frame time now, or the monotonic clock when the widget has no frame clock.
  gint64 now() const;

 private:
  static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer self);

  Gtk::Widget& widget_;
  Tick tick_;
  guint id_ = 0;
};

}  // namespace vantrel
