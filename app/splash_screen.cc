/*
 * Shows the logo and, after its first draw, starts the router from an idle callback. The router
 * subscribes to authentication changes and routes at once if the state is already settled;
 * otherwise it requests a check. A failsafe timer routes after kFailsafe whatever the status. An
 * authenticated state goes to main; any other state reads the onboarding flag and goes to login or
 * onboarding. The flags shown_ and navigated_ guard every path, so navigate runs at most once and
 * never after dispose.
 */
#include "app/splash_screen.h"

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/timing.h"

namespace vantrel {

std::string splashStatusText(auth::AuthStatus status) {
  return std::string("AuthStatus.") + auth::authStatusName(status);
}

SplashRouter::SplashRouter(Ports ports) : ports_(std::move(ports)) {
  // Runs only if nothing has navigated yet. An unsettled status still goes through route, which
  // sends anything but authenticated down the signed-out path.
  failsafe_ = engine::Loop::current().schedule(kFailsafe, [this] {
    if (!shown_ || navigated_) return;
    const auto state = ports_.authState();
    engine::log("[SplashScreen] Failsafe fired, status: " + splashStatusText(state.status));
    // Whatever the status: an unsettled state goes the signed-out way.
    route(state);
  });
}

SplashRouter::~SplashRouter() {
  failsafe_.cancel();
}

bool SplashRouter::settled(auth::AuthStatus status) {
  return status == auth::AuthStatus::authenticated || status == auth::AuthStatus::unauthenticated ||
         status == auth::AuthStatus::error;
}

void SplashRouter::bootstrap() {
  if (!shown_) return;
  // The listener is set up before the current state is read, so a change that lands between the
  // two is not missed.
  authChanges_ = ports_.listenAuth([this](const auth::AuthState& state) {
    if (shown_ && settled(state.status)) route(state);
  });
  const auto state = ports_.authState();
  if (settled(state.status)) {
    route(state);
  } else if (ports_.requestAuthCheck) {
    ports_.requestAuthCheck();
  }
}

void SplashRouter::dispose() {
  shown_ = false;
  failsafe_.cancel();
  authChanges_ = {};
}

void SplashRouter::route(const auth::AuthState& state) {
  if (navigated_ || !shown_) return;
  engine::log("[SplashScreen] Routing with status: " + splashStatusText(state.status));
  if (state.status == auth::AuthStatus::authenticated) {
    go(SplashTarget::main);
    return;
  }
  tasks_.spawn(routeSignedOut());
}

engine::Task<void> SplashRouter::routeSignedOut() {
  bool seen = false;
  try {
    // A timeout or a thrown error counts as not seen, which leads to onboarding.
    seen = co_await engine::withTimeout(ports_.onboardingSeen(), kOnboardingReadLimit);
  } catch (const std::exception& e) {
    engine::log(std::string("[SplashScreen] Onboarding flag read failed: ") + e.what());
    seen = false;
  }
  // Checked again after the await, because the splash may have been disposed while the flag was
  // read.
  if (!shown_) co_return;
  go(seen ? SplashTarget::login : SplashTarget::onboarding);
}

void SplashRouter::go(SplashTarget target) {
  if (navigated_ || !shown_) return;
  // The flag is set before the timer and the subscription are dropped and before navigate, so a
  // re-entrant route or failsafe does nothing.
  navigated_ = true;
  failsafe_.cancel();
  authChanges_ = {};
  if (ports_.navigate) ports_.navigate(target);
}

SplashScreen::SplashScreen(SplashRouter::Ports ports)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), router_(std::move(ports)) {
  get_style_context()->add_class("vt-splash");
  try {
    auto pixbuf =
        Gdk::Pixbuf::create_from_file(engine::assetPath("assets/transp-w.png"), 140, 140, true);
    logo_.set(pixbuf);
  } catch (const Glib::Error&) {
    // Without the picture the splash is a plain black page; routing goes on regardless.
  }
  logo_.set_valign(Gtk::ALIGN_CENTER);
  logo_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(logo_, true, true);
  show_all_children();
  // The bootstrap runs once the splash has been drawn for the first time.
  firstDraw_ = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        if (!started_) {
          started_ = true;
          // The bootstrap is deferred to idle so that routing, which may navigate away, starts
          // after this draw handler returns.
          idleBoot_ = Glib::signal_idle().connect([this] {
            router_.bootstrap();
            return false;
          });
          firstDraw_.disconnect();
        }
        return false;
      },
      true);
}

SplashScreen::~SplashScreen() {
  // Disconnecting first keeps a pending idle callback from bootstrapping a router that is being
  // destroyed.
  firstDraw_.disconnect();
  idleBoot_.disconnect();
  router_.dispose();
}

}  // namespace vantrel
