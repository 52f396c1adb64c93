#pragma once
#include <gtkmm.h>

#include <functional>
#include <vector>

namespace vantrel {

// A frame callback that runs only while its widget is on screen: mapped, and inside the visible
// part of the nearest scrolled view around it. A looping animation (a shimmer's sweep, a pulsing
// dot) then costs nothing once its page is switched away, its card is hidden, its placeholder has
// been replaced or it lies below the fold, and picks up again as soon as it can be seen. GTK itself
// keeps calling a widget's tick callbacks for as long as the widget is realized, which a stack's
// hidden page and a replaced placeholder stay, and every such callback keeps the window's frame
// clock running.
class OnScreenTicker {
 public:
  // Called once per frame with the frame clock's time in microseconds.
  using Tick = std::function<void(gint64 frameTimeUs)>;

  // The widget must outlive the ticker (make the ticker a member declared after it).
  OnScreenTicker(Gtk::Widget& widget, Tick tick);
  ~OnScreenTicker();
  OnScreenTicker(const OnScreenTicker&) = delete;
  OnScreenTicker& operator=(const OnScreenTicker&) = delete;

  // A frame callback is installed (the widget is on screen).
  bool running() const { return id_ != 0; }

 private:
  void mapped();
  void unmapped();
  // Starts or stops the callback after a scroll or a new layout.
  void update();
  bool inView() const;
  void start();
  void stop();
  static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer data);

  Gtk::Widget& widget_;
  Tick tick_;
  guint id_ = 0;
  Gtk::Widget* view_ = nullptr;  // the nearest scrollable around the widget, while mapped
  sigc::connection map_;
  sigc::connection unmap_;
  std::vector<sigc::connection> viewWatch_;
};

}  // namespace vantrel
