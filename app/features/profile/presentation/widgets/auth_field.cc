/*
 * A caption above an entry, with an eye toggle for secrets. Whether the text is hidden lives in
 * the entry's own visibility; applyHidden keeps the eye's icon, tooltip and accessible name in
 * step with it, and setToggleNames reapplies them for the current state.
 */
#include "app/features/profile/presentation/widgets/auth_field.h"

namespace vantrel {

AuthField::AuthField(const std::string& label, Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
  get_style_context()->add_class("vt-auth-field-box");
  label_.set_xalign(0.0);
  label_.get_style_context()->add_class("vt-field-caption");
  entry_.get_style_context()->add_class("vt-auth-field");
  entry_.set_hexpand(true);
  // obscure forces the password purpose, whatever purpose was asked for.
  entry_.set_input_purpose(options.obscure ? Gtk::INPUT_PURPOSE_PASSWORD : options.purpose);
  if (!options.autoCorrect) {
    entry_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  }
  entry_.set_invisible_char(U'•');
  row_.pack_start(entry_, true, true);
  // Without both flags the toggle is never packed into the row.
  if (options.obscure && options.withToggle) {
    toggle_.add(toggleImage_);
    toggle_.set_relief(Gtk::RELIEF_NONE);
    toggle_.get_style_context()->add_class("vt-icon-round");
    toggle_.set_valign(Gtk::ALIGN_CENTER);
    toggle_.signal_clicked().connect([this] { applyHidden(!hidden()); });
    row_.pack_start(toggle_, false, false);
  }
  pack_start(label_, false, false);
  pack_start(row_, false, false);
  setLabel(label);
  // The text starts hidden only when both obscure and withToggle are set.
  applyHidden(options.obscure && options.withToggle);
  show_all_children();
}

void AuthField::setLabel(const std::string& label) {
  label_.set_text(label);
  if (auto a = entry_.get_accessible()) a->set_name(label);
}

void AuthField::setToggleNames(const std::string& show, const std::string& hide) {
  showName_ = show;
  hideName_ = hide;
  applyHidden(hidden());
}

void AuthField::applyHidden(bool hidden) {
  entry_.set_visibility(!hidden);
  toggleIcon_ = hidden ? "view-reveal-symbolic" : "view-conceal-symbolic";
  toggleImage_.set_from_icon_name(toggleIcon_, Gtk::ICON_SIZE_BUTTON);
  // The name tells what a tap will do: while hidden it reads as the show name.
  const std::string& name = hidden ? showName_ : hideName_;
  toggle_.set_tooltip_text(name);
  if (auto a = toggle_.get_accessible()) a->set_name(name);
}

}  // namespace vantrel
