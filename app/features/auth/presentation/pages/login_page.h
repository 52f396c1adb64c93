/*
 * Declares the sign-in page. It exposes actions for tests and callers: sign-in, the reset dialog,
 * and starting or cancelling a browser sign-in. It also exposes accessors for every widget, and
 * keeps the busy and navigation state its .cc file works with.
 */
#pragma once
// Sign-in with e-mail and password, or with Google or Apple in the browser; the doors to
// registration, to the password reset and to exploring as a guest.

#include <gtkmm.h>

#include "app/features/auth/presentation/pages/account_flow.h"
#include "app/features/auth/presentation/widgets/account_widgets.h"
#include "engine/stream.h"

namespace vantrel {

class LoginPage : public account::AccountBackdrop {
 public:
  explicit LoginPage(AccountFlow& flow);
  ~LoginPage() override;

  // "Sign In": checks the fields and sends the request.
  void signIn();
  void openResetDialog();
  void startBrowserSignIn(bool apple);
  void cancelBrowserSignIn();

  bool navigated() const { return navigated_; }
  bool waitingForBrowser() const { return pending_ == Pending::browser; }

  account::BackArrow& backArrow() { return back_; }
  Gtk::Label& headline() { return headline_; }
  Gtk::Label& subtitle() { return subtitle_; }
  account::AccountField& emailField() { return email_; }
  account::AccountField& passwordField() { return password_; }
  account::LinkButton& forgotLink() { return forgot_; }
  account::MainButton& signInButton() { return signIn_; }
  Gtk::Button& googleButton() { return google_; }
  Gtk::Button& appleButton() { return apple_; }
  Gtk::Label& noAccountLabel() { return noAccount_; }
  account::LinkButton& signUpLink() { return signUp_; }
  Gtk::Button& exploreButton() { return explore_; }
  Gtk::Widget& browserWait() { return waitLayer_; }
  Gtk::Button& cancelWaitButton() { return cancelWait_; }

 private:
  // none means nothing was sent from this page. password means the e-mail form was sent. browser
  // means a Google or Apple sign-in is running, which is the only case that shows the wait layer.
  enum class Pending { none, password, browser };

  void applyTexts();
  void onAuth(const auth::AuthState& state);
  void refreshBusy();

  AccountFlow& flow_;
  account::AccountColumn column_;
  account::BackArrow back_;
  Gtk::Image logo_;
  Gtk::Label headline_;
  Gtk::Label subtitle_;
  account::AccountField email_{"mail-unread-symbolic", false};
  account::AccountField password_{"changes-prevent-symbolic", true};
  account::LinkButton forgot_;
  account::MainButton signIn_;
  Gtk::Box dividerRow_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Separator dividerLeft_, dividerRight_;
  Gtk::Label dividerLabel_;
  Gtk::Button google_, apple_;
  Gtk::Label googleLabel_, appleLabel_;
  Gtk::Box signUpRow_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label noAccount_;
  account::LinkButton signUp_;
  Gtk::Button explore_;
  // The "Waiting for the browser…" layer over the form.
  Gtk::EventBox waitLayer_;
  Gtk::Box waitCard_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Spinner waitSpinner_;
  Gtk::Label waitTitle_, waitDetail_;
  Gtk::Button cancelWait_;

  // Set once, when the page schedules leaveForMain. It also stops the late sign-in check on later
  // maps.
  bool navigated_ = false;
  Pending pending_ = Pending::none;
  // Tracks whether the request this page sent is still unanswered. onAuth and cancelBrowserSignIn
  // read and reset it.
  PendingRequest request_;
  // Mirrors whether the controller's last state was loading.
  bool loading_ = false;
  engine::Subscription authSub_, languageSub_;
  // Idle callbacks that capture this; the destructor disconnects both.
  sigc::connection leave_, lateSignIn_;
};

}  // namespace vantrel
