#pragma once
#include <gtkmm.h>

#include <string>

// Helpers for widgets that draw their own text and icons rather than holding label and image
// widgets.
namespace vantrel {

// Whether the widget's font differs from `lastFont` (which then becomes the new one): a widget that
// lays its text out itself makes it again only then, as hover, focus and colour restyle it too.
// The font is asked for the state the widget is in: asking for another one restyles the widget
// twice, and each restyle would call this again.
bool takeFontChange(Gtk::Widget& widget, std::string& lastFont);

// Widths that depend on nothing but the font a widget lays its text out in (with the language,
// the screen's resolution and its font options): measured once per such font and shared by every
// widget drawn in it. A feed's hundred chips and three hundred buttons use a handful of fonts.
struct FontWidths {
  int ellipsis = 0;     // "…", in pixels
  int averageChar = 0;  // the font's approximate character width, in Pango units
};
// The reference stays valid for the life of the process.
const FontWidths& fontWidths(Gtk::Widget& widget);

// A themed symbolic icon of `size` logical pixels, tinted with the foreground colours of `widget`'s
// style in its current state, as a surface for the widget's scale factor (so it is sharp on a
// HiDPI screen). Null when the theme has no such icon.
Cairo::RefPtr<Cairo::Surface> symbolicIconSurface(Gtk::Widget& widget, const std::string& name,
                                                  int size);

// The last surface made for one widget's icon, made again only when the icon, its size, the scale
// factor or the widget's foreground colour changes: widgets that draw their icon at every paint
// keep one of these.
class SymbolicIconCache {
 public:
  Cairo::RefPtr<Cairo::Surface> get(Gtk::Widget& widget, const std::string& name, int size);

 private:
  std::string key_;
  Cairo::RefPtr<Cairo::Surface> surface_;
};

}  // namespace vantrel
