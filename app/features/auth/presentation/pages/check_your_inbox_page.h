#pragma once
// After a sign-up that waits for the e-mail to be confirmed: where the mail went, a way to open
// the mail program, to send the mail again and to go back to signing in.

#include <gtkmm.h>

#include <string>

#include "app/features/auth/presentation/pages/account_flow.h"
#include "app/features/auth/presentation/widgets/account_widgets.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

class CheckYourInboxPage : public account::AccountBackdrop {
 public:
  CheckYourInboxPage(AccountFlow& flow, std::string email);
  ~CheckYourInboxPage() override;

  const std::string& email() const { return email_; }
  bool sending() const { return sending_; }

  void openMailApp();
  void resend();

  Gtk::Label& title() { return title_; }
  Gtk::Label& body() { return body_; }
  Gtk::Label& addressLabel() { return address_; }
  Gtk::Button& openMailButton() { return openMail_; }
  account::MainButton& resendButton() { return resend_; }
  Gtk::Button& backButton() { return back_; }

 private:
  void applyTexts();
  engine::Task<void> sendAgain();

  AccountFlow& flow_;
  std::string email_;
  account::AccountColumn column_;
  Gtk::Box iconCircle_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Image icon_;
  Gtk::Label title_, body_, address_;
  Gtk::Button openMail_;
  account::MainButton resend_;
  Gtk::Button back_;
  bool sending_ = false;
  engine::Subscription languageSub_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
