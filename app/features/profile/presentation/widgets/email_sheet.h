#pragma once
#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/core/common_widgets/desktop_linking_notice.h"
#include "app/features/profile/presentation/widgets/account_sheet.h"
#include "app/features/profile/presentation/widgets/auth_field.h"

namespace vantrel {

// Changing the account's e-mail address: the new address and, for an account with a password,
// the current password. The address is checked before anything is sent.
class EmailSheet : public AccountSheet {
 public:
  using Submit = std::function<engine::Task<void>(std::optional<std::string> currentPassword,
                                                  std::string newEmail)>;

  EmailSheet(SheetTexts texts, std::string currentEmail, bool passwordRequired, Submit submit,
             std::function<void()> onDone);

  AuthField& emailField() { return email_; }
  AuthField& passwordField() { return password_; }
  bool passwordShown() const { return password_.get_visible(); }
  std::string currentEmailText() const { return current_.get_visible() ? current_.get_text() : ""; }

 protected:
  void submit() override;

 private:
  bool passwordRequired_;
  Submit submit_;
  Gtk::Label current_;
  DesktopLinkingNotice info_{""};
  AuthField email_;
  AuthField password_;
};

}  // namespace vantrel
