/*
 * Decides whether a widget can be seen, and drives animations from that answer. OnScreenWatch
 * follows the widget's map and unmap. While the widget is mapped, it also follows the scroll
 * adjustments and allocations of the nearest scrollable around it, and calls its callback only
 * when the answer flips. OnScreenTicker adds a GTK tick callback on each flip to true and removes
 * it on each flip to false. OnScreenStepper runs a step at once, chains the next one through a
 * loop timer, and cancels that timer when the widget leaves the screen.
 */
#include "app/core/common_widgets/on_screen_ticker.h"

#include <algorithm>
#include <chrono>

namespace vantrel {

OnScreenWatch::OnScreenWatch(Gtk::Widget& widget, Changed changed)
    : widget_(widget), changed_(std::move(changed)) {
  map_ = widget_.signal_map().connect([this] { mapped(); });
  unmap_ = widget_.signal_unmap().connect([this] { unmapped(); });
  // A widget that is already mapped sends no map signal, so the first decision is made here.
  if (widget_.get_mapped()) mapped();
}

// The owner stops its own animation: it is being destroyed as well.
OnScreenWatch::~OnScreenWatch() {
  map_.disconnect();
  unmap_.disconnect();
  for (auto& c : viewWatch_) c.disconnect();
}

void OnScreenWatch::mapped() {
  for (auto* p = widget_.get_parent(); p; p = p->get_parent()) {
    // The nearest ancestor implementing GtkScrollable is taken as the view; with none, inView()
    // always answers true.
    if (GTK_IS_SCROLLABLE(p->gobj())) {
      view_ = p;
      break;
    }
  }
  if (view_) {
    auto* scrollable = GTK_SCROLLABLE(view_->gobj());
    for (GtkAdjustment* a :
         {gtk_scrollable_get_vadjustment(scrollable), gtk_scrollable_get_hadjustment(scrollable)}) {
      if (a)
        viewWatch_.push_back(
            Glib::wrap(a, true)->signal_value_changed().connect([this] { update(); }));
    }
    viewWatch_.push_back(
        view_->signal_size_allocate().connect([this](Gtk::Allocation&) { update(); }));
    viewWatch_.push_back(
        widget_.signal_size_allocate().connect([this](Gtk::Allocation&) { update(); }));
  }
  update();
}

void OnScreenWatch::unmapped() {
  // The view connections are made again at the next map, so dropping them here keeps them from
  // piling up.
  for (auto& c : viewWatch_) c.disconnect();
  viewWatch_.clear();
  view_ = nullptr;
  set(false);
}

void OnScreenWatch::update() {
  set(widget_.get_mapped() && inView());
}

bool OnScreenWatch::inView() const {
  if (!view_) return true;
  int x = 0, y = 0;
  // Relative to the scrolled view's visible area: the scroll offset is in its inner window.
  if (!widget_.translate_coordinates(*view_, 0, 0, x, y)) return true;
  const int w = widget_.get_allocated_width(), h = widget_.get_allocated_height();
  // A plain overlap test: a widget at y = -40 with height 30 ends at -10, above the view's top, so
  // it is off screen.
  return x + w > 0 && y + h > 0 && x < view_->get_allocated_width() &&
         y < view_->get_allocated_height();
}

void OnScreenWatch::set(bool onScreen) {
  if (onScreen == onScreen_) return;
  onScreen_ = onScreen;
  if (changed_) changed_(onScreen);
}

OnScreenTicker::OnScreenTicker(Gtk::Widget& widget, Tick tick)
    : widget_(widget), tick_(std::move(tick)), watch_(widget, [this](bool onScreen) {
        if (onScreen)
          start();
        else
          stop();
      }) {}

OnScreenTicker::~OnScreenTicker() {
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
  // Returning continue keeps the callback installed until stop() removes it.
  return G_SOURCE_CONTINUE;
}

OnScreenStepper::OnScreenStepper(Gtk::Widget& widget, Step step)
    : step_(std::move(step)), watch_(widget, [this](bool onScreen) {
        if (onScreen)
          this->step();
        else
          next_.cancel();
      }) {}

void OnScreenStepper::step() {
  auto& loop = engine::Loop::current();
  const int64_t nowMs =
      std::chrono::duration_cast<engine::Millis>(loop.monotonicNow().time_since_epoch()).count();
  const engine::Millis wait = step_(nowMs);
  // A step that asks for no wait would spin the loop: the next one comes a millisecond later at
  // the earliest.
  next_ = loop.schedule(std::max(wait, engine::Millis(1)), [this] { step(); });
}

}  // namespace vantrel
