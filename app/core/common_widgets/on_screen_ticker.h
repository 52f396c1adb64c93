#pragma once
#include <gtkmm.h>

#include <functional>

namespace vantrel {

// A frame callback that runs only while its widget is mapped: a looping animation (a shimmer's
// sweep, a pulsing dot) costs nothing once its page is switched away, its card is hidden or its
// placeholder has been replaced, and picks up again when it is shown. GTK itself keeps calling a
// widget's tick callbacks for as long as the widget is realized, which a stack's hidden page and a
// replaced placeholder stay, and every such callback keeps the window's frame clock running.
class OnScreenTicker {
 public:
  // Called once per frame with the frame clock's time in microseconds.
  using Tick = std::function<void(gint64 frameTimeUs)>;

  // The widget must outlive the ticker (make the ticker a member declared after it).
  OnScreenTicker(Gtk::Widget& widget, Tick tick);
  ~OnScreenTicker();
  OnScreenTicker(const OnScreenTicker&) = delete;
  OnScreenTicker& operator=(const OnScreenTicker&) = delete;

  // A frame callback is installed (the widget is mapped).
  bool running() const { return id_ != 0; }

 private:
  void start();
  void stop();
  static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer data);

  Gtk::Widget& widget_;
  Tick tick_;
  guint id_ = 0;
  sigc::connection map_;
  sigc::connection unmap_;
};

}  // namespace vantrel
