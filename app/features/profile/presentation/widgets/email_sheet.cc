/*
 * Builds the change-e-mail sheet on top of AccountSheet. It puts the current address in the header
 * and the notice, new address and password in the fields. submit checks the input before handing
 * the callback's task to run. Pressing Enter in either entry submits, unless the sheet is already
 * busy.
 */
#include "app/features/profile/presentation/widgets/email_sheet.h"

#include "app/core/utils/text.h"
#include "app/features/profile/presentation/settings_rules.h"

namespace vantrel {

EmailSheet::EmailSheet(SheetTexts texts, std::string currentEmail, bool passwordRequired,
                       Submit submit, std::function<void()> onDone)
    : AccountSheet(std::move(texts), std::move(onDone)),
      passwordRequired_(passwordRequired),
      submit_(std::move(submit)),
      email_("", AuthField::Options{.purpose = Gtk::INPUT_PURPOSE_EMAIL, .autoCorrect = false}),
      password_("", AuthField::Options{.obscure = true, .withToggle = true, .autoCorrect = false}) {
  const auto& t = this->texts();
  setTitle(std::string(t.authChangeEmail()));
  setSubmitLabel(std::string(t.authSendVerification()));
  current_.set_xalign(0.0);
  current_.get_style_context()->add_class("vt-body-medium");
  current_.set_text(currentEmail);
  // no_show_all stops a later show_all from revealing the label; it is visible only when there is
  // a current address.
  current_.set_no_show_all(true);
  current_.set_visible(!currentEmail.empty());
  header().pack_start(current_, false, false);
  info_.setMessage(std::string(t.authEmailSheetInfo()));
  email_.setLabel(std::string(t.authNewEmailField()));
  password_.setLabel(std::string(t.authCurrentPasswordField()));
  password_.setToggleNames(std::string(t.controlShowPassword()),
                           std::string(t.controlHidePassword()));
  fields().pack_start(info_, false, false);
  fields().pack_start(email_, false, false);
  fields().pack_start(password_, false, false);
  info_.show_all();
  email_.show();
  // The password field stays hidden for accounts without a password, even when the sheet is shown
  // with show_all.
  password_.set_no_show_all(true);
  password_.set_visible(passwordRequired_);
  if (passwordRequired_) password_.show_all();
  email_.entry().signal_activate().connect([this] {
    if (!busy()) this->submit();
  });
  password_.entry().signal_activate().connect([this] {
    if (!busy()) this->submit();
  });
}

void EmailSheet::submit() {
  // The address is trimmed before it is checked, while the password is used exactly as typed.
  const std::string newEmail = text::trim(email_.text());
  const std::string password = password_.text();
  const auto& t = texts();
  // An invalid address stops here, so nothing is sent.
  if (!settings_rules::isValidEmail(newEmail)) {
    showError(std::string(t.authInvalidEmail()));
    return;
  }
  // An empty password, when one is required, is reported with the wrong-password text and never
  // sent.
  if (passwordRequired_ && password.empty()) {
    showError(std::string(t.authWrongCurrentPassword()));
    return;
  }
  // For accounts without a password, current stays empty, so the callback receives no password at
  // all.
  std::optional<std::string> current;
  if (passwordRequired_) current = password;
  run(submit_(std::move(current), newEmail));
}

}  // namespace vantrel
