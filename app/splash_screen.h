#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/features/auth/presentation/bloc/auth_state.h"
#include "engine/loop.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

enum class SplashTarget { main, login, onboarding };

// Where the splash goes, decided from the authentication state: it waits for the state to settle,
// asks for a check when nothing is known yet, and gives up waiting after 2.5 s.
class SplashRouter {
 public:
  static constexpr engine::Millis kFailsafe{2500};
  static constexpr engine::Millis kOnboardingReadLimit{2000};

  struct Ports {
    std::function<auth::AuthState()> authState;
    std::function<engine::Subscription(std::function<void(const auth::AuthState&)>)> listenAuth;
    std::function<void()> requestAuthCheck;  // AuthCheckRequested
    std::function<engine::Task<bool>()> onboardingSeen;
    std::function<void(SplashTarget)> navigate;
  };

  explicit SplashRouter(Ports ports);
  ~SplashRouter();

  // Run after the splash's first frame.
  void bootstrap();
  // The splash left the screen: nothing more happens.
  void dispose();
  bool navigated() const { return navigated_; }

 private:
  static bool settled(auth::AuthStatus status);
  void route(const auth::AuthState& state);
  engine::Task<void> routeSignedOut();
  void go(SplashTarget target);

  Ports ports_;
  bool shown_ = true;
  bool navigated_ = false;
  engine::Timer failsafe_;
  engine::Subscription authChanges_;
  // Last: the routing still under way ends with the router, before the members it uses go.
  engine::TaskScope tasks_;
};

// The start page: the white logo centred on black until the router has decided.
class SplashScreen : public Gtk::Box {
 public:
  explicit SplashScreen(SplashRouter::Ports ports);
  ~SplashScreen() override;
  SplashRouter& router() { return router_; }

 private:
  SplashRouter router_;
  Gtk::Image logo_;
  bool started_ = false;
  sigc::connection firstDraw_;
  sigc::connection idleBoot_;
};

// "AuthStatus.authenticated" and so on, as the splash writes statuses to the log.
std::string splashStatusText(auth::AuthStatus status);

}  // namespace vantrel
