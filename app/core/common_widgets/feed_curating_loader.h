#pragma once
#include <gtkmm.h>

#include <array>
#include <string>

#include "app/core/common_widgets/on_screen_ticker.h"

namespace vantrel {

// Three pulsing accent dots above a line of text: the feed's loading view.
class FeedCuratingLoader : public Gtk::Box {
 public:
  static constexpr int kCycleMs = 1400;
  static constexpr int kDotSize = 12;

  explicit FeedCuratingLoader(const std::string& text);
  void setText(const std::string& text) { label_.set_text(text); }
  std::string text() const { return label_.get_text(); }

  struct Dot {
    double opacity;
    double scale;
  };
  // The look of dot i (0, 1, 2) at cycle position v in [0, 1).
  static Dot dotAt(int index, double v);

  // The dots move (a frame callback runs) only while the loader is on screen.
  bool animating() const { return ticker_.running(); }

 private:
  Gtk::DrawingArea dots_;
  Gtk::Label label_;
  OnScreenTicker ticker_{dots_, [this](gint64) { dots_.queue_draw(); }};
};

}  // namespace vantrel
