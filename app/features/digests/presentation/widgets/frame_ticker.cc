/*
 * Runs a callback once per frame through GTK tick callbacks: start stores the tick and installs at
 * most one callback, onTick runs a copy of it each frame, and a false or empty tick removes the
 * callback and clears id_.
 */
#include "app/features/digests/presentation/widgets/frame_ticker.h"

namespace vantrel {

bool FrameTicker::start(Tick tick) {
  if (!widget_.get_mapped() || !widget_.get_frame_clock()) {
    stop();
    return false;
  }
  tick_ = std::move(tick);
  // When already running, only tick_ is swapped, and the installed callback uses the new tick from
  // the next frame.
  if (!id_) id_ = gtk_widget_add_tick_callback(widget_.gobj(), &FrameTicker::onTick, this, nullptr);
  return true;
}

void FrameTicker::stop() {
  if (id_) gtk_widget_remove_tick_callback(widget_.gobj(), id_);
  id_ = 0;
}

gint64 FrameTicker::now() const {
  if (auto clock = widget_.get_frame_clock()) return clock->get_frame_time();
  return g_get_monotonic_time();
}

gboolean FrameTicker::onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<FrameTicker*>(data);
  // Copy: the tick may replace itself by calling start again.
  Tick tick = self->tick_;
  if (tick && tick(gdk_frame_clock_get_frame_time(clock))) return G_SOURCE_CONTINUE;
  self->id_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace vantrel
