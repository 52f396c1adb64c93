#pragma once
#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/loop.h"

namespace vantrel {

// Tells whether a widget is on screen: mapped, and inside the visible part of the nearest scrolled
// view around it. A looping animation (a shimmer's sweep, a pulsing dot) runs only while its widget
// is on screen, so it costs nothing once its page is switched away, its card is hidden, its
// placeholder has been replaced or it lies below the fold, and picks up again as soon as it can be
// seen. GTK itself keeps calling a widget's tick callbacks for as long as the widget is realized,
// which a stack's hidden page and a replaced placeholder stay, and every such callback keeps the
// window's frame clock running.
class OnScreenWatch {
 public:
  // Called with true when the widget comes on screen and with false when it leaves it (never twice
  // in a row with the same value); with true at once when it is on screen already.
  using Changed = std::function<void(bool onScreen)>;

  // The widget must outlive the watch.
  OnScreenWatch(Gtk::Widget& widget, Changed changed);
  ~OnScreenWatch();
  OnScreenWatch(const OnScreenWatch&) = delete;
  OnScreenWatch& operator=(const OnScreenWatch&) = delete;

  bool onScreen() const { return onScreen_; }

 private:
  void mapped();
  void unmapped();
  // Re-decides after a scroll or a new layout.
  void update();
  bool inView() const;
  void set(bool onScreen);

  Gtk::Widget& widget_;
  Changed changed_;
  bool onScreen_ = false;
  Gtk::Widget* view_ = nullptr;  // the nearest scrollable around the widget, while mapped
  sigc::connection map_;
  sigc::connection unmap_;
  std::vector<sigc::connection> viewWatch_;
};

// A frame callback that runs only while its widget is on screen: for an animation that has to move
// at the display's rate (a band sweeping across a wide placeholder).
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
  void start();
  void stop();
  static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer data);

  Gtk::Widget& widget_;
  Tick tick_;
  guint id_ = 0;
  OnScreenWatch watch_;  // last: it may start the callback while it is made
};

// Steps a slow animation from the loop's timers while its widget is on screen, each step at the
// time the step itself asks for. A small thing that changes slowly (a dot fading in and out) looks
// just as smooth at a dozen steps a second, and each step then wakes the window for a repaint of
// that thing alone, instead of keeping its frame clock running at the display's rate.
class OnScreenStepper {
 public:
  // Given the loop's monotonic time in milliseconds, updates what is shown and answers how long to
  // wait until the next step.
  using Step = std::function<engine::Millis(int64_t nowMs)>;

  // The widget must outlive the stepper (make the stepper a member declared after it). A step runs
  // as soon as the widget comes on screen, then one after another while it stays there.
  OnScreenStepper(Gtk::Widget& widget, Step step);
  OnScreenStepper(const OnScreenStepper&) = delete;
  OnScreenStepper& operator=(const OnScreenStepper&) = delete;

  // The widget is on screen and the steps run.
  bool running() const { return watch_.onScreen(); }

 private:
  void step();

  Step step_;
  engine::Timer next_;
  OnScreenWatch watch_;  // last: it may run the first step while it is made
};

}  // namespace vantrel
