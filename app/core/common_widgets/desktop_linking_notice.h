#pragma once
#include <gtkmm.h>

#include <string>

namespace vantrel {

// A tinted, rounded box with an information icon and a wrapped message.
class DesktopLinkingNotice : public Gtk::Box {
 public:
  explicit DesktopLinkingNotice(const std::string& message);
  void setMessage(const std::string& message) { message_.set_text(message); }
  std::string message() const { return message_.get_text(); }

 private:
  Gtk::Image icon_;
  Gtk::Label message_;
};

}  // namespace vantrel
