#pragma once
#include <gtkmm.h>

namespace vantrel {

// Wrapped text that takes whatever width its column gives. GTK would lay the whole text out on
// one line (and again word by word) only to learn widths the column ignores — also when a
// scrolled view asks its content's width for its height, as it does on every allocation — and
// once more on one line for a height without a width (one line's height); for an article's body
// or a card's summary that is most of the cost of showing it, so those answers come from the
// font's metrics and only the layout at the given width is made.
class ColumnText : public Gtk::Label {
 public:
  static constexpr int kMinimumWidth = 120;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
};

}  // namespace vantrel
