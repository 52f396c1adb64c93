#pragma once
#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/features/profile/presentation/widgets/account_sheet.h"
#include "app/features/profile/presentation/widgets/auth_field.h"

namespace vantrel {

// Setting the account's first password, or changing it with the current one. The new password is
// checked, and must match its confirmation, before anything is sent.
class PasswordSheet : public AccountSheet {
 public:
  using Submit = std::function<engine::Task<void>(std::optional<std::string> currentPassword,
                                                  std::string newPassword)>;

  PasswordSheet(SheetTexts texts, bool hasPassword, Submit submit, std::function<void()> onDone);

  AuthField& currentField() { return current_; }
  AuthField& newField() { return new_; }
  AuthField& confirmField() { return confirm_; }
  bool currentShown() const { return current_.get_visible(); }

 protected:
  void submit() override;

 private:
  bool hasPassword_;
  Submit submit_;
  AuthField current_;
  AuthField new_;
  AuthField confirm_;
};

}  // namespace vantrel
