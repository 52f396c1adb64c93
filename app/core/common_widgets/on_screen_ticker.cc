#include "app/core/common_widgets/on_screen_ticker.h"

namespace vantrel {

OnScreenTicker::OnScreenTicker(Gtk::Widget& widget, Tick tick)
    : widget_(widget), tick_(std::move(tick)) {
  map_ = widget_.signal_map().connect([this] { start(); });
  unmap_ = widget_.signal_unmap().connect([this] { stop(); });
  if (widget_.get_mapped()) start();
}

OnScreenTicker::~OnScreenTicker() {
  map_.disconnect();
  unmap_.disconnect();
  stop();
}

void OnScreenTicker::start() {
  if (id_ == 0) id_ = gtk_widget_add_tick_callback(widget_.gobj(), &onTick, this, nullptr);
}

void OnScreenTicker::stop() {
  if (id_ != 0) gtk_widget_remove_tick_callback(widget_.gobj(), id_);
  id_ = 0;
}

gboolean OnScreenTicker::onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<OnScreenTicker*>(data);
  if (self->tick_) self->tick_(gdk_frame_clock_get_frame_time(clock));
  return G_SOURCE_CONTINUE;
}

}  // namespace vantrel
