#pragma once
#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/core/common_widgets/self_drawn.h"

namespace vantrel {

// The dark chip over a card's picture: a link icon, the source's name (cut with an ellipsis past
// kMaxSourceChars average characters, or when the chip is given less room) and, after a dot, how
// long ago the item came. One widget that draws all three: a feed shows a hundred of them.
class SourceChip : public Gtk::Widget {
 public:
  static constexpr int kMaxSourceChars = 28;
  static constexpr int kIconSize = 12;
  static constexpr int kSpacing = 6;

  SourceChip();

  // age: empty when unknown (then no dot either).
  void set(const std::string& source, const std::string& age);
  const std::string& source() const { return source_; }
  const std::string& age() const { return age_; }
  // How wide the name is drawn at the last allocation (before its ellipsis, if cut), for tests.
  int drawnSourceWidth() const { return drawnSourceWidth_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  // Made, with its role and name, when first asked for (as the action buttons' are).
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  struct Layouts {
    Glib::RefPtr<Pango::Layout> source, age;
    int sourceWidth = 0, ageWidth = 0, height = 0, maxSourceWidth = 0, ellipsisWidth = 0;
  };
  const Layouts& layouts() const;
  Gtk::Border chrome() const;
  // Width of what follows the name: the gap, the dot and the age.
  int ageRoom() const;
  std::string accessibleName() const;

  std::string source_, age_;
  int drawnSourceWidth_ = 0;
  mutable std::optional<Layouts> layouts_;
  mutable std::optional<Gtk::Border> chrome_;  // until the style changes
  bool accessibleMade_ = false;
  std::string font_;
  SymbolicIconCache icon_;
};

}  // namespace vantrel
