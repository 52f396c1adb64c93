#pragma once
#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/features/profile/presentation/pages/settings_sub_page.h"
#include "app/features/profile/presentation/profile_ports.h"

namespace vantrel {

// Name and e-mail of the profile card. The fields start from the profile as it is when the page
// opens; "Save" shows only while a field differs from it and sends the texts as typed.
class EditProfilePage : public SettingsSubPage {
 public:
  // Longer names are cut by the field; the card and the digests have no room for them anyway.
  static constexpr int kMaxNameLength = 100;

  EditProfilePage(const ProfilePorts& ports, std::function<void()> onBack);

  Gtk::Entry& nameField() { return name_; }
  Gtk::Entry& emailField() { return email_; }
  Gtk::Button& saveButton() { return save_; }
  bool saveShown() const { return save_.get_visible(); }
  std::string initialsText() const { return initials_.get_text(); }
  std::string errorText() const { return error_.get_visible() ? error_.get_text() : ""; }

 private:
  void onFieldChanged();
  void onSave();
  void relabel();

  const ProfilePorts& ports_;
  std::function<void()> close_;
  std::string storedName_, storedEmail_;
  bool changed_ = false;

  Gtk::Button save_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Overlay avatarLayer_;
  Gtk::Label initials_;
  Gtk::Image camera_;
  Gtk::Label nameLabel_, emailLabel_;
  Gtk::Box nameRow_{Gtk::ORIENTATION_HORIZONTAL, 8}, emailRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image nameIcon_, emailIcon_;
  Gtk::Entry name_, email_;
  Gtk::Label error_;
  Gtk::Label note_;
  engine::Subscription languageSub_;
};

}  // namespace vantrel
