#pragma once
#include <gtkmm.h>

#include <optional>

#include "app/core/common_widgets/on_screen_ticker.h"

namespace vantrel {

// A grey rounded shape with a light band sweeping across it: what a loading list shows in place
// of its rows. Colours follow the theme (the stylesheet's shimmer colours).
class ShimmerBox : public Gtk::DrawingArea {
 public:
  static constexpr int kSweepMs = 1400;
  // How narrow a fixed-width outline may become when its row has less room than it asks for.
  static constexpr int kMinimumWidth = 24;

  // An absent width takes all the width it is given; a given width is the natural width.
  ShimmerBox(std::optional<int> width, int height, double radius);
  ~ShimmerBox() override;

  // The band sweeps (a frame callback runs) only while the placeholder is on screen.
  bool sweeping() const { return sweep_.running(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  double radius_;
  std::optional<int> width_;
  OnScreenTicker sweep_{*this, [this](gint64) { queue_draw(); }};
};

// The outline of a feed card: picture, chips, two title lines, two summary lines, three actions.
class FeedCardShimmer : public Gtk::Box {
 public:
  FeedCardShimmer();
};

// Three feed card outlines, not scrollable.
class FeedShimmerList : public Gtk::Box {
 public:
  FeedShimmerList();
};

// A saved item: a 100 × 100 thumbnail, text lines and an action row.
class SavedItemCardShimmer : public Gtk::Box {
 public:
  SavedItemCardShimmer();
};

// The segments page while loading: two headings, each over a row of two 292-high cards.
class SegmentsShimmer : public Gtk::Box {
 public:
  SegmentsShimmer();
};

}  // namespace vantrel
