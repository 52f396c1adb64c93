#pragma once
#include <gtkmm.h>

#include <functional>
#include <string>

namespace vantrel {

// The frame of a page pushed over the profile panel: a back arrow, the title and room for an
// action on the right, above the page's own content.
class SettingsSubPage : public Gtk::Box {
 public:
  explicit SettingsSubPage(std::function<void()> onBack);

  void setTitle(const std::string& title) { title_.set_text(title); }
  void setBackLabel(const std::string& label);
  std::string titleText() const { return title_.get_text(); }
  Gtk::Button& backButton() { return back_; }

 protected:
  Gtk::Box& actions() { return actions_; }
  Gtk::Box& body() { return body_; }

 private:
  std::function<void()> onBack_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_;
  Gtk::Image backIcon_;
  Gtk::Label title_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
};

}  // namespace vantrel
