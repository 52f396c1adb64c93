/*
 * Lays out the avatar initials, the name and e-mail fields and a Save action for editing the
 * profile card. The stored name and e-mail are read once, in the constructor. Every keystroke
 * compares the fields with those stored values to show or hide Save. Save, from the button or
 * Enter, rejects a blank name with an inline error; otherwise it sends UpdateProfile and calls the
 * back callback to leave the page. The labels follow language changes through relabel.
 */
#include "app/features/profile/presentation/pages/edit_profile_page.h"

#include "app/core/utils/text.h"
#include "app/features/profile/presentation/settings_rules.h"

namespace vantrel {

namespace {

// Puts a fixed-size icon before an entry that takes the remaining width of the row.
void fieldRow(Gtk::Box& row, Gtk::Image& icon, const char* iconName, Gtk::Entry& entry) {
  icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon.get_style_context()->add_class("vt-settings-row-icon");
  entry.set_hexpand(true);
  entry.get_style_context()->add_class("vt-auth-field");
  row.get_style_context()->add_class("vt-auth-field-box");
  row.pack_start(icon, false, false);
  row.pack_start(entry, true, true);
}

Gtk::Label& caption(Gtk::Label& label) {
  label.set_xalign(0.0);
  label.get_style_context()->add_class("vt-field-caption");
  return label;
}

}  // namespace

EditProfilePage::EditProfilePage(const ProfilePorts& ports, std::function<void()> onBack)
    : SettingsSubPage(onBack), ports_(ports), close_(onBack) {
  const auto profile = ports_.profile();
  storedName_ = profile.userName;
  storedEmail_ = profile.userEmail;

  save_.get_style_context()->add_class("vt-text-action");
  save_.set_relief(Gtk::RELIEF_NONE);
  save_.signal_clicked().connect([this] { onSave(); });
  // Kept out of show_all_children so that only onFieldChanged decides when Save is visible.
  save_.set_no_show_all(true);
  actions().pack_start(save_, false, false);

  initials_.get_style_context()->add_class("vt-initials");
  initials_.set_size_request(120, 120);
  initials_.set_halign(Gtk::ALIGN_CENTER);
  camera_.set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  camera_.get_style_context()->add_class("vt-camera-badge");
  camera_.set_halign(Gtk::ALIGN_END);
  camera_.set_valign(Gtk::ALIGN_END);
  avatarLayer_.add(initials_);
  avatarLayer_.add_overlay(camera_);
  avatarLayer_.set_halign(Gtk::ALIGN_CENTER);
  avatarLayer_.set_margin_top(8);
  avatarLayer_.set_margin_bottom(12);

  name_.set_max_length(kMaxNameLength);
  name_.set_text(storedName_);
  email_.set_text(storedEmail_);
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  fieldRow(nameRow_, nameIcon_, "avatar-default-symbolic", name_);
  fieldRow(emailRow_, emailIcon_, "mail-unread-symbolic", email_);
  name_.signal_changed().connect([this] { onFieldChanged(); });
  email_.signal_changed().connect([this] { onFieldChanged(); });
  // Enter saves only while a field differs from the stored values; otherwise it does nothing.
  name_.signal_activate().connect([this] {
    if (changed_) onSave();
  });
  email_.signal_activate().connect([this] {
    if (changed_) onSave();
  });

  error_.set_xalign(0.0);
  error_.get_style_context()->add_class("vt-error");
  // Stays hidden through show_all_children until onSave shows it for a blank name.
  error_.set_no_show_all(true);
  note_.set_xalign(0.0);
  note_.set_line_wrap(true);
  note_.get_style_context()->add_class("vt-body-medium");

  column_.set_margin_start(8);
  column_.set_margin_end(8);
  column_.pack_start(avatarLayer_, false, false);
  column_.pack_start(caption(nameLabel_), false, false);
  column_.pack_start(nameRow_, false, false);
  column_.pack_start(error_, false, false);
  column_.pack_start(caption(emailLabel_), false, false);
  column_.pack_start(emailRow_, false, false);
  column_.pack_start(note_, false, false);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(column_);
  body().pack_start(scroller_, true, true);
  show_all_children();

  relabel();
  // At this point the fields equal the stored values, so this call only sets the initials and
  // leaves Save hidden.
  onFieldChanged();
  if (ports_.listenLanguage) languageSub_ = ports_.listenLanguage([this] { relabel(); });
}

void EditProfilePage::relabel() {
  const auto& t = ports_.texts();
  setTitle(std::string(t.editProfileTitle()));
  setBackLabel(std::string(t.controlBack()));
  save_.set_label(std::string(t.editProfileSave()));
  nameLabel_.set_text(std::string(t.editProfileNameField()));
  emailLabel_.set_text(std::string(t.editProfileEmailField()));
  if (auto a = name_.get_accessible()) a->set_name(std::string(t.editProfileNameField()));
  if (auto a = email_.get_accessible()) a->set_name(std::string(t.editProfileEmailField()));
  note_.set_text(std::string(t.editProfileNote()));
  // A visible error is translated again; a hidden one keeps its old text until onSave sets it
  // anew.
  if (error_.get_visible()) error_.set_text(std::string(t.editProfileNameRequired()));
}

void EditProfilePage::onFieldChanged() {
  initials_.set_text(settings_rules::initialsOf(name_.get_text().raw()));
  // The error goes away as soon as the name has a non-blank character, without waiting for another
  // Save.
  if (error_.get_visible() && !text::isBlank(name_.get_text().raw())) error_.hide();
  const bool changed =
      name_.get_text().raw() != storedName_ || email_.get_text().raw() != storedEmail_;
  // Skips the widget call when neither the flag nor the button would change. Example: with "Ann"
  // stored, typing "Anne" shows Save, and deleting the "e" hides it again.
  if (changed == changed_ && save_.get_visible() == changed) return;
  changed_ = changed;
  save_.set_visible(changed);
}

void EditProfilePage::onSave() {
  // Enter is guarded by its handler, but a click on a button that is still shown can arrive late,
  // so the flag is checked again here.
  if (!changed_) return;
  const std::string name = name_.get_text().raw();
  // A name of blanks would leave the card empty and overwrite the stored name: nothing is sent.
  if (text::isBlank(name)) {
    error_.set_text(std::string(ports_.texts().editProfileNameRequired()));
    error_.show();
    name_.grab_focus();
    return;
  }
  // The e-mail goes out exactly as typed; this page does not check it.
  ports_.sendProfile(UpdateProfile{name, email_.get_text().raw()});
  // Leaving drops the page, so its stored values are never updated; a newly opened page reads the
  // profile again.
  if (close_) close_();
}

}  // namespace vantrel
