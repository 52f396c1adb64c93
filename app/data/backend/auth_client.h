#pragma once
// The client of the authentication service: sign-up and sign-in, the PKCE flows that finish in the
// browser (OAuth, password reset, e-mail confirmation), the user record, and the session's whole
// life — restored from storage at start, refreshed a minute before it expires, stored on every
// change, dropped when the service refuses it — announced on one replaying event stream.
//
// Runs on the loop thread. Tokens, codes, verifiers and passwords are never written to the log.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/data/backend/auth_exception.h"
#include "app/data/backend/auth_session.h"
#include "app/data/backend/session_storage.h"
#include "engine/completer.h"
#include "engine/http_client.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

struct AuthClientOptions {
  std::string authUrl;  // <project URL>/auth/v1
  std::string apiKey;   // the publishable key
  std::shared_ptr<engine::HttpClient> http;
  std::shared_ptr<SessionStorage> storage;
  // Names the stored session (and verifier) so that two backends never share one.
  std::string storageKey = "session";
  bool autoRefresh = true;
};

struct UserAttributes {
  std::optional<std::string> email;
  std::optional<std::string> password;
  std::optional<nlohmann::json> data;  // merged into the user metadata
};

class AuthClient {
 public:
  // How long before expiry the session is refreshed, and the longest wait between retries.
  static constexpr std::chrono::seconds kRefreshMargin{60};
  static constexpr std::chrono::seconds kMaxRetryDelay{60};
  // Timers stand still while the machine sleeps, so the expiry is compared with the wall clock at
  // least this often.
  static constexpr std::chrono::seconds kClockCheckInterval{60};
  // A request's token must stay valid at least this long, else it is renewed first.
  static constexpr std::chrono::seconds kRequestMargin{10};

  explicit AuthClient(AuthClientOptions options);
  ~AuthClient();
  AuthClient(const AuthClient&) = delete;
  AuthClient& operator=(const AuthClient&) = delete;

  // Restores the stored session in the background; `initialSession` follows once that is done.
  // Calling it again does nothing.
  void start();
  // The machine has just woken from sleep (or the clock was set): compares the session's expiry
  // with the wall clock now rather than at the next minute's check, refreshing at once when due.
  void checkExpiryNow();
  // Completes when `initialSession` has been announced.
  engine::Future<void> ready() const { return ready_.future(); }

  std::optional<Session> currentSession() const { return session_; }
  std::optional<User> currentUser() const;
  // Replays the latest event to a new listener.
  engine::ReplayStream<AuthState>& onAuthStateChange() { return stream_; }

  // With a session in the answer (no confirmation needed) the user is signed in (`signedIn`);
  // otherwise the response carries only the user. The confirmation link goes to emailRedirectTo.
  engine::Task<AuthResponse> signUp(std::string email, std::string password,
                                    nlohmann::json data = nlohmann::json::object(),
                                    std::optional<std::string> emailRedirectTo = std::nullopt);
  engine::Task<AuthResponse> signInWithPassword(std::string email, std::string password);
  // Ends the session at the service, then locally (`signedOut`). When the service cannot be
  // reached the session stays and the error goes to the caller; a session the service no longer
  // knows (401/403/404) is dropped locally all the same.
  engine::Task<void> signOut();

  // The current user from the service (the session's copy is updated with it).
  engine::Task<User> getUser();
  // `userUpdated`. An e-mail change stays pending (User::newEmail) until its link is opened.
  engine::Task<User> updateUser(UserAttributes attributes,
                                std::optional<std::string> emailRedirectTo = std::nullopt);
  // Sends the reset mail; its link comes back to redirectTo with a PKCE code.
  engine::Task<void> resetPasswordForEmail(std::string email,
                                           std::optional<std::string> redirectTo = std::nullopt);
  engine::Task<void> resend(std::string email, std::string type = "signup",
                            std::optional<std::string> emailRedirectTo = std::nullopt);
  engine::Task<std::vector<UserIdentity>> getUserIdentities();
  engine::Task<void> unlinkIdentity(UserIdentity identity);

  // The address to open in the browser; its verifier is stored before this returns.
  engine::Task<std::string> getOAuthSignInUrl(std::string provider, std::string redirectTo,
                                              std::optional<std::string> scopes = std::nullopt);
  // Trades the code of a redirect for a session with the stored verifier. The verifier is deleted
  // afterwards whatever the outcome; it is single-use at the service as well.
  engine::Task<AuthResponse> exchangeCodeForSession(std::string authCode);
  // A redirect link: "?code=" → exchange; "#access_token=…" → session (checked with the service);
  // "error"/"error_description" in the query or fragment → AuthException with that description.
  engine::Task<AuthResponse> getSessionFromUrl(std::string link);

  // Refreshes now (`tokenRefreshed`). A refused refresh token signs out (`signedOut`) and raises
  // the service's AuthException; transport errors and 5xx are raised and change nothing.
  engine::Task<Session> refreshSession();

  // The access token a request should carry now: it waits for a refresh in progress and renews a
  // session that has run out (a machine that slept). None when nobody is signed in.
  engine::Task<std::optional<std::string>> accessTokenForRequest();
  // The service refused `rejected`: a renewed token to try once more with, or none.
  engine::Task<std::optional<std::string>> accessTokenAfterRejection(std::string rejected);

  const std::string& sessionStorageKey() const { return options_.storageKey; }
  std::string verifierStorageKey() const { return options_.storageKey + "-code-verifier"; }

 private:
  engine::Task<void> restore();
  // Without an event the change is not announced (a restore announces once it is done).
  engine::Task<void> install(Session session, std::optional<AuthChangeEvent> event);
  engine::Task<void> drop(std::optional<AuthChangeEvent> event);
  engine::Task<void> persist();
  engine::Task<void> writeLoop();
  engine::Task<std::string> createVerifier(std::string flow);
  engine::Task<void> forgetVerifier();
  engine::Task<Session> refreshShared(bool announce);
  engine::Task<Session> refreshOnce(bool announce);
  engine::Task<void> autoRefresh();
  void scheduleRefresh();
  void scheduleRetry();
  void emit(AuthChangeEvent event);
  engine::Task<nlohmann::json> call(std::string method, std::string pathAndQuery,
                                    std::optional<nlohmann::json> body,
                                    std::optional<std::string> bearer) const;
  std::string redirectQuery(const std::optional<std::string>& redirectTo) const;

  AuthClientOptions options_;
  std::optional<Session> session_;
  // Moves on whenever the session is replaced or dropped; work that waited checks it afterwards.
  uint64_t generation_ = 0;
  engine::ReplayStream<AuthState> stream_;
  engine::Completer<void> ready_;
  bool started_ = false;
  int retryAttempt_ = 0;
  std::shared_ptr<engine::Completer<Session>> refreshing_;
  uint64_t persistWanted_ = 0;
  uint64_t persistDone_ = 0;
  std::shared_ptr<engine::Completer<void>> writer_;
  engine::Timer refreshTimer_;
  // Last member: destroyed first, so no task of ours outlives the fields it uses.
  engine::TaskScope scope_;
};

// A refresh failure worth retrying: no answer at all, or a 5xx/408/429 answer.
bool isRetryableAuthFailure(std::exception_ptr error);

}  // namespace vantrel
