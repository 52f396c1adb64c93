/*
 * Drives SplashRouter on a fake loop with virtual time, through a Harness whose ports stand in for
 * the auth state, its stream, the check request, the onboarding flag read and navigation. Each
 * test builds a router, calls bootstrap and advances time. It then checks the recorded navigation
 * targets, the number of auth checks requested and the log lines. Each test expects at most one
 * navigation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/splash_screen.h"
#include "engine/completer.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "engine/timing.h"

namespace vantrel {
namespace {

using auth::AuthState;
using auth::AuthStatus;
using engine::Millis;

// A stand-in for the authentication controller and the onboarding flag, on virtual time.
struct Harness {
  engine::testing::FakeLoop loop;
  engine::testing::LogCapture logs;
  AuthState state;
  engine::Stream<AuthState> stream;
  int checks = 0;
  Millis flagDelay{0};
  bool flagSeen = false;
  bool flagFails = false;
  std::vector<SplashTarget> targets;

  // Every port captures this, so the Harness must outlive the router.
  SplashRouter::Ports ports() {
    return SplashRouter::Ports{
        .authState = [this] { return state; },
        .listenAuth = [this](auto fn) { return stream.listen(std::move(fn)); },
        .requestAuthCheck = [this] { ++checks; },
        .onboardingSeen = [this]() -> engine::Task<bool> {
          // flagDelay slows the flag read and flagFails makes it throw, so the router's handling
          // of both can be exercised.
          if (flagDelay.count() > 0) co_await engine::delay(flagDelay);
          if (flagFails) throw std::runtime_error("store unreadable");
          co_return flagSeen;
        },
        .navigate = [this](SplashTarget t) { targets.push_back(t); },
    };
  }
  // The stored state is updated before it is emitted, so authState() and the stream agree.
  void publish(AuthStatus status) {
    state.status = status;
    stream.add(state);
  }
};

TEST(SplashRouter, SettledStatesRouteAtOnce) {
  struct Row {
    AuthStatus status;
    bool seen;
    SplashTarget target;
  };
  const Row rows[] = {
      {AuthStatus::authenticated, false, SplashTarget::main},
      {AuthStatus::unauthenticated, true, SplashTarget::login},
      {AuthStatus::unauthenticated, false, SplashTarget::onboarding},
      {AuthStatus::error, true, SplashTarget::login},
  };
  for (const auto& row : rows) {
    Harness h;
    h.state.status = row.status;
    h.flagSeen = row.seen;
    SplashRouter router(h.ports());
    router.bootstrap();
    h.loop.runUntilIdle();
    // Settled statuses navigate without requesting a check. For unauthenticated the flag picks
    // login or onboarding, and error with the flag set goes to login.
    EXPECT_EQ(h.targets, std::vector<SplashTarget>{row.target}) << auth::authStatusName(row.status);
    EXPECT_EQ(h.checks, 0);
    EXPECT_TRUE(h.logs.contains("[SplashScreen] Routing with status: AuthStatus." +
                                std::string(auth::authStatusName(row.status))));
  }
}

TEST(SplashRouter, UnsettledStateAsksForACheckAndFollowsTheAnswer) {
  Harness h;
  SplashRouter router(h.ports());
  // The default status is unsettled, so bootstrap requests exactly one check and then waits.
  router.bootstrap();
  h.loop.runUntilIdle();
  EXPECT_EQ(h.checks, 1);
  EXPECT_TRUE(h.targets.empty());
  h.publish(AuthStatus::loading);  // still unsettled: nothing
  h.loop.advance(Millis(500));
  EXPECT_TRUE(h.targets.empty());
  h.publish(AuthStatus::authenticated);
  // Only the first settled status counts, so the signed-out status published right after it is
  // ignored.
  h.publish(AuthStatus::unauthenticated);  // after the one navigation, nothing more
  h.loop.advance(Millis(3000));
  EXPECT_EQ(h.targets, std::vector<SplashTarget>{SplashTarget::main});
  EXPECT_FALSE(h.logs.containsPrefix("[SplashScreen] Failsafe"));
}

TEST(SplashRouter, FailsafeAfterTwoAndAHalfSecondsGoesTheSignedOutWay) {
  Harness h;
  h.flagSeen = true;
  SplashRouter router(h.ports());
  router.bootstrap();
  // The failsafe fires at exactly 2500 ms: nothing happens at 2499, and navigation comes at 2500.
  // It goes to login because the status is still initial and the flag is set.
  h.loop.advance(Millis(2499));
  EXPECT_TRUE(h.targets.empty());
  h.loop.advance(Millis(1));
  h.loop.runUntilIdle();
  EXPECT_TRUE(h.logs.contains("[SplashScreen] Failsafe fired, status: AuthStatus.initial"));
  EXPECT_EQ(h.targets, std::vector<SplashTarget>{SplashTarget::login});
  // The check that finishes late changes nothing.
  h.publish(AuthStatus::authenticated);
  h.loop.runUntilIdle();
  EXPECT_EQ(h.targets.size(), 1u);
}

TEST(SplashRouter, SlowOrFailingOnboardingFlagCountsAsNotSeen) {
  for (bool fails : {false, true}) {
    Harness h;
    h.state.status = AuthStatus::unauthenticated;
    h.flagSeen = true;
    h.flagFails = fails;
    // The 2100 ms delay outlasts the 2000 ms advanced below, so a read slower than that is given
    // up and treated like a throwing read: onboarding, with the same log prefix.
    h.flagDelay = fails ? Millis(0) : Millis(2100);
    SplashRouter router(h.ports());
    router.bootstrap();
    h.loop.advance(Millis(2000));
    h.loop.runUntilIdle();
    EXPECT_EQ(h.targets, std::vector<SplashTarget>{SplashTarget::onboarding}) << fails;
    EXPECT_TRUE(h.logs.containsPrefix("[SplashScreen] Onboarding flag read failed: ")) << fails;
    h.loop.advance(Millis(3000));
    EXPECT_EQ(h.targets.size(), 1u);
  }
}

TEST(SplashRouter, NothingHappensOnceTheSplashIsGone) {
  Harness h;
  h.state.status = AuthStatus::unauthenticated;
  h.flagDelay = Millis(500);
  SplashRouter router(h.ports());
  router.bootstrap();
  // Calling dispose before any time passes stops the 500 ms flag read from routing and stops the
  // failsafe from firing.
  router.dispose();
  h.loop.advance(Millis(5000));
  EXPECT_TRUE(h.targets.empty());
  EXPECT_FALSE(h.logs.containsPrefix("[SplashScreen] Failsafe"));
}

}  // namespace
}  // namespace vantrel
