/*
 * Builds a sheet of three masked password fields labelled from the sheet texts and shows the
 * current-password field only when the account already has a password. Pressing Enter in any field
 * submits unless the sheet is busy. submit() checks the current password, then the new password's
 * rules, then the confirmation, and only then passes the optional current password and the new one
 * to the Submit callback through run().
 */
#include "app/features/profile/presentation/widgets/password_sheet.h"

#include "app/features/profile/presentation/settings_rules.h"

namespace vantrel {

namespace {
// All three fields share these options: masked text with a show/hide toggle and no autocorrection.
constexpr AuthField::Options kSecret{.obscure = true, .withToggle = true, .autoCorrect = false};
}

PasswordSheet::PasswordSheet(SheetTexts texts, bool hasPassword, Submit submit,
                             std::function<void()> onDone)
    : AccountSheet(std::move(texts), std::move(onDone)),
      hasPassword_(hasPassword),
      submit_(std::move(submit)),
      current_("", kSecret),
      new_("", kSecret),
      confirm_("", kSecret) {
  const auto& t = this->texts();
  setTitle(std::string(hasPassword_ ? t.authChangePassword() : t.authSetPassword()));
  setSubmitLabel(std::string(hasPassword_ ? t.authUpdateButton() : t.authSaveButton()));
  current_.setLabel(std::string(t.authCurrentPasswordField()));
  new_.setLabel(std::string(t.authNewPasswordField()));
  confirm_.setLabel(std::string(t.authConfirmPasswordField()));
  for (auto* field : {&current_, &new_, &confirm_}) {
    field->setToggleNames(std::string(t.controlShowPassword()),
                          std::string(t.controlHidePassword()));
    fields().pack_start(*field, false, false);
    field->entry().signal_activate().connect([this] {
      if (!busy()) this->submit();
    });
  }
  new_.show();
  confirm_.show();
  // set_no_show_all keeps a parent's show_all from revealing this field, so only
  // set_visible(hasPassword_) decides whether it appears.
  current_.set_no_show_all(true);
  current_.set_visible(hasPassword_);
}

void PasswordSheet::submit() {
  // The fields as typed: blanks are part of a password.
  const std::string current = current_.text();
  const std::string next = new_.text();
  const std::string confirmation = confirm_.text();
  const auto& t = texts();
  // The rule check runs here but is reported only after the current-password check. With a
  // password set, an empty current field and a new password of "a", the listener sees the
  // wrong-current-password error first.
  const auto problem = settings_rules::validatePassword(t, next);
  if (hasPassword_ && current.empty()) {
    showError(std::string(t.authWrongCurrentPassword()));
    return;
  }
  if (problem) {
    showError(*problem);
    return;
  }
  if (next != confirmation) {
    showError(std::string(t.authPasswordMismatch()));
    return;
  }
  // Without an existing password the callback gets nullopt, even if the hidden field holds text.
  std::optional<std::string> currentPassword;
  if (hasPassword_) currentPassword = current;
  run(submit_(std::move(currentPassword), next));
}

}  // namespace vantrel
