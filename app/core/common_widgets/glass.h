#pragma once
#include <gtkmm.h>

#include <optional>
#include <string>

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

// A small rounded button with an icon and an optional one-line label.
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
  std::string labelText() const { return label_.get_text(); }
  // 1 when the label fits, down to 0.7 while it is shrunk to fit.
  double labelScale() const { return labelScale_; }
  // False while the icon makes way for a label that would not fit beside it.
  bool iconShown() const { return iconShown_; }

 private:
  // room: the width inside the padding and border; iconRoom: what the icon and its gap take.
  void fitLabel(int room, int iconRoom);

  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Image icon_;
  Gtk::Label label_;
  Look look_;
  double labelScale_ = 1.0;
  bool iconShown_ = true;
  int iconWidth_ = 0;
  sigc::connection fitPending_;
};

}  // namespace vantrel
