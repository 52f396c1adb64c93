#pragma once
// AuthBloc: the one owner of "who is signed in". It turns the sign-in screens' requests into
// repository calls, follows the auth service's own session events (a session restored at start,
// an OAuth redirect finished in the browser, a session that ended), makes sure every signed-in
// user has a profile row, and reduces backend error texts to a few message codes.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "app/data/backend/auth_session.h"
#include "app/data/repositories/app_repository.h"
#include "app/features/auth/presentation/bloc/auth_event.h"
#include "app/features/auth/presentation/bloc/auth_state.h"
#include "engine/bloc.h"
#include "engine/stream.h"

namespace vantrel::auth {

class AuthBloc final : public engine::Bloc<AuthEvent, AuthState> {
 public:
  // The process-wide repository and the backend client's auth event stream.
  AuthBloc();
  // repository must not be null; authEvents may be (then no session events are followed) and must
  // outlive the controller.
  AuthBloc(std::shared_ptr<AccountRepositoryInterface> repository,
           engine::ReplayStream<vantrel::AuthState>* authEvents);
  ~AuthBloc() override;

  // Stops following the session events, then stops handling and publishing.
  void close() override;

  // The message code for a backend error text: the first phrase of a fixed list contained in the
  // lower-cased text decides; with none, the trimmed text itself ("authErrorGeneric" when empty).
  static std::string friendly(std::string_view message);
  // The text friendly() is given for a failure: an auth service error's own message, otherwise the
  // error's text with a leading error-type prefix ("Exception: " …) removed.
  static std::string failureText(std::exception_ptr error);

 protected:
  engine::Task<void> handle(AuthEvent event) override;

 private:
  void onAuthChange(const vantrel::AuthState& change);

  engine::Task<void> onCheck();
  engine::Task<void> onLogin(LoginRequested request);
  engine::Task<void> onSignUp(SignUpRequested request);
  engine::Task<void> onResetPassword(ResetPasswordRequested request);
  engine::Task<void> onProviderLogin(bool apple);
  engine::Task<void> onLogout();
  engine::Task<void> onSessionChanged(User user);

  void fail(std::exception_ptr error);
  // ensureProfile, with its failure only logged.
  engine::Task<void> ensureProfileLogged(User user);
  // The same, started without waiting; it runs on after the handler (and the controller) is gone.
  void startEnsureProfile(User user);

  std::shared_ptr<AccountRepositoryInterface> repository_;
  engine::Subscription authSubscription_;
};

}  // namespace vantrel::auth

namespace vantrel {
using auth::AuthBloc;
using auth::AuthStatus;
}  // namespace vantrel
