/*
 * Builds the reset-password dialog as a vertical box: a title, an e-mail field filled with the
 * caller's address, and Cancel and Send aligned to the end. Enter in the field and Send both go
 * through submit, which closes the dialog through its handle before it reports the trimmed
 * address. open does not build the dialog itself; it hands the overlay a factory that builds it
 * with the handle the overlay supplies.
 */
#include "app/features/auth/presentation/widgets/reset_password_dialog.h"

#include "app/core/utils/text.h"

namespace vantrel {

ResetPasswordDialog::ResetPasswordDialog(const AppLocalizations& texts,
                                         const std::string& initialEmail, DialogHandle& handle,
                                         std::function<void(const std::string&)> send)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14), handle_(handle), onSend_(std::move(send)) {
  get_style_context()->add_class("vt-account-dialog");
  set_size_request(420, -1);
  title_.set_text(std::string(texts.accountForgotPassword()));
  title_.get_style_context()->add_class("vt-account-dialog-title");
  title_.set_xalign(0.0);
  email_.setHint(std::string(texts.accountEmailHint()));
  email_.entry().set_text(initialEmail);
  // Enter submits the same way Send does, so the keyboard path keeps the same close-then-send
  // order.
  email_.entry().signal_activate().connect([this] { submit(); });
  cancel_.set_label(std::string(texts.accountCancel()));
  cancel_.set_relief(Gtk::RELIEF_NONE);
  cancel_.get_style_context()->add_class("vt-account-dialog-cancel");
  send_.set_label(std::string(texts.accountSendResetLink()));
  send_.get_style_context()->add_class("vt-accent-button");
  send_.get_style_context()->add_class("vt-account-dialog-send");
  cancel_.signal_clicked().connect([this] { handle_.close(); });
  send_.signal_clicked().connect([this] { submit(); });
  actions_.set_halign(Gtk::ALIGN_END);
  actions_.pack_start(cancel_, false, false);
  actions_.pack_start(send_, false, false);
  pack_start(title_, false, false);
  pack_start(email_, false, false);
  pack_start(actions_, false, false);
  show_all_children();
  // Focus moves to the field each time the dialog is mapped, so typing starts in the e-mail field
  // without a click.
  signal_map().connect([this] { email_.entry().grab_focus(); });
}

void ResetPasswordDialog::submit() {
  // Read everything before closing: closing destroys this dialog.
  const std::string email = text::trim(email_.entry().get_text().raw());
  // The callback is copied to a local because onSend_ is a member and would no longer exist once
  // close has run.
  auto send = onSend_;
  handle_.close();
  // A blank or all-space address closes the dialog without calling send. Otherwise send gets the
  // address with surrounding spaces removed by text::trim.
  if (!email.empty() && send) send(email);
}

void ResetPasswordDialog::open(AppOverlay& overlay, const AppLocalizations& texts,
                               const std::string& initialEmail,
                               std::function<void(const std::string&)> send) {
  // The texts are captured by pointer, so they must outlive the dialog. The address and callback
  // are captured by value, so the factory does not depend on this call's arguments.
  const AppLocalizations* t = &texts;
  (void)overlay.showBlurredDialog([t, initialEmail, send = std::move(send)](
                                      DialogHandle& handle) -> std::unique_ptr<Gtk::Widget> {
    // The dialog keeps this handle by reference, and both Cancel and submit close through it.
    return std::make_unique<ResetPasswordDialog>(*t, initialEmail, handle, send);
  });
}

}  // namespace vantrel
