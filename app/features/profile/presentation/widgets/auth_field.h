#pragma once
#include <gtkmm.h>

#include <functional>
#include <string>

namespace vantrel {

// The text field of the account sheets: a filled field with its label above the text, an accent
// outline while focused, and, for a secret, the characters hidden as "•" with an eye toggle.
class AuthField : public Gtk::Box {
 public:
  struct Options {
    bool obscure = false;
    bool withToggle = false;
    Gtk::InputPurpose purpose = Gtk::INPUT_PURPOSE_FREE_FORM;
    bool autoCorrect = true;
  };
  AuthField(const std::string& label, Options options);

  void setLabel(const std::string& label);
  // Names of the eye toggle for screen readers and tooltips.
  void setToggleNames(const std::string& show, const std::string& hide);

  std::string text() const { return entry_.get_text(); }
  void setText(const std::string& text) { entry_.set_text(text); }
  Gtk::Entry& entry() { return entry_; }
  Gtk::Button& toggle() { return toggle_; }
  bool hidden() const { return !entry_.get_visibility(); }
  std::string labelText() const { return label_.get_text(); }
  // "view-reveal-symbolic" while hidden, "view-conceal-symbolic" while shown.
  std::string toggleIcon() const { return toggleIcon_; }

 private:
  void applyHidden(bool hidden);

  Gtk::Label label_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Entry entry_;
  Gtk::Button toggle_;
  Gtk::Image toggleImage_;
  std::string toggleIcon_;
  std::string showName_ = "Show password", hideName_ = "Hide password";
};

}  // namespace vantrel
