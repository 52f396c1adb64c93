/*
 * Builds each account page with a reference to this flow and moves between the pages on the shared
 * navigator. Messages from the authentication controller are shown on the overlay and then
 * acknowledged with AuthMessageConsumed, which clears them from the state so they are not shown
 * again. A sign-in page left after success either closes or is swapped for the main screen.
 */
#include "app/features/auth/presentation/pages/account_flow.h"

#include "app/core/l10n/labels.h"
#include "app/features/auth/presentation/pages/check_your_inbox_page.h"
#include "app/features/auth/presentation/pages/login_page.h"
#include "app/features/auth/presentation/pages/onboarding_page.h"
#include "app/features/auth/presentation/pages/register_page.h"
#include "app/features/auth/presentation/pages/setup_required_page.h"
#include "app/features/auth/presentation/pages/welcome_page.h"
#include "engine/log.h"

namespace vantrel {

AccountFlow::AccountFlow(AccountPorts ports, Navigator& navigator, AppOverlay& overlay,
                         PageFactory mainScreen,
                         std::function<bool(const Gtk::Widget&)> isMainScreen)
    : ports_(std::move(ports)),
      navigator_(navigator),
      overlay_(overlay),
      mainScreen_(std::move(mainScreen)),
      isMainScreen_(std::move(isMainScreen)) {}

// Without a locale port the texts are English.
const AppLocalizations& AccountFlow::texts() const {
  return AppLocalizations::of(ports_.locale ? ports_.locale() : Locale::english());
}

std::unique_ptr<Gtk::Widget> AccountFlow::makeLogin() {
  return std::make_unique<LoginPage>(*this);
}

std::unique_ptr<Gtk::Widget> AccountFlow::makeRegister() {
  return std::make_unique<RegisterPage>(*this);
}

std::unique_ptr<Gtk::Widget> AccountFlow::makeInbox(const std::string& email) {
  return std::make_unique<CheckYourInboxPage>(*this, email);
}

std::unique_ptr<Gtk::Widget> AccountFlow::makeWelcome() {
  return std::make_unique<WelcomePage>(*this);
}

std::unique_ptr<Gtk::Widget> AccountFlow::makeOnboarding() {
  return std::make_unique<OnboardingPage>(*this);
}

std::unique_ptr<Gtk::Widget> AccountFlow::makeSetup() {
  return std::make_unique<SetupRequiredPage>(*this);
}

std::unique_ptr<Gtk::Widget> AccountFlow::makeMain() {
  // Each call builds a fresh main screen from the given factory.
  return mainScreen_();
}

void AccountFlow::pushLogin() {
  navigator_.push(makeLogin());
}

void AccountFlow::pushRegister() {
  navigator_.push(makeRegister());
}

void AccountFlow::showAuthError(const std::string& message) {
  engine::log("Auth error: " + message);
  overlay_.showSnackBar(authMessage(texts(), message), SnackKind::error);
  ports_.sendAuth(auth::AuthMessageConsumed{});
}

void AccountFlow::acknowledgeAuthInfo(const std::string& message, bool show) {
  engine::log("Auth info: " + message);
  if (show) overlay_.showSnackBar(authMessage(texts(), message), SnackKind::success);
  ports_.sendAuth(auth::AuthMessageConsumed{});
}

// Every page on the navigator is checked except the one being left; without a recogniser no main
// screen is ever found.
bool AccountFlow::mainScreenOpen(const Gtk::Widget& except) const {
  if (!isMainScreen_) return false;
  for (size_t i = 0; i < navigator_.depth(); ++i) {
    const Gtk::Widget* page = navigator_.pageAt(i);
    if (page && page != &except && isMainScreen_(*page)) return true;
  }
  return false;
}

// A page already gone from the navigator is ignored. Example: with a main screen under the login
// page, the login page is only removed; with the login page alone on the navigator, it is replaced
// by a new main screen using the fade transition.
void AccountFlow::leaveForMain(const Gtk::Widget& page) {
  if (!navigator_.contains(page)) return;
  // Closing is enough when something is below to show, or when the main screen is open anyway
  // (a second one would load the feed twice).
  if (navigator_.hasPageBelow(page) || mainScreenOpen(page)) {
    navigator_.removePage(page);
    return;
  }
  navigator_.replacePage(page, makeMain(), PageTransition::fadeScale);
}

}  // namespace vantrel
