#pragma once
// The "Forgot Password?" dialog of the sign-in and registration screens: one e-mail field,
// "Cancel" and "Send Reset Link".

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/core/common_widgets/app_overlay.h"
#include "app/features/auth/presentation/widgets/account_widgets.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {

class ResetPasswordDialog : public Gtk::Box {
 public:
  // send gets the field's text trimmed, only when it is not empty, after the dialog closed.
  ResetPasswordDialog(const AppLocalizations& texts, const std::string& initialEmail,
                      DialogHandle& handle, std::function<void(const std::string&)> send);

  account::AccountField& emailField() { return email_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& sendButton() { return send_; }
  Gtk::Label& title() { return title_; }

  // Opens the dialog over the window.
  static void open(AppOverlay& overlay, const AppLocalizations& texts,
                   const std::string& initialEmail, std::function<void(const std::string&)> send);

 private:
  void submit();

  DialogHandle& handle_;
  std::function<void(const std::string&)> onSend_;
  Gtk::Label title_;
  account::AccountField email_{"mail-unread-symbolic", false};
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button cancel_;
  Gtk::Button send_;
};

}  // namespace vantrel
