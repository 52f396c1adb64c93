#pragma once
// What the sign-in, registration, guest set-up, onboarding and set-up screens read and send, and
// the one place that builds them and moves between them. The screens see the controllers only
// through AccountPorts, so tests stand plain values and recorders in for them.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/l10n/locale.h"
#include "app/core/navigation/navigator.h"
#include "app/features/auth/presentation/bloc/auth_event.h"
#include "app/features/auth/presentation/bloc/auth_state.h"
#include "app/features/profile/presentation/bloc/onboarding_choices.h"
#include "app/features/profile/presentation/bloc/profile_bloc.h"
#include "app/l10n/app_localizations.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

struct AccountPorts {
  template <class T>
  using Listen = std::function<engine::Subscription(std::function<void(const T&)>)>;

  // The authentication controller.
  std::function<auth::AuthState()> authState;
  Listen<auth::AuthState> listenAuth;
  std::function<void(auth::AuthEvent)> sendAuth;
  // The profile controller.
  std::function<ProfileState()> profileState;
  Listen<ProfileState> listenProfile;
  std::function<void(ProfileEvent)> sendProfile;
  // The language controller.
  std::function<Locale()> locale;
  Listen<Locale> listenLanguage;
  std::function<void(const Locale&)> setLanguage;
  // Called before the language changes: the narration of the old language stops at once.
  std::function<void()> cutPlayback;
  // The URL opener: whether the system can open a link, and opening it.
  std::function<bool(const std::string&)> canOpenUrl;
  std::function<void(const std::string&)> openUrl;
  // Sends the sign-up confirmation mail to an address again; throws the auth service's error.
  std::function<engine::Task<void>(std::string email)> resendConfirmation;
  // The guest's choices stored on this machine.
  std::shared_ptr<OnboardingChoices> onboarding;
  // Stores that the first-run slides were seen; throws when it could not be stored.
  std::function<engine::Task<void>()> markOnboardingSeen;
  // The product website, for the terms and privacy pages.
  std::string websiteUrl;
  // Stops waiting for a sign-in in the browser.
  std::function<void()> cancelBrowserSignIn;
};

// A request a screen has sent and not yet seen answered: the controller reports it running
// (loading), then anything else. Holding it keeps a second press from sending it again.
class PendingRequest {
 public:
  void sent(bool loadingNow) {
    pending_ = true;
    sawLoading_ = loadingNow;
  }
  void onStatus(bool loading) {
    if (loading) {
      sawLoading_ = true;
    } else if (sawLoading_) {
      pending_ = false;
    }
  }
  void drop() { pending_ = false; }
  bool pending() const { return pending_; }

 private:
  bool pending_ = false;
  bool sawLoading_ = false;
};

// Builds the account screens and routes between them on one navigator.
class AccountFlow {
 public:
  using PageFactory = std::function<std::unique_ptr<Gtk::Widget>()>;

  // mainScreen builds the main screen; isMainScreen recognises one on the navigator.
  AccountFlow(AccountPorts ports, Navigator& navigator, AppOverlay& overlay, PageFactory mainScreen,
              std::function<bool(const Gtk::Widget&)> isMainScreen);

  const AccountPorts& ports() const { return ports_; }
  Navigator& navigator() { return navigator_; }
  AppOverlay& overlay() { return overlay_; }
  const AppLocalizations& texts() const;

  std::unique_ptr<Gtk::Widget> makeLogin();
  std::unique_ptr<Gtk::Widget> makeRegister();
  std::unique_ptr<Gtk::Widget> makeInbox(const std::string& email);
  std::unique_ptr<Gtk::Widget> makeWelcome();
  std::unique_ptr<Gtk::Widget> makeOnboarding();
  std::unique_ptr<Gtk::Widget> makeSetup();
  std::unique_ptr<Gtk::Widget> makeMain();

  // The ways in from elsewhere: the guest's "Log In" and "Create Account", the login-required
  // view's button.
  void pushLogin();
  void pushRegister();

  // The controller's error: logged, shown in red, acknowledged.
  void showAuthError(const std::string& message);
  // The controller's info: logged and acknowledged; shown in green when `show`.
  void acknowledgeAuthInfo(const std::string& message, bool show);

  // A sign-in screen after the listener is signed in: it closes when there is a screen to go
  // back to or a main screen is already open, and otherwise makes way for the main screen.
  void leaveForMain(const Gtk::Widget& page);

 private:
  bool mainScreenOpen(const Gtk::Widget& except) const;

  AccountPorts ports_;
  Navigator& navigator_;
  AppOverlay& overlay_;
  PageFactory mainScreen_;
  std::function<bool(const Gtk::Widget&)> isMainScreen_;
};

}  // namespace vantrel
