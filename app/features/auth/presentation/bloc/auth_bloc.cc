/*
 * Drives sign-in state from two sources. Screen events are dispatched by handle() to one handler
 * per variant alternative. The auth service's session events are turned by onAuthChange into
 * AuthSessionChanged or AuthSessionCleared and queued through add(), so they are handled in the
 * same line as screen requests. Request handlers emit loading, call the repository, then emit
 * authenticated, signed-out or an error state; failures pass through failureText and friendly to
 * become a message code. After a sign-in the profile row is ensured, either awaited or started
 * detached.
 */
#include "app/features/auth/presentation/bloc/auth_bloc.h"

#include <array>
#include <utility>

#include "app/core/utils/text.h"
#include "app/data/backend/auth_exception.h"
#include "app/data/backend/backend_client.h"
#include "engine/log.h"
#include "engine/outcome.h"
#include "engine/overloaded.h"

namespace vantrel::auth {
namespace {

void logAuthFailure(std::exception_ptr error) {
  engine::logWithStack("Auth failure: " + engine::describeException(error));
}

struct Phrase {
  std::string_view contained;
  std::string_view code;
};

// Order matters: the first phrase found decides ("rate limit … network" is a rate limit).
constexpr std::array<Phrase, 21> kPhrases{{
    {"invalid login credentials", "authErrorInvalidCredentials"},
    {"invalid email or password", "authErrorInvalidCredentials"},
    {"invalid_credentials", "authErrorInvalidCredentials"},
    {"email not confirmed", "authErrorEmailNotConfirmed"},
    {"email_not_confirmed", "authErrorEmailNotConfirmed"},
    {"user already registered", "authErrorEmailInUse"},
    {"already been registered", "authErrorEmailInUse"},
    {"already registered", "authErrorEmailInUse"},
    {"email already in use", "authErrorEmailInUse"},
    {"already exists", "authErrorEmailInUse"},
    {"password should be at least", "authErrorWeakPassword"},
    {"password is known to be weak", "authErrorWeakPassword"},
    {"weak_password", "authErrorWeakPassword"},
    {"rate limit", "authErrorRateLimit"},
    {"too many requests", "authErrorRateLimit"},
    {"email not allowed", "authErrorSignupsDisabled"},
    {"signups not allowed", "authErrorSignupsDisabled"},
    {"socket", "authErrorNetwork"},
    {"network", "authErrorNetwork"},
    {"failed host lookup", "authErrorNetwork"},
    {"connection", "authErrorNetwork"},
}};

// Type names that some error texts start with ("Exception: no route to host").
constexpr std::array<std::string_view, 3> kTypePrefixes{
    "AuthException: ", "AuthApiException: ", "Exception: "};

}  // namespace

const char* authStatusName(AuthStatus status) {
  switch (status) {
    case AuthStatus::initial:
      return "initial";
    case AuthStatus::loading:
      return "loading";
    case AuthStatus::authenticated:
      return "authenticated";
    case AuthStatus::unauthenticated:
      return "unauthenticated";
    case AuthStatus::error:
      return "error";
  }
  return "?";
}

// The repository pointer gets a deleter that does nothing, so the controller shares the
// process-wide repository without ever deleting it. The delegated constructor receives no event
// stream, so the subscription is made here instead, on the backend client's own stream.
AuthBloc::AuthBloc()
    : AuthBloc(std::shared_ptr<AccountRepositoryInterface>(&AppRepository::instance(),
                                                           [](AccountRepositoryInterface*) {}),
               nullptr) {
  try {
    authSubscription_ = BackendClient::instance().auth().onAuthStateChange().listen(
        [this](const vantrel::AuthState& change) { onAuthChange(change); });
  } catch (const std::exception& e) {
    // Without a backend client there are no session events; requests still fail visibly.
    engine::log(std::string("[AuthBloc] Session events unavailable: ") + e.what());
  }
}

AuthBloc::AuthBloc(std::shared_ptr<AccountRepositoryInterface> repository,
                   engine::ReplayStream<vantrel::AuthState>* authEvents)
    : Bloc(AuthState::initial()), repository_(std::move(repository)) {
  if (authEvents) {
    authSubscription_ =
        authEvents->listen([this](const vantrel::AuthState& change) { onAuthChange(change); });
  }
}

// Cancels the session subscription so its callback, which captures this, cannot run on a destroyed
// controller.
AuthBloc::~AuthBloc() {
  authSubscription_.cancel();
}

// The subscription is cancelled before the base close so a late session event is not queued on a
// controller that has stopped handling.
void AuthBloc::close() {
  authSubscription_.cancel();
  Bloc::close();
}

// Only session start and end matter. initialSession and signedIn add AuthSessionChanged when the
// change carries a session, and a signedIn without one adds nothing. signedOut adds
// AuthSessionCleared, and every other event is only logged.
void AuthBloc::onAuthChange(const vantrel::AuthState& change) {
  const std::string name(authChangeEventName(change.event));
  engine::log("[AuthBloc] Supabase event: " + name);
  switch (change.event) {
    case AuthChangeEvent::initialSession:
    case AuthChangeEvent::signedIn:
      engine::log("[AuthBloc] " + name +
                  " -> user=" + (change.session ? change.session->user.id : std::string("null")));
      if (change.session) add(AuthSessionChanged{change.session->user});
      break;
    case AuthChangeEvent::signedOut:
      engine::log("[AuthBloc] signedOut");
      add(AuthSessionCleared{});
      break;
    default:
      break;
  }
}

// Matching is by substring on a lower-cased copy, and the first table row wins. Example: "Too Many
// Requests: rate limit exceeded" yields "authErrorRateLimit"; "Quota full" matches nothing and
// comes back as itself; a blank text yields "authErrorGeneric".
std::string AuthBloc::friendly(std::string_view message) {
  const std::string lower = text::toLower(message);
  for (const auto& phrase : kPhrases) {
    if (lower.find(phrase.contained) != std::string::npos) return std::string(phrase.code);
  }
  std::string plain = text::trim(message);
  return plain.empty() ? std::string("authErrorGeneric") : plain;
}

// Rethrows the stored exception only to learn its type. An AuthException's message is returned as
// it is, untrimmed; anything else falls through to the described text.
std::string AuthBloc::failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthException& e) {
    return e.message();
  } catch (...) {
  }
  // At most one prefix is stripped, the first that matches. Example: "Exception: SocketException:
  // reset" becomes "SocketException: reset", which friendly() then maps through "socket" to
  // "authErrorNetwork".
  std::string plain = text::trim(engine::describeException(error));
  for (auto prefix : kTypePrefixes) {
    if (plain.starts_with(prefix)) return text::trim(std::string_view(plain).substr(prefix.size()));
  }
  return plain;
}

void AuthBloc::fail(std::exception_ptr error) {
  logAuthFailure(error);
  emit(state().copyWith(
      {.status = AuthStatus::error, .errorMessage = friendly(failureText(error))}));
}

// Awaited by its caller, so the handler does not finish until the profile call has.
// engine::attempt turns a failure into a stored error, which is only logged and never changes the
// state.
engine::Task<void> AuthBloc::ensureProfileLogged(User user) {
  std::exception_ptr error =
      (co_await engine::attempt(repository_->ensureProfile(std::move(user)))).error();
  if (error) logAuthFailure(error);
}

namespace {
// Holds its own reference to the repository: it may outlive the controller.
engine::Task<void> ensureProfileDetached(std::shared_ptr<AccountRepositoryInterface> repository,
                                         User user) {
  std::exception_ptr error =
      (co_await engine::attempt(repository->ensureProfile(std::move(user)))).error();
  if (error) logAuthFailure(error);
}
}  // namespace

// Not awaited: the copied shared pointer, not this controller, keeps the repository reachable for
// the spawned task.
void AuthBloc::startEnsureProfile(User user) {
  engine::spawn(ensureProfileDetached(repository_, std::move(user)));
}

// std::visit picks the handler for the alternative held; the task it returns is awaited here, so
// one event is handled to its end. The lambdas move fields out of event, which lives in this
// coroutine's frame until the await finishes.
engine::Task<void> AuthBloc::handle(AuthEvent event) {
  co_await std::visit(
      engine::Overloaded{
          [&](AuthCheckRequested&) { return onCheck(); },
          [&](LoginRequested& login) { return onLogin(std::move(login)); },
          [&](SignUpRequested& signUp) { return onSignUp(std::move(signUp)); },
          [&](ResetPasswordRequested& reset) { return onResetPassword(std::move(reset)); },
          [&](GoogleLoginRequested&) { return onProviderLogin(false); },
          [&](AppleLoginRequested&) { return onProviderLogin(true); },
          [&](LogoutRequested&) { return onLogout(); },
          [&](AuthMessageConsumed&) -> engine::Task<void> {
            // Clears both the error and the info text and leaves the status and user as they are.
            emit(state().copyWith({.clearError = true, .clearInfo = true}));
            co_return;
          },
          [&](AuthSessionChanged& changed) { return onSessionChanged(std::move(changed.user)); },
          [&](AuthSessionCleared&) -> engine::Task<void> {
            emit(AuthState::signedOut());
            co_return;
          },
      },
      event);
}

// A lookup that throws is treated the same as no session: it is logged and the signed-out state is
// published.
engine::Task<void> AuthBloc::onCheck() {
  std::optional<User> user;
  try {
    user = repository_->currentUser();
  } catch (const std::exception& e) {
    engine::log(std::string("[AuthBloc] Session lookup failed: ") + e.what());
  } catch (...) {
    engine::log("[AuthBloc] Session lookup failed: " +
                engine::describeException(std::current_exception()));
  }
  if (!user) {
    emit(AuthState::signedOut());
    co_return;
  }
  emit(AuthState{AuthStatus::authenticated, {}, {}, user});
  co_await ensureProfileLogged(*user);
}

engine::Task<void> AuthBloc::onLogin(LoginRequested request) {
  emit(state().copyWith({.status = AuthStatus::loading, .clearError = true}));
  std::exception_ptr error;
  try {
    co_await repository_->signInWithEmail(text::trim(request.email), std::move(request.password));
    if (auto user = repository_->currentUser()) {
      emit(state().copyWith(
          {.status = AuthStatus::authenticated, .user = user, .clearError = true}));
      startEnsureProfile(*user);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) fail(error);
}

engine::Task<void> AuthBloc::onSignUp(SignUpRequested request) {
  emit(state().copyWith({.status = AuthStatus::loading, .clearError = true}));
  std::exception_ptr error;
  try {
    std::string name = text::trim(request.name);
    std::optional<std::string> givenName;
    // A blank name is sent as no name at all rather than as an empty string.
    if (!name.empty()) givenName = std::move(name);
    AuthResponse response = co_await repository_->signUpWithEmail(
        text::trim(request.email), std::move(givenName), std::move(request.password));
    // No session in the response means the address must be confirmed first: the state becomes
    // unauthenticated with the confirmationEmailSent info and no user.
    if (!response.session) {
      emit(AuthState::confirmationPending());
      co_return;
    }
    User user = response.session->user;
    // Unlike the provider and login paths, this profile call is awaited, and its failure goes
    // through fail() like any sign-up failure.
    co_await repository_->ensureProfile(user);
    emit(state().copyWith({.status = AuthStatus::authenticated, .user = user, .clearError = true}));
    startEnsureProfile(user);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) fail(error);
}

engine::Task<void> AuthBloc::onResetPassword(ResetPasswordRequested request) {
  emit(state().copyWith({.status = AuthStatus::loading, .clearError = true, .clearInfo = true}));
  std::exception_ptr error;
  try {
    co_await repository_->resetPassword(text::trim(request.email));
    emit(state().copyWith(
        {.status = AuthStatus::unauthenticated, .infoMessage = std::string("passwordResetSent")}));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) fail(error);
}

namespace {

// True only for an AuthException with the cancelled status code; any other error, of any type,
// counts as a failure.
bool calledOff(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthException& e) {
    return e.statusCode() == kAuthCancelledStatus;
  } catch (...) {
    return false;
  }
}

}  // namespace

engine::Task<void> AuthBloc::onProviderLogin(bool apple) {
  engine::log("[AuthBloc] Starting native/OAuth sign-in...");
  // Read before loading is emitted, since right after that the status is loading. Example:
  // starting from authenticated, a cancelled or userless sign-in returns to authenticated;
  // starting from initial, error or unauthenticated it returns to unauthenticated.
  const AuthStatus fallback = state().status == AuthStatus::authenticated
                                  ? AuthStatus::authenticated
                                  : AuthStatus::unauthenticated;
  emit(state().copyWith({.status = AuthStatus::loading, .clearError = true}));
  std::exception_ptr error;
  try {
    if (apple) {
      co_await repository_->signInWithApple();
    } else {
      co_await repository_->signInWithGoogle();
    }
    if (auto user = repository_->currentUser()) {
      engine::log("[AuthBloc] User authenticated: " + user->id);
      emit(state().copyWith(
          {.status = AuthStatus::authenticated, .user = user, .clearError = true}));
      startEnsureProfile(*user);
    } else {
      emit(state().copyWith({.status = fallback, .clearError = true}));
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error && calledOff(error)) {
    // The listener stopped waiting for the browser: back to where the sign-in started, quietly.
    engine::log("[AuthBloc] Sign-in in the browser cancelled");
    emit(state().copyWith({.status = fallback, .clearError = true}));
    co_return;
  }
  if (error) fail(error);
}

engine::Task<void> AuthBloc::onLogout() {
  emit(state().copyWith({.status = AuthStatus::loading, .clearError = true}));
  std::exception_ptr error;
  try {
    co_await repository_->signOut();
    // The signed-out state replaces the whole state, dropping the user and any messages.
    emit(AuthState::signedOut());
  } catch (...) {
    error = std::current_exception();
  }
  if (error) fail(error);
}

engine::Task<void> AuthBloc::onSessionChanged(User user) {
  emit(state().copyWith({.status = AuthStatus::authenticated, .user = user, .clearError = true}));
  co_await ensureProfileLogged(std::move(user));
}

}  // namespace vantrel::auth
