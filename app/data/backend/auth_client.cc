/*
 * Talks to a Supabase-style auth service over HTTP and keeps the one signed-in session in memory,
 * mirrored to storage. Sign-in paths end in install, while sign-out and refused refreshes end in
 * drop. Both raise generation_, so an operation that awaited can tell the session changed under it
 * and leave the newer state alone. Events go out on stream_ as AuthState snapshots, and storage is
 * written through persist, whose single writer loop stores the newest session. start restores the
 * stored session once, and ready_ completes after the initial-session event.
 */
#include "app/data/backend/auth_client.h"

#include <algorithm>

#include "app/data/backend/pkce.h"
#include "app/data/backend/url_encoding.h"
#include "engine/log.h"
#include "engine/outcome.h"
#include "engine/timing.h"

namespace vantrel {

using nlohmann::json;

namespace {

constexpr const char* kApiVersion = "2024-01-01";

// A non-success status throws the exception built by authErrorFrom. An empty body yields an empty
// object, so callers like logout can ignore the answer. A body that is not JSON throws with the
// status only, never the body text.
engine::Task<json> sendAuth(std::shared_ptr<engine::HttpClient> http, engine::HttpRequest request) {
  auto response = co_await http->send(std::move(request));
  if (!response.ok()) throw authErrorFrom(response);
  if (response.body.empty()) co_return json::object();
  json parsed = json::parse(response.body, nullptr, false);
  if (parsed.is_discarded()) {
    throw AuthException("The answer is not valid JSON", std::to_string(response.status));
  }
  co_return parsed;
}

// True only when access_token is present and is a string. signUp uses this to tell an immediate
// session from a pending confirmation.
bool carriesSession(const json& answer) {
  auto it = answer.find("access_token");
  return answer.is_object() && it != answer.end() && it->is_string();
}

// The service refused the refresh token itself (as opposed to not answering properly).
bool refusedByService(const AuthException& e) {
  // 408 and 429 are 4xx codes meaning "try later", not refusals. So 400 or 401 count as refused,
  // while 408, 429 and any 5xx do not.
  int status = e.httpStatus();
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

std::string describe(std::exception_ptr error) {
  return engine::describeException(error);
}

}  // namespace

// Rethrows the error to sort it by type. Timeouts and transport failures are retryable, an
// AuthException is retryable unless the service refused it, and anything else is not.
bool isRetryableAuthFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const engine::TimeoutError&) {
    return true;
  } catch (const engine::HttpTransportError&) {
    return true;
  } catch (const AuthException& e) {
    return !refusedByService(e);
  } catch (...) {
    return false;
  }
}

// Trailing slashes are stripped so paths that begin with "/" join without a doubled slash:
// ".../auth/v1/" becomes ".../auth/v1".
AuthClient::AuthClient(AuthClientOptions options) : options_(std::move(options)) {
  while (options_.authUrl.ends_with('/')) options_.authUrl.pop_back();
}

// The timer is cancelled before the spawned tasks because its callbacks capture this and would
// otherwise spawn work on a destroyed client.
AuthClient::~AuthClient() {
  refreshTimer_.cancel();
  scope_.cancelAll();
}

std::optional<User> AuthClient::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->user;
}

// ---- plumbing ---------------------------------------------------------------------------------

engine::Task<json> AuthClient::call(std::string method, std::string pathAndQuery,
                                    std::optional<json> body,
                                    std::optional<std::string> bearer) const {
  engine::HttpRequest request;
  request.method = std::move(method);
  request.url = options_.authUrl + pathAndQuery;
  request.headers.add("apikey", options_.apiKey);
  // When no token is given, the api key is also sent as the bearer; the unauthenticated endpoints
  // are called this way.
  request.headers.add("Authorization", "Bearer " + bearer.value_or(options_.apiKey));
  request.headers.add("X-Supabase-Api-Version", kApiVersion);
  request.headers.add("Accept", "application/json");
  if (body) {
    request.headers.add("Content-Type", "application/json");
    request.body = body->dump();
  }
  return sendAuth(options_.http, std::move(request));
}

std::string AuthClient::redirectQuery(const std::optional<std::string>& redirectTo) const {
  // An absent or empty target adds nothing to the path.
  if (!redirectTo || redirectTo->empty()) return "";
  return "?redirect_to=" + url_encoding::encode(*redirectTo);
}

void AuthClient::emit(AuthChangeEvent event) {
  // The event carries a copy of the session as it is at this moment, or no session.
  stream_.add(AuthState{event, session_});
}

engine::Task<void> AuthClient::persist() {
  // Writes run on worker threads and could finish out of order; one writer at a time, always
  // writing the newest state, keeps the store equal to memory once the last write is done.
  ++persistWanted_;
  // A running loop rechecks persistWanted_ before it finishes, so waiting for it is enough to have
  // this state stored.
  if (writer_) {
    auto running = writer_->future();
    co_await running;
    co_return;
  }
  writer_ = std::make_shared<engine::Completer<void>>();
  auto done = writer_->future();  // taken first: a store that never waits finishes inside spawn
  scope_.spawn(writeLoop());
  co_await done;
}

engine::Task<void> AuthClient::writeLoop() {
  auto storage = options_.storage;
  // Example: a write for version 1 is under way when two more calls raise persistWanted_ to 3.
  // After that write persistDone_ is 1, so the loop runs again with version 3 and writes the
  // session as it is then; version 2 is never written separately.
  while (persistDone_ < persistWanted_) {
    const uint64_t version = persistWanted_;
    std::optional<std::string> text;
    if (session_) text = session_->toJson().dump();
    try {
      if (text) {
        co_await storage->write(options_.storageKey, *text);
      } else {
        co_await storage->remove(options_.storageKey);
      }
    } catch (const std::exception& e) {
      engine::log(std::string("[Supabase] Session could not be stored: ") + e.what());
    }
    persistDone_ = version;
  }
  // writer_ is cleared before completing, so a waiter that calls persist again on waking starts a
  // new loop instead of joining the finished one.
  auto writer = std::move(writer_);
  writer_.reset();
  writer->complete();
}

engine::Task<std::string> AuthClient::createVerifier(std::string flow) {
  std::string verifier = pkce::generateVerifier();
  // All flows share one storage slot, so starting a flow overwrites the verifier and flow of any
  // earlier one.
  json stored = {{"verifier", verifier}, {"flow", flow}};
  co_await options_.storage->write(verifierStorageKey(), stored.dump());
  co_return verifier;
}

// Failures are only logged, so the flows that clean up here are never interrupted by storage
// errors.
engine::Task<void> AuthClient::forgetVerifier() {
  try {
    co_await options_.storage->remove(verifierStorageKey());
  } catch (const std::exception& e) {
    engine::log(std::string("[Supabase] Code verifier could not be deleted: ") + e.what());
  }
}

engine::Task<void> AuthClient::install(Session session, std::optional<AuthChangeEvent> event) {
  session_ = std::move(session);
  // Raising generation_ tells any refreshOnce still waiting on the network that its session has
  // been replaced.
  ++generation_;
  retryAttempt_ = 0;
  scheduleRefresh();
  // Listeners hear of the change before storage is written; persist is awaited only afterwards.
  if (event) emit(*event);
  co_await persist();
}

engine::Task<void> AuthClient::drop(std::optional<AuthChangeEvent> event) {
  // Cancelling the timer first ensures no refresh fires for the session being removed.
  refreshTimer_.cancel();
  session_.reset();
  ++generation_;
  if (event) emit(*event);
  co_await persist();
}

// ---- start-up and refresh ---------------------------------------------------------------------

void AuthClient::start() {
  // Repeated calls do nothing, so restore runs only once.
  if (started_) return;
  started_ = true;
  scope_.spawn(restore());
}

engine::Task<void> AuthClient::restore() {
  std::optional<Session> stored;
  bool unreadable = false;
  try {
    if (auto text = co_await options_.storage->read(options_.storageKey)) {
      // Parse without exceptions: a parser message would quote the stored text, tokens included.
      json parsed = json::parse(*text, nullptr, false);
      if (parsed.is_discarded()) throw AuthException("the stored session is not valid JSON");
      // A Session::fromJson failure is caught below as well and treated like an unreadable entry.
      stored = Session::fromJson(parsed, engine::now());
    }
  } catch (const std::exception& e) {
    unreadable = true;
    engine::log(std::string("[Supabase] Stored session could not be read: ") + e.what());
  }
  if (session_) {
    // Someone signed in while we were reading; that session wins over the stored one.
    emit(AuthChangeEvent::initialSession);
    ready_.complete();
    co_return;
  }
  if (!stored) {
    emit(AuthChangeEvent::initialSession);
    ready_.complete();
    // With session_ empty, persist removes the stored key.
    if (unreadable) co_await persist();  // clears the damaged entry
    co_return;
  }
  session_ = std::move(stored);
  ++generation_;
  std::exception_ptr error;
  if (options_.autoRefresh && session_->expiresWithin(kRefreshMargin, engine::now())) {
    // Renewed before anyone hears of it: the first loads after a night's sleep would otherwise go
    // out with a token the service refuses. A refused refresh token leaves nobody signed in.
    try {
      // With announce false, no tokenRefreshed or signedOut event goes out; the initialSession
      // event below carries whatever the refresh left.
      co_await refreshShared(false);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) engine::log("[Supabase] Session refresh failed: " + describe(error));
  }
  emit(AuthChangeEvent::initialSession);
  ready_.complete();
  // Only a retryable failure with the session still present gets a retry. A refused refresh has
  // already dropped the session, and after any other failure no timer is set.
  if (error && session_ && isRetryableAuthFailure(error)) {
    scheduleRetry();
  } else if (!error) {
    scheduleRefresh();
  }
}

void AuthClient::scheduleRefresh() {
  refreshTimer_.cancel();
  if (!options_.autoRefresh || !session_) return;
  // expiresAt is in seconds since the epoch, and the refresh falls due kRefreshMargin before it.
  const auto due = engine::WallTime(std::chrono::seconds(session_->expiresAt)) - kRefreshMargin;
  auto wait = std::chrono::duration_cast<engine::Millis>(due - engine::now());
  // If the refresh is already due, even for an expired session, it runs on the next loop turn
  // rather than inside this call.
  if (wait <= engine::Millis{0}) {
    refreshTimer_ = engine::Loop::current().schedule(engine::Millis{0},
                                                     [this] { scope_.spawn(autoRefresh()); });
    return;
  }
  // The loop's timers do not count the time the machine slept: wake up at least once a minute
  // and compare the expiry with the wall clock again.
  wait = std::min<engine::Millis>(wait, kClockCheckInterval);
  // This callback only re-evaluates the expiry; the refresh itself is spawned by the pass that
  // finds it due.
  refreshTimer_ = engine::Loop::current().schedule(wait, [this] { scheduleRefresh(); });
}

void AuthClient::checkExpiryNow() {
  // A refresh under way or a retry waiting for its turn already covers it.
  if (refreshing_ || retryAttempt_ > 0) return;
  scheduleRefresh();
}

void AuthClient::scheduleRetry() {
  refreshTimer_.cancel();
  if (!options_.autoRefresh || !session_) return;
  // Delays run 2, 4, 8, 16, 32 and 64 seconds for attempts 0 to 5 and stay at 64 afterwards, each
  // also capped at kMaxRetryDelay. The shift limit stops the delay from growing further. install
  // resets retryAttempt_ to 0.
  const int shift = std::min(retryAttempt_, 5);
  auto wait =
      std::min<std::chrono::seconds>(std::chrono::seconds(int64_t{2} << shift), kMaxRetryDelay);
  ++retryAttempt_;
  engine::log("[Supabase] Session refresh will be retried in " + std::to_string(wait.count()) +
              " s");
  refreshTimer_ = engine::Loop::current().schedule(wait, [this] { scope_.spawn(autoRefresh()); });
}

engine::Task<void> AuthClient::autoRefresh() {
  // attempt turns the failure into a value, so no error escapes this spawned task.
  std::exception_ptr error = (co_await engine::attempt(refreshSession())).error();
  if (!error) co_return;
  engine::log("[Supabase] Session refresh failed: " + describe(error));
  // Retries stop once the session is gone, for example after a refused token has dropped it.
  if (session_ && isRetryableAuthFailure(error)) scheduleRetry();
}

engine::Task<Session> AuthClient::refreshSession() {
  co_return co_await refreshShared(true);
}

engine::Task<std::optional<std::string>> AuthClient::accessTokenForRequest() {
  // A running refresh is awaited whatever its outcome. Otherwise a refresh starts only when the
  // token expires within kRequestMargin. Failures are swallowed, so the caller may get a stale
  // token or none.
  if (refreshing_) {
    auto pending = refreshing_->future();
    try {
      co_await pending;
    } catch (...) {
      // The refresh reports its own failure; the request goes with what is left.
    }
  } else if (session_ && options_.autoRefresh &&
             session_->expiresWithin(kRequestMargin, engine::now())) {
    try {
      co_await refreshSession();
    } catch (...) {
    }
  }
  if (!session_) co_return std::nullopt;
  co_return session_->accessToken;
}

engine::Task<std::optional<std::string>> AuthClient::accessTokenAfterRejection(
    std::string rejected) {
  if (!session_) co_return std::nullopt;
  // Someone renewed the session while the request travelled: try with that one.
  if (session_->accessToken != rejected && !refreshing_) co_return session_->accessToken;
  try {
    co_await refreshSession();
  } catch (...) {
    co_return std::nullopt;
  }
  // Returning nothing when the refresh left the same token stops the caller from retrying with a
  // token already rejected.
  if (!session_ || session_->accessToken == rejected) co_return std::nullopt;
  co_return session_->accessToken;
}

engine::Task<Session> AuthClient::refreshShared(bool announce) {
  // Concurrent callers join the running refresh and receive its session or its error; the announce
  // value of the first caller applies to all of them.
  if (refreshing_) {
    auto pending = refreshing_->future();
    co_return co_await pending;
  }
  auto mine = std::make_shared<engine::Completer<Session>>();
  refreshing_ = mine;
  std::exception_ptr error;
  std::optional<Session> fresh;
  try {
    fresh = co_await refreshOnce(announce);
  } catch (...) {
    error = std::current_exception();
  }
  // Only the completer this call installed is cleared, in case another one has replaced it since.
  if (refreshing_ == mine) refreshing_.reset();
  if (error) {
    // Waiting callers receive the error first, then it is rethrown to this caller.
    mine->completeError(error);
    std::rethrow_exception(error);
  }
  mine->complete(*fresh);
  co_return *fresh;
}

engine::Task<Session> AuthClient::refreshOnce(bool announce) {
  if (!session_) throw AuthException("No user is signed in", "", "session_missing");
  // The generation and refresh token are captured before the await, so a session replaced during
  // the call does not change what is sent or what is judged stale.
  const uint64_t generation = generation_;
  const std::string refreshToken = session_->refreshToken;
  json answer;
  std::exception_ptr refused;
  try {
    answer = co_await call("POST", "/token?grant_type=refresh_token",
                           json{{"refresh_token", refreshToken}}, std::nullopt);
  } catch (const AuthException& e) {
    // Only a refusal is handled here. Timeouts and other failures propagate with the session
    // untouched, leaving retries to the caller.
    if (!refusedByService(e)) throw;
    refused = std::current_exception();
  }
  if (refused) {
    // The session is dropped only if it is still the one whose token was refused.
    if (generation == generation_) {
      co_await drop(announce ? std::optional(AuthChangeEvent::signedOut) : std::nullopt);
    }
    std::rethrow_exception(refused);
  }
  Session fresh = Session::fromJson(answer, engine::now());
  if (generation != generation_) co_return fresh;  // signed out or in meanwhile: leave that be
  // With announce false, as at start-up, the new session is installed without a tokenRefreshed
  // event.
  co_await install(fresh, announce ? std::optional(AuthChangeEvent::tokenRefreshed) : std::nullopt);
  co_return fresh;
}

// ---- sign-up, sign-in, sign-out ---------------------------------------------------------------

engine::Task<AuthResponse> AuthClient::signUp(std::string email, std::string password, json data,
                                              std::optional<std::string> emailRedirectTo) {
  // The confirmation link then carries a code that only this machine can trade for a session.
  std::string verifier = co_await createVerifier("signup");
  json body = {{"email", email},
               {"password", password},
               {"data", data.is_null() ? json::object() : data},
               {"code_challenge", pkce::challengeFor(verifier)},
               {"code_challenge_method", "s256"}};
  json answer =
      co_await call("POST", "/signup" + redirectQuery(emailRedirectTo), body, std::nullopt);
  AuthResponse response;
  // An answer that carries a session means no confirmation is needed, so the verifier is discarded
  // and the user is signed in at once.
  if (carriesSession(answer)) {
    Session session = Session::fromJson(answer, engine::now());
    response.user = session.user;
    response.session = session;
    co_await forgetVerifier();
    co_await install(std::move(session), AuthChangeEvent::signedIn);
    co_return response;
  }
  // The user object may arrive nested under "user" or as the answer itself.
  const json& user =
      answer.contains("user") && answer["user"].is_object() ? answer["user"] : answer;
  // An address that is already registered and confirmed is answered like a new one, but with a
  // stand-in user that has no identities: no mail went out, so there is nothing to wait for.
  if (const auto it = user.find("identities"); it != user.end() && it->is_array() && it->empty()) {
    co_await forgetVerifier();
    throw AuthException("User already registered", "422", "user_already_exists");
  }
  // Otherwise no session is installed and the user waits for the mail. The stored verifier stays
  // so that exchangeCodeForSession can redeem the link's code.
  response.user = User::fromJson(user);
  co_return response;
}

engine::Task<AuthResponse> AuthClient::signInWithPassword(std::string email, std::string password) {
  json answer = co_await call("POST", "/token?grant_type=password",
                              json{{"email", email}, {"password", password}}, std::nullopt);
  // A malformed answer throws from fromJson before anything is installed.
  Session session = Session::fromJson(answer, engine::now());
  AuthResponse response{session, session.user};
  co_await install(std::move(session), AuthChangeEvent::signedIn);
  co_return response;
}

engine::Task<void> AuthClient::signOut() {
  if (session_) {
    const std::string token = session_->accessToken;
    try {
      co_await call("POST", "/logout?scope=global", std::nullopt, token);
    } catch (const AuthException& e) {
      // The service no longer knows this session: signing out locally is all that is left.
      const int status = e.httpStatus();
      // Any other failure is rethrown before local state changes, so the session stays in place.
      if (status != 401 && status != 403 && status != 404) throw;
    }
  }
  // Any pending browser flow is abandoned along with the session.
  co_await forgetVerifier();
  co_await drop(AuthChangeEvent::signedOut);
}

// ---- the user ---------------------------------------------------------------------------------

engine::Task<User> AuthClient::getUser() {
  if (!session_) throw AuthException("No user is signed in", "", "session_missing");
  const std::string token = session_->accessToken;
  json answer = co_await call("GET", "/user", std::nullopt, token);
  User user = User::fromJson(answer);
  // The answer is kept only if the session still holds the token that was used, so a refresh or
  // sign-out during the call wins. Unlike updateUser, no event is emitted.
  if (session_ && session_->accessToken == token) {
    session_->user = user;
    session_->userJson = answer;
    co_await persist();
  }
  co_return user;
}

engine::Task<User> AuthClient::updateUser(UserAttributes attributes,
                                          std::optional<std::string> emailRedirectTo) {
  if (!session_) throw AuthException("No user is signed in", "", "session_missing");
  const std::string token = session_->accessToken;
  // Only the attributes that are set go into the body; with none set, an empty object is sent.
  json body = json::object();
  if (attributes.email) body["email"] = *attributes.email;
  if (attributes.password) body["password"] = *attributes.password;
  if (attributes.data) body["data"] = *attributes.data;
  json answer = co_await call("PUT", "/user" + redirectQuery(emailRedirectTo), body, token);
  User user = User::fromJson(answer);
  if (session_ && session_->accessToken == token) {
    session_->user = user;
    session_->userJson = answer;
    emit(AuthChangeEvent::userUpdated);
    co_await persist();
  }
  co_return user;
}

engine::Task<void> AuthClient::resetPasswordForEmail(std::string email,
                                                     std::optional<std::string> redirectTo) {
  // The "recovery" flow makes exchangeCodeForSession announce passwordRecovery instead of
  // signedIn.
  std::string verifier = co_await createVerifier("recovery");
  json body = {{"email", email},
               {"code_challenge", pkce::challengeFor(verifier)},
               {"code_challenge_method", "s256"}};
  co_await call("POST", "/recover" + redirectQuery(redirectTo), body, std::nullopt);
}

engine::Task<void> AuthClient::resend(std::string email, std::string type,
                                      std::optional<std::string> emailRedirectTo) {
  // No session or verifier is involved; only the address and the mail type are sent.
  co_await call("POST", "/resend" + redirectQuery(emailRedirectTo),
                json{{"type", type}, {"email", email}}, std::nullopt);
}

engine::Task<std::vector<UserIdentity>> AuthClient::getUserIdentities() {
  // Going through getUser also refreshes the user stored in the session.
  User user = co_await getUser();
  co_return user.identities;
}

engine::Task<void> AuthClient::unlinkIdentity(UserIdentity identity) {
  if (!session_) throw AuthException("No user is signed in", "", "session_missing");
  if (identity.identityId.empty()) {
    throw AuthException("The identity has no identity_id to unlink", "", "identity_not_found");
  }
  const std::string token = session_->accessToken;
  // The id is percent-encoded as a single path segment, so a "/" in it cannot change the path.
  co_await call("DELETE", "/user/identities/" + url_encoding::encode(identity.identityId),
                std::nullopt, token);
}

// ---- browser flows ----------------------------------------------------------------------------

engine::Task<std::string> AuthClient::getOAuthSignInUrl(std::string provider,
                                                        std::string redirectTo,
                                                        std::optional<std::string> scopes) {
  // Stored before the address exists, so a redirect that comes back fast still finds it.
  std::string verifier = co_await createVerifier("oauth");
  url_encoding::QueryPairs query = {{"provider", provider},
                                    {"redirect_to", redirectTo},
                                    {"flow_type", "pkce"},
                                    {"code_challenge", pkce::challengeFor(verifier)},
                                    {"code_challenge_method", "s256"}};
  // An empty scopes string is left out rather than sent as an empty parameter.
  if (scopes && !scopes->empty()) query.emplace_back("scopes", *scopes);
  co_return options_.authUrl + "/authorize?" + url_encoding::buildQuery(query);
}

engine::Task<AuthResponse> AuthClient::exchangeCodeForSession(std::string authCode) {
  std::string verifier;
  std::string flow;
  try {
    // A read or parse failure leaves verifier empty, which is reported below as a missing
    // verifier.
    if (auto text = co_await options_.storage->read(verifierStorageKey())) {
      json stored = json::parse(*text, nullptr, false);
      if (stored.is_object()) {
        verifier = stored.value("verifier", "");
        flow = stored.value("flow", "");
      }
    }
  } catch (const std::exception& e) {
    engine::log(std::string("[Supabase] Code verifier could not be read: ") + e.what());
  }

  std::exception_ptr error;
  AuthResponse response;
  if (verifier.empty()) {
    error = std::make_exception_ptr(
        AuthException("This sign-in link was started elsewhere or has expired. Please try again.",
                      "", "code_verifier_missing"));
  } else {
    try {
      json answer =
          co_await call("POST", "/token?grant_type=pkce",
                        json{{"auth_code", authCode}, {"code_verifier", verifier}}, std::nullopt);
      Session session = Session::fromJson(answer, engine::now());
      response = {session, session.user};
      co_await install(std::move(session), flow == "recovery" ? AuthChangeEvent::passwordRecovery
                                                              : AuthChangeEvent::signedIn);
    } catch (...) {
      error = std::current_exception();
    }
  }
  // The verifier is removed in every outcome, so it serves at most one exchange.
  co_await forgetVerifier();
  if (error) std::rethrow_exception(error);
  co_return response;
}

engine::Task<AuthResponse> AuthClient::getSessionFromUrl(std::string link) {
  const auto parts = engine::splitUrl(link);
  const auto query = url_encoding::parseQuery(parts.query);
  const auto fragment = url_encoding::parseQuery(parts.fragment);

  // Error parameters are checked in the query before the fragment. Any error found throws before a
  // code or token is looked at.
  for (const auto* pairs : {&query, &fragment}) {
    const std::string* description = url_encoding::findValue(*pairs, "error_description");
    const std::string* error = url_encoding::findValue(*pairs, "error");
    if (!description && !error) continue;
    const std::string* errorCode = url_encoding::findValue(*pairs, "error_code");
    // The message prefers error_description, then error, then a fixed text.
    std::string message = description && !description->empty() ? *description
                          : error && !error->empty()           ? *error
                                                               : "Sign-in failed";
    std::string code = errorCode ? *errorCode : error ? *error : "";
    // Only an all-digit error_code becomes the status. "403" gives status "403", while
    // "otp_expired" gives an empty status with code "otp_expired".
    std::string status = errorCode && !errorCode->empty() &&
                                 std::all_of(errorCode->begin(), errorCode->end(),
                                             [](char c) { return c >= '0' && c <= '9'; })
                             ? *errorCode
                             : "";
    throw AuthException(message, status, code);
  }

  // Query values shadow fragment values of the same name.
  auto lookup = [&](std::string_view key) -> const std::string* {
    if (auto* v = url_encoding::findValue(query, key)) return v;
    return url_encoding::findValue(fragment, key);
  };
  // A non-empty code means the PKCE flow, which goes to exchangeCodeForSession.
  if (const std::string* code = lookup("code"); code && !code->empty()) {
    co_return co_await exchangeCodeForSession(*code);
  }
  const std::string* accessToken = lookup("access_token");
  if (!accessToken || accessToken->empty()) {
    throw AuthException("The link carries no sign-in data", "", "no_session_in_link");
  }
  json sessionJson = {{"access_token", *accessToken}};
  for (const char* key : {"refresh_token", "token_type"}) {
    if (auto* v = lookup(key)) sessionJson[key] = *v;
  }
  for (const char* key : {"expires_in", "expires_at"}) {
    if (auto* v = lookup(key)) sessionJson[key] = *v;  // numbers as text; Session reads both
  }
  const std::string* type = lookup("type");
  const bool recovery = type && *type == "recovery";
  const std::string token = *accessToken;
  // The user is fetched with the link's token before anything is installed. If that call fails,
  // the current session stays as it is.
  sessionJson["user"] = co_await call("GET", "/user", std::nullopt, token);
  Session session = Session::fromJson(sessionJson, engine::now());
  AuthResponse response{session, session.user};
  // A link with type=recovery announces passwordRecovery instead of signedIn.
  co_await install(std::move(session),
                   recovery ? AuthChangeEvent::passwordRecovery : AuthChangeEvent::signedIn);
  co_return response;
}

}  // namespace vantrel
