#pragma once
#include <gtkmm.h>

#include <memory>
#include <string>

#include "engine/task.h"

namespace vantrel {

// A tip shown until the listener closes it once. Nothing shows until the stored flag has been read,
// and nothing when the tip was closed before (in this run or an earlier one).
class FirstRunHint : public Gtk::Revealer {
 public:
  FirstRunHint(std::string hintKey, const std::string& text, const std::string& closeLabel);
  ~FirstRunHint() override;

  bool showing() const { return get_reveal_child(); }
  Gtk::Button& closeButton() { return close_; }
  // After a change of the interface language.
  void setTexts(const std::string& text, const std::string& closeLabel);
  std::string text() const { return text_.get_text(); }

 private:
  std::string key_;
  Gtk::Box card_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Image sparkle_;
  Gtk::Label text_;
  Gtk::Button close_;
  // Last: reading the flag stops with the tip.
  engine::TaskScope tasks_;
};

// The centred prompt shown to signed-out listeners where a feature needs an account.
class LoginRequiredView : public Gtk::Box {
 public:
  LoginRequiredView(const std::string& message, const std::string& buttonLabel,
                    std::function<void()> onLogin);
  Gtk::Button& loginButton() { return button_; }
  void setTexts(const std::string& message, const std::string& buttonLabel) {
    message_.set_text(message);
    button_.set_label(buttonLabel);
  }
  std::string messageText() const { return message_.get_text(); }

 private:
  Gtk::Box badge_;
  Gtk::Image icon_;
  Gtk::Label message_;
  Gtk::Button button_;
};

}  // namespace vantrel
