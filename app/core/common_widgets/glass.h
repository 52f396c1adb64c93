#pragma once
#include <gtkmm.h>

#include <optional>
#include <string>
#include <utility>

#include "app/core/common_widgets/self_drawn.h"

namespace vantrel {

// A translucent card. GTK 3 cannot blur what lies behind a widget, so the glass look comes from
// a translucent fill, a thin border and a soft shadow; the rest of the design is kept.
class GlassCard : public Gtk::EventBox {
 public:
  struct Options {
    int margin = 0;
    int padding = 16;
    int radius = 18;
    std::optional<std::string> borderColor;  // a CSS colour; thicker border when given
    bool extraShadow = false;
    double opacity = 1.0;
  };
  explicit GlassCard(Gtk::Widget& child, Options options);
  explicit GlassCard(Gtk::Widget& child) : GlassCard(child, Options{}) {}
  ~GlassCard() override;

 private:
  Glib::RefPtr<Gtk::CssProvider> css_;
};

// A small rounded button with an icon and an optional one-line label. It draws both itself rather
// than holding an image and a label widget: lists show three of these on every card, and each
// child widget costs its own styling, realizing and mapping.
class GlassActionButton : public Gtk::Button {
 public:
  struct Look {
    bool selected = false;
    bool primary = false;
    bool compact = false;
  };
  GlassActionButton(const std::string& iconName, std::optional<std::string> label, Look look);
  ~GlassActionButton() override;

  void setSelected(bool selected);
  void setLabel(const std::string& text);
  void setIcon(const std::string& iconName);
  const std::string& labelText() const { return text_; }
  const std::string& iconName() const { return iconName_; }
  // 1 when the label fits, down to 0.7 while it is shrunk to fit.
  double labelScale() const { return labelScale_; }
  // False while the icon makes way for a label that would not fit beside it.
  bool iconShown() const { return iconShown_; }
  // What the icon and its gap take beside the label, and the label's width at full size.
  int iconRoom() const;
  int labelNaturalWidth() const;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) override;
  // The accessible object is made when something first asks for it (an assistive tool, a test),
  // and is named then: a feed's three hundred buttons need not each make one up front.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  // The padding and border around the content, across and down.
  std::pair<int, int> chrome() const;
  int iconSize() const { return look_.compact ? 14 : 18; }
  int spacing() const { return look_.compact ? 4 : 6; }
  // The label laid out at full size in the button's font (made again when the text or font
  // changes).
  Glib::RefPtr<Pango::Layout> layout() const;
  // Content widths: the least the button shows (the icon and an ellipsis), and all of it.
  std::pair<int, int> contentWidths() const;
  int contentHeight() const;
  // room: the width inside the padding and border.
  void fitLabel(int room);

  std::string iconName_;
  std::string text_;
  Look look_;
  double labelScale_ = 1.0;
  bool iconShown_ = true;
  mutable Glib::RefPtr<Pango::Layout> layout_;
  mutable const FontWidths* fontWidths_ = nullptr;  // of the button's font, shared
  bool labelled_ = false;                           // setLabel has named the button
  bool accessibleNamed_ = false;  // its accessible object exists and carries that name
  struct Drawn {
    Glib::RefPtr<Pango::Layout> layout;
    int width = 0;
    double scale = 1.0;
  } drawn_;
  std::string font_;
  SymbolicIconCache icon_;
};

}  // namespace vantrel
