#pragma once
#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/core/common_widgets/glass.h"

namespace vantrel {

// The listener's card at the top of the profile panel: the round logo with an accent ring, the
// name over the e-mail, and a pencil. The name, the e-mail and the pencil all open the editor.
class ProfileInfoCard : public Gtk::Box {
 public:
  static constexpr int kAvatarSize = 60;

  ProfileInfoCard(std::function<void()> onEdit);

  void setProfile(const std::string& name, const std::string& email);
  void setEditLabel(const std::string& label);

  std::string nameText() const { return name_.get_text(); }
  std::string emailText() const { return email_.get_text(); }
  Gtk::Button& editButton() { return pencil_; }
  Gtk::Button& textButton() { return textButton_; }

 private:
  bool drawAvatar(const Cairo::RefPtr<Cairo::Context>& cr);

  std::function<void()> onEdit_;
  Glib::RefPtr<Gdk::Pixbuf> logo_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 14};
  Gtk::DrawingArea avatar_;
  Gtk::Button textButton_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label name_;
  Gtk::Label email_;
  Gtk::Button pencil_;
  Gtk::Image pencilIcon_;
  GlassCard card_{row_, GlassCard::Options{.padding = 16, .radius = 20}};
};

}  // namespace vantrel
