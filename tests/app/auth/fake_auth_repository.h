#pragma once
// A repository fake for the authentication controller: each auth operation records its call and
// does what the test scripted (succeed, fail, or wait on a gate the test opens later).

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/repositories/app_repository.h"
#include "engine/completer.h"
#include "engine/task.h"

namespace vantrel::testing {

inline User makeUser(std::string id, std::string email = "") {
  User u;
  u.id = std::move(id);
  if (!email.empty()) u.email = std::move(email);
  return u;
}

inline Session makeSession(User user) {
  Session s;
  s.accessToken = "access-" + user.id;
  s.refreshToken = "refresh-" + user.id;
  s.expiresIn = 3600;
  s.user = std::move(user);
  return s;
}

class FakeAuthRepository : public AccountRepositoryInterface {
 public:
  // What an operation does when called: nothing (success), throw, or wait for a gate first.
  struct Script {
    std::exception_ptr error;
    std::shared_ptr<engine::Completer<void>> gate;
  };

  std::optional<User> user;             // the current session's user
  std::exception_ptr currentUserError;  // currentUser() throws this when set
  std::vector<std::string> calls;       // "signInWithEmail(a@b.c,pw)", …

  // Per operation: scripts are used in order; with none left the call succeeds at once.
  std::deque<Script> signIn, signUp, reset, provider, signOutScript, ensure;
  // The user signInWithEmail / provider sign-in leave signed in when they succeed.
  std::optional<User> signInUser;
  // The sign-up answer's session (none: the account waits for confirmation).
  std::optional<Session> signUpSession;

  std::optional<User> currentUser() const override {
    if (currentUserError) std::rethrow_exception(currentUserError);
    return user;
  }

  engine::Task<AuthResponse> signInWithEmail(std::string email, std::string password) override {
    calls.push_back("signInWithEmail(" + email + "," + password + ")");
    co_await run(signIn);
    user = signInUser;
    AuthResponse r;
    if (signInUser) r.session = makeSession(*signInUser);
    co_return r;
  }
  engine::Task<AuthResponse> signUpWithEmail(std::string email, std::optional<std::string> name,
                                             std::string password) override {
    calls.push_back("signUpWithEmail(" + email + "," + (name ? *name : "<none>") + "," + password +
                    ")");
    co_await run(signUp);
    AuthResponse r;
    r.session = signUpSession;
    if (signUpSession) {
      user = signUpSession->user;
      r.user = signUpSession->user;
    } else {
      r.user = makeUser("pending");
    }
    co_return r;
  }
  engine::Task<void> resetPassword(std::string email) override {
    calls.push_back("resetPassword(" + email + ")");
    co_await run(reset);
  }
  engine::Task<void> signInWithGoogle() override {
    calls.push_back("signInWithGoogle");
    co_await run(provider);
    if (signInUser) user = signInUser;
  }
  engine::Task<void> signInWithApple() override {
    calls.push_back("signInWithApple");
    co_await run(provider);
    if (signInUser) user = signInUser;
  }
  engine::Task<void> signOut() override {
    calls.push_back("signOut");
    co_await run(signOutScript);
    user.reset();
  }
  engine::Task<LegacyProfileMap> ensureProfile(std::optional<User> u) override {
    calls.push_back("ensureProfile(" + (u ? u->id : std::string("<none>")) + ")");
    co_await run(ensure);
    co_return LegacyProfileMap{{"id", u ? u->id : ""}};
  }

  // Not used by the authentication controller.
  engine::Task<std::optional<LegacyProfileMap>> getProfile(std::optional<std::string>) override {
    throw std::logic_error("unused");
  }
  engine::Task<void> upsertProfile(nlohmann::ordered_json) override {
    throw std::logic_error("unused");
  }
  engine::Task<void> persistAppLanguage(std::string) override { throw std::logic_error("unused"); }
  engine::Task<AccountAuthMethods> fetchAccountAuthMethods() override {
    throw std::logic_error("unused");
  }
  engine::Task<void> updateEmail(std::optional<std::string>, std::string) override {
    throw std::logic_error("unused");
  }
  engine::Task<void> updatePassword(std::optional<std::string>, std::string) override {
    throw std::logic_error("unused");
  }
  engine::Task<void> unlinkOAuthProvider(std::string) override { throw std::logic_error("unused"); }

  static Script failWith(std::exception_ptr e) { return Script{std::move(e), nullptr}; }
  template <class E>
  static Script failWith(E e) {
    return Script{std::make_exception_ptr(std::move(e)), nullptr};
  }
  // Waits until the returned gate is completed (or failed).
  static Script gated(std::shared_ptr<engine::Completer<void>>& gate) {
    gate = std::make_shared<engine::Completer<void>>();
    return Script{nullptr, gate};
  }

 private:
  static engine::Task<void> run(std::deque<Script>& scripts) {
    if (scripts.empty()) co_return;
    Script s = std::move(scripts.front());
    scripts.pop_front();
    if (s.gate) co_await s.gate->future();
    if (s.error) std::rethrow_exception(s.error);
  }
};

}  // namespace vantrel::testing
