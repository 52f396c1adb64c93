// The authentication controller on a virtual-time loop with a scripted repository and a session
// event stream of its own: every request's state sequence, the failure path and its message codes,
// the session events, and closing.

#include "app/features/auth/presentation/bloc/auth_bloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/l10n/labels.h"
#include "app/data/backend/auth_exception.h"
#include "app/l10n/app_localizations.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "tests/app/auth/fake_auth_repository.h"

namespace {

using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using vantrel::AuthChangeEvent;
using vantrel::AuthException;
using vantrel::User;
using vantrel::auth::AuthBloc;
using vantrel::auth::AuthState;
using vantrel::auth::AuthStatus;
using vantrel::testing::FakeAuthRepository;
using vantrel::testing::makeSession;
using vantrel::testing::makeUser;
namespace ev = vantrel::auth;

// One published state, reduced to what the tests compare.
struct Seen {
  // The published status, kept as is; the other three members are copies of the state's optional
  // messages and user id.
  AuthStatus status;
  std::optional<std::string> error;
  std::optional<std::string> info;
  // Only the user's id is kept, so two states whose users share an id but differ in other fields
  // compare equal here.
  std::optional<std::string> userId;
  // The defaulted comparison checks all four members; EXPECT_EQ on whole vectors of Seen depends
  // on it.
  bool operator==(const Seen&) const = default;
};

// Lets gtest print a Seen in failure output; an absent value prints as "-", so
// seen(AuthStatus::error, "x") shows as the status name followed by ", error=x, info=-, user=-".
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << vantrel::auth::authStatusName(s.status) << ", error=" << s.error.value_or("-")
            << ", info=" << s.info.value_or("-") << ", user=" << s.userId.value_or("-") << "}";
}

// Builds an expected record with the parameters in the order error, info, user, so a state with
// only a user is written seen(status, {}, {}, "u1").
Seen seen(AuthStatus status, std::optional<std::string> error = {},
          std::optional<std::string> info = {}, std::optional<std::string> user = {}) {
  return Seen{status, std::move(error), std::move(info), std::move(user)};
}

// Each test builds its own loop, log capture, scripted repository and session event stream, makes
// the controller over them and records every state it publishes.
struct Fixture {
  FakeLoop loop;
  LogCapture logs;
  std::shared_ptr<FakeAuthRepository> repo = std::make_shared<FakeAuthRepository>();
  // Session events for the controller; the restored-session test below adds one before any
  // controller exists and the controller still receives it.
  engine::ReplayStream<vantrel::AuthState> events;
  std::unique_ptr<AuthBloc> bloc;
  std::vector<Seen> states;
  engine::Subscription sub;

  Fixture() { make(); }
  // Runs in the body, so the subscription is cancelled, the controller destroyed and leftover
  // tasks such as still-gated profile calls dropped while the loop, repository and event stream
  // are still alive.
  ~Fixture() {
    sub.cancel();
    bloc.reset();
    engine::cancelDetachedTasks();
  }
  // The controller reads session events from the fixture's stream; each published state is reduced
  // to a Seen and appended to states.
  void make() {
    bloc = std::make_unique<AuthBloc>(repo, &events);
    sub = bloc->listen([this](const AuthState& s) {
      states.push_back(Seen{s.status, s.errorMessage, s.infoMessage,
                            s.user ? std::optional<std::string>(s.user->id) : std::nullopt});
    });
  }
  // Running the loop until idle puts every state the request produces into states before send
  // returns, except for steps held open by a gated completer.
  void send(ev::AuthEvent e) {
    bloc->add(std::move(e));
    loop.runUntilIdle();
  }
  // Puts the controller in the signed-in state through a session event, then forgets the states.
  void signedInAs(const std::string& id) {
    // The repository now reports this user, so any later session lookup agrees with the session
    // event.
    repo->user = makeUser(id);
    events.add(vantrel::AuthState{AuthChangeEvent::signedIn, makeSession(makeUser(id))});
    loop.runUntilIdle();
    // States and recorded calls are cleared so a test compares only what happens after the
    // sign-in.
    states.clear();
    repo->calls.clear();
  }
  // Counts recorded repository calls equal to the exact text, for example "ensureProfile(u1)".
  int count(const std::string& call) const {
    return static_cast<int>(std::count(repo->calls.begin(), repo->calls.end(), call));
  }
};

// ---- message codes ----------------------------------------------------------------------------

TEST(AuthBlocFriendly, MapsBackendTextsToMessageCodesFirstPhraseWins) {
  struct Case {
    const char* text;
    const char* code;
  };
  // Case does not matter and both sentence and snake_case forms are matched; a text with no known
  // phrase comes back trimmed, and one that is empty after trimming gives authErrorGeneric.
  const Case cases[] = {
      {"Invalid login credentials", "authErrorInvalidCredentials"},
      {"INVALID LOGIN CREDENTIALS", "authErrorInvalidCredentials"},
      {"Invalid email or password", "authErrorInvalidCredentials"},
      {"code: invalid_credentials", "authErrorInvalidCredentials"},
      {"Email not confirmed", "authErrorEmailNotConfirmed"},
      {"email_not_confirmed", "authErrorEmailNotConfirmed"},
      {"User already registered", "authErrorEmailInUse"},
      {"A user with this email address has already been registered", "authErrorEmailInUse"},
      {"already registered", "authErrorEmailInUse"},
      {"Email already in use", "authErrorEmailInUse"},
      {"Identity already exists", "authErrorEmailInUse"},
      {"Password should be at least 6 characters.", "authErrorWeakPassword"},
      {"Password is known to be weak and easy to guess", "authErrorWeakPassword"},
      {"weak_password", "authErrorWeakPassword"},
      {"Email rate limit exceeded", "authErrorRateLimit"},
      {"429 Too Many Requests", "authErrorRateLimit"},
      {"Email not allowed", "authErrorSignupsDisabled"},
      {"Signups not allowed for this instance", "authErrorSignupsDisabled"},
      {"SocketException: refused", "authErrorNetwork"},
      {"Network is unreachable", "authErrorNetwork"},
      {"Failed host lookup: 'example.com'", "authErrorNetwork"},
      {"Connection refused", "authErrorNetwork"},
      // Earlier rows win over later ones found in the same text.
      {"rate limit reached on the network", "authErrorRateLimit"},
      {"invalid login credentials (connection reset)", "authErrorInvalidCredentials"},
      {"email not confirmed; rate limit", "authErrorEmailNotConfirmed"},
      // No phrase: the text itself, trimmed; nothing left: the generic code.
      {"  Database error saving new user \n", "Database error saving new user"},
      {"Sign-in timed out. Please try again.", "Sign-in timed out. Please try again."},
      {"", "authErrorGeneric"},
      {" \t\n", "authErrorGeneric"},
  };
  for (const auto& c : cases) {
    // The failing input is printed with the mismatch, since many rows expect the same code.
    EXPECT_EQ(AuthBloc::friendly(c.text), c.code) << "text: \"" << c.text << "\"";
  }
}

// An AuthException yields its message; any other exception yields its text trimmed, with a leading
// word ending in "Exception:" removed, e.g. "AuthApiException: expired" gives "expired".
TEST(AuthBlocFriendly, FailureTextTakesTheAuthMessageOrStripsATypePrefix) {
  struct Case {
    std::exception_ptr error;
    const char* text;
  };
  const Case cases[] = {
      {std::make_exception_ptr(AuthException("Invalid login credentials", "400")),
       "Invalid login credentials"},
      {std::make_exception_ptr(std::runtime_error("  Exception: no route to host  ")),
       "no route to host"},
      {std::make_exception_ptr(std::runtime_error("AuthException:  refused ")), "refused"},
      {std::make_exception_ptr(std::runtime_error("AuthApiException: expired")), "expired"},
      {std::make_exception_ptr(std::runtime_error("plain failure")), "plain failure"},
      // Only a leading prefix is a type name.
      {std::make_exception_ptr(std::runtime_error("x Exception: y")), "x Exception: y"},
  };
  for (const auto& c : cases) EXPECT_EQ(AuthBloc::failureText(c.error), c.text);
}

TEST(AuthBlocFriendly, TheCodeShowsAsTheEnglishSentence) {
  // The English table is used so the code produced by friendly can be checked against the sentence
  // the user reads.
  const auto& l10n = vantrel::lookupAppLocalizations("en");
  // Matching ignores case, so the mixed-case text still yields authErrorInvalidCredentials, which
  // authMessage turns into this sentence.
  EXPECT_EQ(vantrel::authMessage(l10n, AuthBloc::friendly("INVALID Login Credentials")),
            "Invalid email or password.");
}

// ---- the state record -------------------------------------------------------------------------

TEST(AuthStateCopy, KeepsWhatIsNotGivenClearsWinAndTheUserStays) {
  // Every field of the base state is set so each case shows which fields copyWith keeps and which
  // it replaces or clears.
  AuthState base{AuthStatus::error, "old error", "old info", makeUser("u1")};
  struct Case {
    const char* name;
    // Designated initializers set only some fields of the change; each field left out keeps the
    // base value.
    vantrel::auth::AuthStateChange change;
    AuthState expected;
  };
  // A clear flag beats a value given for the same message, and the user can only be replaced,
  // never cleared through copyWith.
  const Case cases[] = {
      {"nothing given", {}, base},
      {"status only",
       {.status = AuthStatus::loading},
       AuthState{AuthStatus::loading, "old error", "old info", makeUser("u1")}},
      {"clearError wins over a given error",
       {.errorMessage = std::string("new"), .clearError = true},
       AuthState{AuthStatus::error, std::nullopt, "old info", makeUser("u1")}},
      {"clearInfo wins over a given info",
       {.infoMessage = std::string("new"), .clearInfo = true},
       AuthState{AuthStatus::error, "old error", std::nullopt, makeUser("u1")}},
      {"new messages replace",
       {.errorMessage = std::string("e2"), .infoMessage = std::string("i2")},
       AuthState{AuthStatus::error, "e2", "i2", makeUser("u1")}},
      {"a new user replaces",
       {.user = makeUser("u2")},
       AuthState{AuthStatus::error, "old error", "old info", makeUser("u2")}},
  };
  for (const auto& c : cases) EXPECT_EQ(base.copyWith(c.change), c.expected) << c.name;
  // A signed-out state carries no user; the confirmation-pending state is unauthenticated with the
  // info code that a sign-up without a session ends in.
  EXPECT_FALSE(AuthState::signedOut().user);
  EXPECT_EQ(AuthState::confirmationPending().infoMessage, "confirmationEmailSent");
  EXPECT_EQ(AuthState::confirmationPending().status, AuthStatus::unauthenticated);
}

// ---- first check ------------------------------------------------------------------------------

TEST(AuthBlocCheck, NobodySignedInGivesTheSignedOutState) {
  Fixture f;
  f.send(ev::AuthCheckRequested{});
  // A first check publishes a single state with no loading state before it.
  EXPECT_EQ(f.states, std::vector<Seen>{seen(AuthStatus::unauthenticated)});
  EXPECT_EQ(f.bloc->state(), AuthState::signedOut());
}

TEST(AuthBlocCheck, ASignedInUserIsPublishedAndItsProfileAwaited) {
  Fixture f;
  f.repo->user = makeUser("u1");
  std::shared_ptr<engine::Completer<void>> gate;
  // gated hands back through gate the completer that holds the profile call open until the test
  // completes it.
  f.repo->ensure.push_back(FakeAuthRepository::gated(gate));
  f.send(ev::AuthCheckRequested{});
  // The authenticated state is published while the profile call is still held.
  EXPECT_EQ(f.states, std::vector<Seen>{seen(AuthStatus::authenticated, {}, {}, "u1")});
  EXPECT_EQ(f.count("ensureProfile(u1)"), 1);
  // A failing profile write is logged and changes nothing.
  gate->completeError(std::make_exception_ptr(std::runtime_error("profiles down")));
  f.loop.runUntilIdle();
  EXPECT_TRUE(f.logs.containsPrefix("Auth failure: profiles down, stack: "));
  EXPECT_EQ(f.states.size(), 1u);
}

TEST(AuthBlocCheck, AFailingSessionLookupIsLoggedAndCountsAsNobody) {
  Fixture f;
  // The session lookup throws; the controller logs it and publishes the signed-out state with no
  // error message.
  f.repo->currentUserError = std::make_exception_ptr(std::runtime_error("no client"));
  f.send(ev::AuthCheckRequested{});
  EXPECT_TRUE(f.logs.contains("[AuthBloc] Session lookup failed: no client"));
  EXPECT_EQ(f.states, std::vector<Seen>{seen(AuthStatus::unauthenticated)});
}

// ---- e-mail sign-in ---------------------------------------------------------------------------

TEST(AuthBlocLogin, SucceedsWithTrimmedEmailAndStartsTheProfileWithoutWaiting) {
  Fixture f;
  // The user the scripted e-mail sign-in returns.
  f.repo->signInUser = makeUser("u1", "a@b.c");
  std::shared_ptr<engine::Completer<void>> gate;
  f.repo->ensure.push_back(FakeAuthRepository::gated(gate));
  f.send(ev::LoginRequested{"  a@b.c \n", " pass word "});
  // The address is trimmed but the password is passed exactly as typed, spaces included.
  EXPECT_EQ(f.repo->calls[0], "signInWithEmail(a@b.c, pass word )");
  // Authenticated while the profile call still waits.
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading),
                                         seen(AuthStatus::authenticated, {}, {}, "u1")}));
  EXPECT_EQ(f.count("ensureProfile(u1)"), 1);
  // The gate is never completed here; the fixture's destructor drops the waiting profile call.
  EXPECT_FALSE(gate->isCompleted());
}

TEST(AuthBlocLogin, FailureShowsTheCodeAndKeepsUserAndInfo) {
  Fixture f;
  // A reset first, so the state carries the passwordResetSent info; states are cleared to compare
  // only the sign-in.
  f.bloc->add(ev::ResetPasswordRequested{"a@b.c"});
  f.loop.runUntilIdle();
  f.states.clear();
  f.repo->signIn.push_back(
      FakeAuthRepository::failWith(AuthException("Invalid login credentials", "400")));
  f.send(ev::LoginRequested{"a@b.c", "bad"});
  // Both the loading and the error state keep the earlier info, and no user is set.
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading, {}, "passwordResetSent"),
                                         seen(AuthStatus::error, "authErrorInvalidCredentials",
                                              "passwordResetSent")}));
  EXPECT_TRUE(f.logs.containsPrefix("Auth failure: Invalid login credentials, stack: "));
  // A failed sign-in starts no profile call.
  EXPECT_EQ(f.count("ensureProfile(u1)"), 0);
}

TEST(AuthBlocLogin, TheSameFailureTwiceIsShownTwice) {
  Fixture f;
  for (int i = 0; i < 2; ++i) {
    // Each scripted failure answers one call, so two are queued for the two attempts.
    f.repo->signIn.push_back(
        FakeAuthRepository::failWith(AuthException("Invalid login credentials", "400")));
  }
  f.send(ev::LoginRequested{"a@b.c", "bad"});
  // AuthMessageConsumed clears the message but leaves the status at error, which is the bare error
  // entry between the two attempts.
  f.send(ev::AuthMessageConsumed{});
  f.send(ev::LoginRequested{"a@b.c", "bad"});
  const auto err = seen(AuthStatus::error, "authErrorInvalidCredentials");
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading), err, seen(AuthStatus::error),
                                         seen(AuthStatus::loading), err}));
}

// The session event and the sign-in handler both reach authenticated for u1, yet the record holds
// one authenticated state after loading.
TEST(AuthBlocLogin, TheSessionEventAndTheHandlerPublishOneAuthenticatedState) {
  Fixture f;
  f.repo->signInUser = makeUser("u1");
  std::shared_ptr<engine::Completer<void>> gate;
  f.repo->signIn.push_back(FakeAuthRepository::gated(gate));
  f.send(ev::LoginRequested{"a@b.c", "pw"});
  // The auth service announces the session before the sign-in call returns.
  f.repo->user = makeUser("u1");
  f.events.add(vantrel::AuthState{AuthChangeEvent::signedIn, makeSession(makeUser("u1"))});
  f.loop.runUntilIdle();
  // Only now does the scripted sign-in return, after the session event has been handled.
  gate->complete();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading),
                                         seen(AuthStatus::authenticated, {}, {}, "u1")}));
}

// ---- sign-up ----------------------------------------------------------------------------------

TEST(AuthBlocSignUp, WithoutASessionWaitsForConfirmationWithNoUser) {
  Fixture f;
  f.send(ev::SignUpRequested{"  Ann Lee ", " ann@x.org ", "secret1"});
  // Name and address are trimmed; the recorded call lists address, name, password.
  EXPECT_EQ(f.repo->calls, std::vector<std::string>{"signUpWithEmail(ann@x.org,Ann Lee,secret1)"});
  // Without a session the sign-up ends in the confirmation-pending state.
  EXPECT_EQ(f.states,
            (std::vector<Seen>{seen(AuthStatus::loading),
                               seen(AuthStatus::unauthenticated, {}, "confirmationEmailSent")}));
  EXPECT_FALSE(f.bloc->state().user);
}

TEST(AuthBlocSignUp, ABlankNameIsPassedAsNone) {
  Fixture f;
  f.send(ev::SignUpRequested{" \t ", "ann@x.org", "secret1"});
  EXPECT_EQ(f.repo->calls, std::vector<std::string>{"signUpWithEmail(ann@x.org,<none>,secret1)"});
}

TEST(AuthBlocSignUp, WithASessionAwaitsTheProfileThenSignsIn) {
  Fixture f;
  // With a session from sign-up, the handler awaits a profile call before publishing
  // authenticated.
  f.repo->signUpSession = makeSession(makeUser("u9"));
  std::shared_ptr<engine::Completer<void>> gate;
  f.repo->ensure.push_back(FakeAuthRepository::gated(gate));
  f.send(ev::SignUpRequested{"Ann", "ann@x.org", "secret1"});
  EXPECT_EQ(f.states, std::vector<Seen>{seen(AuthStatus::loading)}) << "waits for the profile";
  gate->complete();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading),
                                         seen(AuthStatus::authenticated, {}, {}, "u9")}));
  // Only the first profile call is gated; a second one is started after sign-in, giving two calls
  // for u9.
  EXPECT_EQ(f.count("ensureProfile(u9)"), 2) << "awaited once, then started once more";
}

TEST(AuthBlocSignUp, AFailingAwaitedProfileTakesTheFailurePath) {
  Fixture f;
  f.repo->signUpSession = makeSession(makeUser("u9"));
  // The awaited profile call fails; its text loses the "Exception:" prefix and becomes
  // authErrorNetwork, as for a failed sign-up.
  f.repo->ensure.push_back(
      FakeAuthRepository::failWith(std::runtime_error("Exception: connection reset")));
  f.send(ev::SignUpRequested{"Ann", "ann@x.org", "secret1"});
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading),
                                         seen(AuthStatus::error, "authErrorNetwork")}));
}

TEST(AuthBlocSignUp, AnUnknownBackendTextIsShownAsItCame) {
  Fixture f;
  f.repo->signUp.push_back(
      FakeAuthRepository::failWith(AuthException("  Database error saving new user ", "500")));
  f.send(ev::SignUpRequested{"Ann", "ann@x.org", "secret1"});
  // The backend text matches no known phrase, so the trimmed text itself is shown.
  EXPECT_EQ(f.states.back(), seen(AuthStatus::error, "Database error saving new user"));
}

// ---- password reset ---------------------------------------------------------------------------

TEST(AuthBlocReset, SendsTheTrimmedAddressAndKeepsTheUser) {
  Fixture f;
  f.signedInAs("u1");
  // The address is trimmed before it is sent.
  f.send(ev::ResetPasswordRequested{" u1@x.org "});
  EXPECT_EQ(f.repo->calls, std::vector<std::string>{"resetPassword(u1@x.org)"});
  // The signed-in user is kept in both states; the reset ends unauthenticated with the
  // passwordResetSent info.
  EXPECT_EQ(f.states,
            (std::vector<Seen>{seen(AuthStatus::loading, {}, {}, "u1"),
                               seen(AuthStatus::unauthenticated, {}, "passwordResetSent", "u1")}));
}

TEST(AuthBlocReset, ClearsAnEarlierInfoAndFailsWithTheRateLimitCode) {
  Fixture f;
  f.send(ev::ResetPasswordRequested{"a@b.c"});
  f.repo->reset.push_back(
      FakeAuthRepository::failWith(AuthException("For security purposes... rate limit", "429")));
  f.send(ev::ResetPasswordRequested{"a@b.c"});
  // The second request's loading state no longer carries the first request's info.
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading),
                                         seen(AuthStatus::unauthenticated, {}, "passwordResetSent"),
                                         seen(AuthStatus::loading),
                                         seen(AuthStatus::error, "authErrorRateLimit")}));
}

// ---- Google and Apple -------------------------------------------------------------------------

TEST(AuthBlocProvider, WithoutASessionReturnsToTheStatusItStartedFrom) {
  struct Case {
    bool signedInBefore;
    bool apple;
    AuthStatus back;
  };
  // The status a provider sign-in without a session falls back to is the one it started from, for
  // both providers.
  const Case cases[] = {{false, false, AuthStatus::unauthenticated},
                        {false, true, AuthStatus::unauthenticated},
                        {true, false, AuthStatus::authenticated},
                        {true, true, AuthStatus::authenticated}};
  for (const auto& c : cases) {
    Fixture f;
    std::optional<std::string> uid;
    if (c.signedInBefore) {
      f.signedInAs("u1");
      // Cleared so the lookup after the provider call finds no session.
      f.repo->user.reset();  // the provider sign-in ends and nobody has a session
      uid = "u1";
    } else {
      // A first check puts the controller in the signed-out state before the provider sign-in.
      f.send(ev::AuthCheckRequested{});  // unauthenticated
      f.states.clear();
    }
    if (c.apple) {
      f.send(ev::AppleLoginRequested{});
    } else {
      f.send(ev::GoogleLoginRequested{});
    }
    EXPECT_EQ(f.repo->calls,
              std::vector<std::string>{c.apple ? "signInWithApple" : "signInWithGoogle"});
    // The fallback state carries no error; the user id, if any, is kept throughout.
    EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading, {}, {}, uid),
                                           seen(c.back, {}, {}, uid)}))
        << "signed in before: " << c.signedInBefore << ", apple: " << c.apple;
    EXPECT_TRUE(f.logs.contains("[AuthBloc] Starting native/OAuth sign-in..."));
  }
}

TEST(AuthBlocProvider, ASessionSignsInAndLogsTheUser) {
  Fixture f;
  // The provider call returns this user, so the sign-in ends authenticated with its id logged and
  // a profile call started.
  f.repo->signInUser = makeUser("g-7");
  f.send(ev::GoogleLoginRequested{});
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading),
                                         seen(AuthStatus::authenticated, {}, {}, "g-7")}));
  EXPECT_TRUE(f.logs.contains("[AuthBloc] User authenticated: g-7"));
  EXPECT_EQ(f.count("ensureProfile(g-7)"), 1);
}

TEST(AuthBlocProvider, TheTimeOutIsShownUnchanged) {
  Fixture f;
  f.repo->provider.push_back(FakeAuthRepository::failWith(
      AuthException("Sign-in timed out. Please try again.", "timeout")));
  f.send(ev::AppleLoginRequested{});
  // The timeout text matches no phrase, so it is shown unchanged.
  EXPECT_EQ(f.states.back(), seen(AuthStatus::error, "Sign-in timed out. Please try again."));
}

// ---- sign-out ---------------------------------------------------------------------------------

TEST(AuthBlocLogout, SignOutThenSignInAgain) {
  Fixture f;
  f.signedInAs("u1");
  f.send(ev::LogoutRequested{});
  // The loading state still holds u1; the final state is the plain signed-out state.
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading, {}, {}, "u1"),
                                         seen(AuthStatus::unauthenticated)}));
  EXPECT_EQ(f.bloc->state(), AuthState::signedOut());
  // The service announces the end of the session as well: nothing changes any more.
  f.events.add(vantrel::AuthState{AuthChangeEvent::signedOut, std::nullopt});
  f.loop.runUntilIdle();
  // The service's own signed-out event afterwards publishes nothing new.
  EXPECT_EQ(f.states.size(), 2u);

  f.states.clear();
  f.repo->signInUser = makeUser("u2");
  // A later e-mail sign-in goes through as from a fresh start.
  f.send(ev::LoginRequested{"u2@x.org", "pw"});
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading),
                                         seen(AuthStatus::authenticated, {}, {}, "u2")}));
}

TEST(AuthBlocLogout, AFailedSignOutKeepsTheUserWithAnError) {
  Fixture f;
  f.signedInAs("u1");
  f.repo->signOutScript.push_back(
      FakeAuthRepository::failWith(std::runtime_error("Failed host lookup: 'auth'")));
  f.send(ev::LogoutRequested{});
  // A failed sign-out keeps the user and ends in error.
  EXPECT_EQ(f.states, (std::vector<Seen>{seen(AuthStatus::loading, {}, {}, "u1"),
                                         seen(AuthStatus::error, "authErrorNetwork", {}, "u1")}));
}

// ---- session events ---------------------------------------------------------------------------

TEST(AuthBlocSessionEvents, FollowsInitialSessionSignInAndSignOut) {
  Fixture f;
  // An initialSession event with a session publishes authenticated and starts a profile call,
  // logging the event and the user id.
  f.events.add(vantrel::AuthState{AuthChangeEvent::initialSession, makeSession(makeUser("u1"))});
  f.loop.runUntilIdle();
  EXPECT_EQ(f.states, std::vector<Seen>{seen(AuthStatus::authenticated, {}, {}, "u1")});
  EXPECT_EQ(f.count("ensureProfile(u1)"), 1);
  EXPECT_TRUE(f.logs.contains("[AuthBloc] Supabase event: initialSession"));
  EXPECT_TRUE(f.logs.contains("[AuthBloc] initialSession -> user=u1"));

  // A signedOut event returns the controller to unauthenticated.
  f.events.add(vantrel::AuthState{AuthChangeEvent::signedOut, std::nullopt});
  f.loop.runUntilIdle();
  EXPECT_EQ(f.states.back(), seen(AuthStatus::unauthenticated));
  EXPECT_TRUE(f.logs.contains("[AuthBloc] signedOut"));
}

TEST(AuthBlocSessionEvents, ARestoredSessionIsReplayedToANewController) {
  FakeLoop loop;
  LogCapture logs;
  auto repo = std::make_shared<FakeAuthRepository>();
  engine::ReplayStream<vantrel::AuthState> events;
  // Added before the controller exists, without the fixture, so the controller can only see it
  // through the stream's replay.
  events.add(vantrel::AuthState{AuthChangeEvent::initialSession, makeSession(makeUser("u5"))});
  AuthBloc bloc(repo, &events);
  loop.runUntilIdle();
  EXPECT_EQ(bloc.state().status, AuthStatus::authenticated);
  EXPECT_EQ(bloc.state().user->id, "u5");
  // Closed and detached tasks dropped before the locals go, since the initial session started a
  // profile call.
  bloc.close();
  engine::cancelDetachedTasks();
}

TEST(AuthBlocSessionEvents, OtherEventsAndASignInWithoutSessionChangeNothing) {
  Fixture f;
  f.send(ev::AuthCheckRequested{});
  f.states.clear();
  const AuthChangeEvent quiet[] = {AuthChangeEvent::passwordRecovery,
                                   AuthChangeEvent::tokenRefreshed, AuthChangeEvent::userUpdated,
                                   AuthChangeEvent::userDeleted,
                                   AuthChangeEvent::mfaChallengeVerified};
  // These events carry a session yet publish no state and make no repository call; they are only
  // logged.
  for (auto e : quiet) f.events.add(vantrel::AuthState{e, makeSession(makeUser("u1"))});
  // A signedIn event with no session is logged with a null user and changes nothing.
  f.events.add(vantrel::AuthState{AuthChangeEvent::signedIn, std::nullopt});
  f.loop.runUntilIdle();
  EXPECT_TRUE(f.states.empty());
  EXPECT_TRUE(f.logs.contains("[AuthBloc] signedIn -> user=null"));
  EXPECT_TRUE(f.logs.contains("[AuthBloc] Supabase event: tokenRefreshed"));
  EXPECT_TRUE(f.repo->calls.empty());
}

// ---- closing ----------------------------------------------------------------------------------

TEST(AuthBlocClose, DropsLaterEventsRunningEmissionsAndSessionEvents) {
  Fixture f;
  f.repo->signInUser = makeUser("u1");
  std::shared_ptr<engine::Completer<void>> gate;
  f.repo->signIn.push_back(FakeAuthRepository::gated(gate));
  f.send(ev::LoginRequested{"a@b.c", "pw"});
  // Closed after the loading state was published and while the sign-in is still gated.
  f.bloc->close();
  // Completing the sign-in after closing publishes nothing more.
  gate->complete();
  f.loop.runUntilIdle();
  f.bloc->add(ev::AuthCheckRequested{});
  f.events.add(vantrel::AuthState{AuthChangeEvent::signedIn, makeSession(makeUser("u1"))});
  f.loop.runUntilIdle();
  // Only the loading state from before the close is recorded.
  EXPECT_EQ(f.states, std::vector<Seen>{seen(AuthStatus::loading)});
  // Closing removes the controller's listener from the session stream, so the later event is
  // neither handled nor logged.
  EXPECT_EQ(f.events.listenerCount(), 0u);
  EXPECT_FALSE(f.logs.containsPrefix("[AuthBloc] Supabase event"));
}

}  // namespace
