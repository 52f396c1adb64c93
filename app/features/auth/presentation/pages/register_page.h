/*
 * Declares the sign-up page: an e-mail field, a password field, two agreement check boxes with
 * links, a sign-up button, and links to sign in, reset the password or explore as a guest, all
 * laid over the account backdrop. The page holds the flow by reference, so the AccountFlow must
 * outlive it. Every child widget, flag and subscription is a plain member, so all of them live and
 * die with the page.
 */
#pragma once
// Creating an account with e-mail and password, after agreeing to the terms and the privacy
// policy.

#include <gtkmm.h>

#include "app/features/auth/presentation/pages/account_flow.h"
#include "app/features/auth/presentation/widgets/account_widgets.h"
#include "engine/stream.h"

namespace vantrel {

// Derives from AccountBackdrop, whose cover picture is the base child, so the page's content has
// to go through setContent to be drawn above it.
class RegisterPage : public account::AccountBackdrop {
 public:
  static constexpr size_t kMinPasswordLength = 6;
  // MainButton::refresh uses an opacity like this only while the button is disabled;
  // SetupRequiredPage fades its own button to 0.4 instead.
  static constexpr double kDisabledOpacity = 0.45;

  explicit RegisterPage(AccountFlow& flow);
  ~RegisterPage() override;

  // "Sign Up": checks the fields and sends the request.
  void signUp();
  void openResetDialog();
  // The pages the agreement links open.
  std::string termsUrl() const;
  std::string privacyUrl() const;

  // These accessors hand out references to members, which stay valid only while the page exists.
  account::BackArrow& backArrow() { return back_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& subtitle() { return subtitle_; }
  // Never shown: an account is created without a name.
  Gtk::Entry& nameEntry() { return name_; }
  account::AccountField& emailField() { return email_; }
  account::AccountField& passwordField() { return password_; }
  account::LinkButton& forgotLink() { return forgot_; }
  Gtk::CheckButton& termsBox() { return termsBox_; }
  Gtk::CheckButton& privacyBox() { return privacyBox_; }
  account::LinkButton& termsLink() { return termsLink_; }
  account::LinkButton& privacyLink() { return privacyLink_; }
  Gtk::Label& termsLead() { return termsLead_; }
  account::MainButton& signUpButton() { return signUp_; }
  account::LinkButton& signInLink() { return signIn_; }
  Gtk::Button& exploreButton() { return explore_; }

 private:
  void applyTexts();
  void onAuth(const auth::AuthState& state);
  void refreshButton();
  void openLink(const std::string& url);

  AccountFlow& flow_;
  account::AccountColumn column_;
  account::BackArrow back_;
  Gtk::Label title_, subtitle_;
  Gtk::Entry name_;
  // The false flag gives an e-mail input purpose and no eye button.
  account::AccountField email_{"mail-unread-symbolic", false};
  // The true flag hides the typed text behind bullets and adds the eye button that toggles it.
  account::AccountField password_{"changes-prevent-symbolic", true};
  account::LinkButton forgot_;
  Gtk::Box termsRow_{Gtk::ORIENTATION_HORIZONTAL, 0}, privacyRow_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::CheckButton termsBox_, privacyBox_;
  Gtk::Label termsLead_, privacyLead_;
  account::LinkButton termsLink_, privacyLink_;
  account::MainButton signUp_;
  Gtk::Box signInRow_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label haveAccount_;
  account::LinkButton signIn_;
  Gtk::Button explore_;

  bool termsAccepted_ = false;
  bool privacyAccepted_ = false;
  bool loading_ = false;
  PendingRequest request_;
  bool leaving_ = false;
  engine::Subscription authSub_, languageSub_;
  sigc::connection leave_;
};

}  // namespace vantrel
