#pragma once
// The look the account screens share: a picture covering the window under a dark vertical
// gradient, white text in a centred column of readable width, and the tall main button with the
// accent gradient.

#include <gtkmm.h>

#include <string>

namespace vantrel::account {

// Where a covering picture is anchored when it is cut.
enum class PictureAnchor { centre, topCentre };

// A picture scaled to cover the whole area (cut, never stretched), with the dark gradient over it.
// The picture is decoded once and scaled while drawing, so it stays sharp at any window size.
class CoverPicture : public Gtk::DrawingArea {
 public:
  CoverPicture(const std::string& assetKey, PictureAnchor anchor);

  bool hasPicture() const { return static_cast<bool>(picture_); }
  // The part of the picture shown for an area of the given size (x, y, width, height in the
  // picture's pixels).
  Gdk::Rectangle visibleSource(int width, int height) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  PictureAnchor anchor_;
};

// The page frame of an account screen: the welcome picture behind, the content on top.
class AccountBackdrop : public Gtk::Overlay {
 public:
  AccountBackdrop();
  void setContent(Gtk::Widget& content);
  CoverPicture& picture() { return picture_; }

 private:
  CoverPicture picture_;
};

// A scrolling column of readable width, centred in wide windows.
class AccountColumn : public Gtk::ScrolledWindow {
 public:
  static constexpr int kWidth = 440;
  explicit AccountColumn(int width = kWidth);
  Gtk::Box& box() { return box_; }

 private:
  Gtk::Box outer_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
};

// The full-width main button, 56 high, with the accent gradient; while busy it shows a small
// progress ring instead of its label (and cannot be pressed).
class MainButton : public Gtk::Button {
 public:
  static constexpr int kHeight = 56;
  explicit MainButton(int height = kHeight);
  void setText(const std::string& text);
  std::string text() const { return label_.get_text(); }
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  // Drawn faint (at the given opacity) while it cannot be pressed.
  void setEnabled(bool enabled, double disabledOpacity = 0.45);

 private:
  void refresh();
  Gtk::Stack stack_;
  Gtk::Label label_;
  Gtk::Spinner spinner_;
  bool busy_ = false;
  bool enabled_ = true;
  double disabledOpacity_ = 0.45;
};

// A text input with a leading icon. A password field hides its characters ("•") until its eye
// button shows them.
class AccountField : public Gtk::Box {
 public:
  AccountField(const std::string& iconName, bool password);
  Gtk::Entry& entry() { return entry_; }
  void setHint(const std::string& hint);
  // Tooltips and accessible names of the eye button.
  void setEyeTexts(const std::string& show, const std::string& hide);
  Gtk::Button& eye() { return eye_; }
  bool passwordShown() const { return shown_; }
  void togglePasswordShown();

 private:
  void refreshEye();
  Gtk::Image icon_;
  Gtk::Entry entry_;
  Gtk::Button eye_;
  Gtk::Image eyeIcon_;
  bool password_;
  bool shown_ = false;
  std::string showText_, hideText_;
};

// A text button that looks like a link.
class LinkButton : public Gtk::Button {
 public:
  LinkButton();
  void setText(const std::string& text) { label_.set_text(text); }
  std::string text() const { return label_.get_text(); }

 private:
  Gtk::Label label_;
};

// A round-cornered choice (region, category): filled with the accent gradient when selected.
class ChoiceChip : public Gtk::Button {
 public:
  explicit ChoiceChip(std::string key);
  const std::string& key() const { return key_; }
  void setText(const std::string& text) { label_.set_text(text); }
  std::string text() const { return label_.get_text(); }
  void setSelected(bool selected);
  bool selected() const { return selected_; }

 private:
  std::string key_;
  Gtk::Label label_;
  bool selected_ = false;
};

// A language row: the language's name with a check mark on the selected one.
class LanguageRow : public Gtk::Button {
 public:
  explicit LanguageRow(std::string code);
  const std::string& code() const { return code_; }
  void setText(const std::string& text) { label_.set_text(text); }
  std::string text() const { return label_.get_text(); }
  void setSelected(bool selected);
  bool selected() const { return selected_; }

 private:
  std::string code_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image check_;
  Gtk::Label label_;
  bool selected_ = false;
};

// A round back arrow (icon-only: tooltip and accessible name given by the page).
class BackArrow : public Gtk::Button {
 public:
  BackArrow();
  void setName(const std::string& name);
};

// A label in the account screens' white text; `cssClass` picks the size.
Gtk::Label* makeLabel(const std::string& cssClass, bool wrap = true);

}  // namespace vantrel::account
