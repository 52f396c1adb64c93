// The session's life: kept in a private file or the keyring, restored at start, refreshed a minute
// before it expires, retried with back-off while the network is down, dropped when refused.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/data/backend/session_storage.h"
#include "backend_test_support.h"

using namespace backend_test;
using engine::Millis;
using vantrel::AuthChangeEvent;
namespace fs = std::filesystem;

namespace {

// A private temporary directory, removed afterwards.
struct TempDir {
  // Filled by mkdtemp, which replaces the XXXXXX suffix with a unique one and creates the
  // directory with mode 0700.
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vantrel-session-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  // Removed recursively, including any files a test wrote inside it.
  ~TempDir() { fs::remove_all(path); }
};

// Only the permission bits; the & 0777 masks off the file-type bits of st_mode.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Answers refresh requests from a script: each entry is the status to answer (200 gives a new
// session that lives an hour, numbered by the call).
struct RefreshScript {
  // Status for each refresh call in order; calls beyond the list's end are answered 200.
  std::vector<int> statuses;
  std::vector<int64_t> calledAt;  // virtual unix seconds
  // Counts only refresh-grant requests that reach the handler. Sign-ins and dropped connections
  // are not counted.
  int calls = 0;
};

// Replaces the token route with a refresh server. `h` is captured by reference, so the harness
// must outlive the route. `delay` holds back each answer by that much loop time.
void serveRefresh(AuthHarness& h, std::shared_ptr<RefreshScript> script, Millis delay = Millis{0}) {
  h.http->on(
      "POST", "/auth/v1/token",
      [&h, script](const engine::HttpRequest& r) {
        // Any other grant, such as a password sign-in, gets a 400 that is not in the script, so an
        // unexpected sign-in shows up as a failure.
        if (engine::splitUrl(r.url).query != "grant_type=refresh_token") {
          return FakeHttpClient::json(400,
                                      {{"code", "unexpected"}, {"message", "unexpected grant"}});
        }
        // The time is recorded before the status is chosen, so failing attempts are timed too.
        script->calledAt.push_back(h.now());
        int status = script->calls < static_cast<int>(script->statuses.size())
                         ? script->statuses[script->calls]
                         : 200;
        ++script->calls;
        if (status == 200) {
          // Numbered after the increment, so the first accepted refresh gives AT-r1/RT-r1 and the
          // third gives AT-r3.
          auto n = std::to_string(script->calls);
          return FakeHttpClient::json(200, sessionJson("AT-r" + n, "RT-r" + n, h.now() + 3600));
        }
        if (status == 400) {
          return FakeHttpClient::json(400, {{"code", "refresh_token_already_used"},
                                            {"message", "Invalid Refresh Token: Already Used"}});
        }
        return FakeHttpClient::text(status, "unavailable");
      },
      delay);
}

// Reads the in-memory store directly under the client's own key, bypassing the client, and parses
// what is there.
std::optional<json> storedSession(AuthHarness& h) {
  auto it = h.memory().values.find(h.auth->sessionStorageKey());
  if (it == h.memory().values.end()) return std::nullopt;
  return json::parse(it->second);
}

}  // namespace

// ---- file store -------------------------------------------------------------------------------

TEST(FileSessionStorage, FileIsPrivateFromTheStartAndReplacedWhole) {
  TempDir dir;
  // Neither data nor vantrel exists yet, so the first write must create both directories.
  const fs::path file = dir.path / "data" / "vantrel" / "session.json";
  const mode_t previous = ::umask(0);  // a permissive umask must not widen the file's mode
  FakeLoop loop;
  vantrel::FileSessionStorage storage(file);

  ASSERT_TRUE(runOn(loop, storage.write("session", "secret-one")).value);
  ::umask(previous);
  EXPECT_EQ(modeOf(file), 0600u);
  // The created parent directory is 0700 even with umask 0.
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);

  // A second key goes into the same file, so one file holds every key.
  ASSERT_TRUE(runOn(loop, storage.write("verifier", "v")).value);
  // Rewriting one key replaces the whole file and keeps the other key and the 0600 mode.
  ASSERT_TRUE(runOn(loop, storage.write("session", "secret-two")).value);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(*runOn(loop, storage.read("session")).value, std::optional<std::string>("secret-two"));
  EXPECT_EQ(*runOn(loop, storage.read("verifier")).value, std::optional<std::string>("v"));
  EXPECT_FALSE(runOn(loop, storage.read("other")).value->has_value());
  // Nothing but the file itself is left in the directory (no temporary copies).
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);

  runOn(loop, storage.remove("session"));
  runOn(loop, storage.remove("verifier"));
  // The file is deleted once its last key is removed.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(runOn(loop, storage.remove("verifier")).value);  // removing twice is fine
}

TEST(FileSessionStorage, DamagedFileReadsAsEmptyAndIsOverwritten) {
  TempDir dir;
  const fs::path file = dir.path / "session.json";
  // Written before the store exists, so the store's first read meets unparsable content.
  std::ofstream(file) << "{not json";
  FakeLoop loop;
  vantrel::FileSessionStorage storage(file);
  auto read = runOn(loop, storage.read("session"));
  ASSERT_TRUE(read.value) << read.message();
  // The damaged file reads as no value rather than an error.
  EXPECT_FALSE(read.value->has_value());
  ASSERT_TRUE(runOn(loop, storage.write("session", "s")).value);
  EXPECT_EQ(*runOn(loop, storage.read("session")).value, std::optional<std::string>("s"));
}

TEST(PreferredSessionStorage, FallsBackToTheFileWhenTheKeyringFails) {
  // Each method counts the call, then throws. The co_return makes each one a coroutine, so the
  // throw happens inside the returned task rather than at the call.
  struct BrokenKeyring : vantrel::SessionStorage {
    int calls = 0;
    engine::Task<std::optional<std::string>> read(std::string) override {
      ++calls;
      throw std::runtime_error("no Secret Service");
      co_return std::nullopt;
    }
    engine::Task<void> write(std::string, std::string) override {
      ++calls;
      throw std::runtime_error("no Secret Service");
      co_return;
    }
    engine::Task<void> remove(std::string) override {
      ++calls;
      throw std::runtime_error("no Secret Service");
      co_return;
    }
  };
  FakeLoop loop;
  auto keyring = std::make_shared<BrokenKeyring>();
  auto file = std::make_shared<vantrel::MemorySessionStorage>();
  vantrel::PreferredSessionStorage storage(keyring, file, true);
  // The write succeeds even though the keyring throws: it lands in the file store and turns
  // keyring use off.
  ASSERT_TRUE(runOn(loop, storage.write("session", "s")).value);
  EXPECT_FALSE(storage.usingKeyring());
  EXPECT_EQ(file->values.at("session"), "s");
  EXPECT_EQ(*runOn(loop, storage.read("session")).value, std::optional<std::string>("s"));
  EXPECT_EQ(keyring->calls, 1);  // not asked again once it failed

  vantrel::PreferredSessionStorage noBus(keyring, file, false);
  runOn(loop, noBus.read("session"));
  // With the keyring disabled from the start, the read does not touch it at all.
  EXPECT_EQ(keyring->calls, 1);
}

TEST(PreferredSessionStorage, KeyringWinsAndTakesOverWhatAFileRunLeftBehind) {
  FakeLoop loop;
  auto keyring = std::make_shared<vantrel::MemorySessionStorage>();
  auto file = std::make_shared<vantrel::MemorySessionStorage>();
  file->values["session"] = "from-file";
  vantrel::PreferredSessionStorage storage(keyring, file, true);
  // The keyring has nothing yet, so the read falls back to the file's value.
  EXPECT_EQ(*runOn(loop, storage.read("session")).value, std::optional<std::string>("from-file"));
  ASSERT_TRUE(runOn(loop, storage.write("session", "fresh")).value);
  EXPECT_EQ(keyring->values.at("session"), "fresh");
  // A keyring write also drops the file's copy, so the secret ends up in one place only.
  EXPECT_FALSE(file->values.contains("session"));
  EXPECT_EQ(*runOn(loop, storage.read("session")).value, std::optional<std::string>("fresh"));
  EXPECT_TRUE(storage.usingKeyring());
  runOn(loop, storage.remove("session"));
  // The remove clears the keyring, which now holds the only copy.
  EXPECT_TRUE(keyring->values.empty());
}

// ---- restore ----------------------------------------------------------------------------------

TEST(SessionRestore, NothingStoredGivesAnInitialSessionWithoutSession) {
  // Nothing is stored, so start announces exactly one initialSession with no session and completes
  // ready() without any request.
  AuthHarness h;
  h.auth->start();
  h.loop.runUntilIdle();
  ASSERT_EQ(h.kinds(), std::vector{AuthChangeEvent::initialSession});
  EXPECT_FALSE(h.events[0].session);
  EXPECT_TRUE(h.auth->ready().isCompleted());
  EXPECT_TRUE(h.http->requests().empty());
}

TEST(SessionRestore, SessionSurvivesARestartThroughTheFile) {
  TempDir dir;
  auto storage = std::make_shared<vantrel::FileSessionStorage>(dir.path / "session.json");
  AuthHarness h(storage);
  // Also checks that the file store writes the session file with mode 0600.
  h.signIn("AT-1", "RT-1", 3600);
  EXPECT_EQ(modeOf(dir.path / "session.json"), 0600u);

  // Same storage, new client and empty event list.
  h.restart();
  h.auth->start();
  h.loop.runUntilIdle();
  ASSERT_EQ(h.kinds(), std::vector{AuthChangeEvent::initialSession});
  ASSERT_TRUE(h.events[0].session);
  EXPECT_EQ(h.events[0].session->accessToken, "AT-1");
  EXPECT_EQ(h.events[0].session->user.email, "ann@example.com");
  EXPECT_EQ(h.auth->currentSession()->refreshToken, "RT-1");
  // With an hour left, restore does not refresh, so the only token request is the original
  // sign-in.
  EXPECT_TRUE(h.http->requestsTo("POST", "/auth/v1/token").size() == 1u);  // only the sign-in
}

// A stored session that has run out (or is about to) is renewed before it is announced, so no
// listener ever starts with a token the service refuses.
TEST(SessionRestore, ExpiredStoredSessionIsRenewedBeforeItIsAnnounced) {
  struct Case {
    std::string name;
    int status;
    std::optional<std::string> announced;  // access token of the initial session
    std::optional<std::string> stored;     // refresh token kept in storage
  };
  // Each stored session expires 30 s from now, inside the refresh margin, so start refreshes
  // before announcing. Accepted: the new session is announced and stored. Refused: none is
  // announced and storage is cleared. Unavailable: the old session is kept.
  const Case cases[] = {
      {"accepted", 200, "AT-r1", "RT-r1"},
      {"refused", 400, std::nullopt, std::nullopt},
      // No answer: the old session is announced and the refresh retried shortly.
      {"unavailable", 503, "AT-old", "RT-old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthHarness h;
    h.memory().values[h.auth->sessionStorageKey()] =
        sessionJson("AT-old", "RT-old", h.now() + 30).dump();
    auto script = std::make_shared<RefreshScript>();
    script->statuses = {c.status};
    serveRefresh(h, script);
    h.auth->start();
    h.loop.runUntilIdle();
    ASSERT_EQ(h.kinds(), std::vector{AuthChangeEvent::initialSession});
    // The refresh body carries the stored refresh token.
    EXPECT_EQ(json::parse(h.http->last().body), (json{{"refresh_token", "RT-old"}}));
    ASSERT_EQ(h.events[0].session.has_value(), c.announced.has_value());
    if (c.announced) EXPECT_EQ(h.events[0].session->accessToken, *c.announced);
    auto stored = storedSession(h);
    ASSERT_EQ(stored.has_value(), c.stored.has_value());
    if (c.stored) EXPECT_EQ((*stored)["refresh_token"], *c.stored);
    // The script has one status, so the retry two seconds later gets a 200 and emits
    // tokenRefreshed.
    if (c.status == 503) {
      h.loop.advance(std::chrono::seconds(2));
      EXPECT_EQ(script->calls, 2);
      EXPECT_EQ(h.kinds().back(), AuthChangeEvent::tokenRefreshed);
    }
  }
}

TEST(SessionRestore, DamagedStoredSessionCountsAsNone) {
  AuthHarness h;
  // A session missing its refresh token and user is treated as absent, and it is deleted from
  // storage.
  h.memory().values[h.auth->sessionStorageKey()] = R"({"access_token":"AT-x"})";
  h.auth->start();
  h.loop.runUntilIdle();
  ASSERT_EQ(h.kinds(), std::vector{AuthChangeEvent::initialSession});
  EXPECT_FALSE(h.events[0].session);
  EXPECT_FALSE(storedSession(h));
}

// ---- refresh ----------------------------------------------------------------------------------

TEST(SessionRefresh, TimerFiresSixtySecondsBeforeExpiryAndRearms) {
  AuthHarness h;
  h.signIn("AT-1", "RT-1", 3600);
  const int64_t signedInAt = h.now();
  auto script = std::make_shared<RefreshScript>();
  serveRefresh(h, script);

  // Expiry is 3600 s away minus a 60 s margin, so the refresh is due at 3540 s. At 3539 s none has
  // been sent; one second later there is one.
  h.loop.advance(std::chrono::seconds(3539));
  EXPECT_EQ(script->calls, 0);
  h.loop.advance(std::chrono::seconds(1));
  ASSERT_EQ(script->calls, 1);
  EXPECT_EQ(script->calledAt[0], signedInAt + 3540);
  EXPECT_EQ(h.kinds().back(), AuthChangeEvent::tokenRefreshed);
  EXPECT_EQ(h.events.back().session->accessToken, "AT-r1");
  EXPECT_EQ((*storedSession(h))["access_token"], "AT-r1");

  // The next refresh follows the new expiry, with the rotated refresh token.
  h.loop.advance(std::chrono::seconds(3540));
  ASSERT_EQ(script->calls, 2);
  // The refreshed session lives 3600 s from 3540 s, so the next refresh comes at 3540 + 3540 =
  // 7080 s after sign-in.
  EXPECT_EQ(script->calledAt[1], signedInAt + 2 * 3540);
  EXPECT_EQ(json::parse(h.http->last().body), (json{{"refresh_token", "RT-r1"}}));
}

// A machine that slept past the expiry: the loop's timers did not run meanwhile, but the wall
// clock says the session is due, and the refresh follows within a minute of waking.
TEST(SessionRefresh, SleepPastTheExpiryRefreshesWithinAMinuteOfWaking) {
  AuthHarness h;
  h.signIn("AT-1", "RT-1", 3600);
  auto script = std::make_shared<RefreshScript>();
  serveRefresh(h, script);
  h.loop.advance(std::chrono::seconds(600));
  // setNow moves the wall clock without firing timers. The 3540 s timer still has about 2940 s to
  // go on the loop, so the refresh in the next 60 s must come from a periodic check of the wall
  // clock.
  h.loop.setNow(h.loop.now() + std::chrono::hours(8));
  EXPECT_EQ(script->calls, 0);
  h.loop.advance(std::chrono::seconds(60));
  ASSERT_EQ(script->calls, 1);
  EXPECT_EQ(h.auth->currentSession()->accessToken, "AT-r1");
}

// The resume signal comes first: the refresh leaves at once, not at the next minute's check; a
// session that is still good is left alone.
TEST(SessionRefresh, WakingSignalRefreshesADueSessionAtOnce) {
  AuthHarness h;
  h.signIn("AT-1", "RT-1", 3600);
  auto script = std::make_shared<RefreshScript>();
  serveRefresh(h, script);
  h.loop.advance(std::chrono::seconds(600));
  // Ten minutes in, the session is still good, so the check sends nothing.
  h.auth->checkExpiryNow();
  h.loop.advance(std::chrono::seconds(1));
  EXPECT_EQ(script->calls, 0) << "not due yet";
  h.loop.setNow(h.loop.now() + std::chrono::hours(8));
  h.auth->checkExpiryNow();
  h.loop.advance(std::chrono::seconds(1));  // not the next minute's check
  ASSERT_EQ(script->calls, 1);
  EXPECT_EQ(h.auth->currentSession()->accessToken, "AT-r1");
}

TEST(SessionRefresh, NetworkFailuresRetryWithGrowingDelaysAndKeepTheSession) {
  AuthHarness h;
  h.signIn("AT-1", "RT-1", 3600);
  // The first refresh is due at sign-in plus 3540 s.
  const int64_t due = h.now() + 3540;
  auto script = std::make_shared<RefreshScript>();
  script->statuses = {503, 502};  // then 200
  serveRefresh(h, script);
  // The dropped attempt never reaches the script's handler. That is why calledAt starts at due + 2
  // and the request count holds one more attempt than the script's calls.
  h.http->dropConnection("POST", "/auth/v1/token", 1);  // the very first attempt gets no answer

  // Delays of 2, 4 and 8 s put the handled attempts at due + 2, due + 6 and due + 14. The third
  // handled call is numbered 3, hence AT-r3.
  h.loop.advance(std::chrono::seconds(3540 + 2 + 4 + 8));
  // Attempts: at due (dropped), +2 s (503), +4 s (502), +8 s (accepted).
  EXPECT_EQ(script->calledAt, (std::vector<int64_t>{due + 2, due + 6, due + 14}));
  // One sign-in, one dropped attempt and three handled attempts.
  EXPECT_EQ(h.http->requestsTo("POST", "/auth/v1/token").size(), 1u + 1u + 3u);
  for (const auto& e : h.events) EXPECT_NE(e.event, AuthChangeEvent::signedOut);
  EXPECT_EQ(h.kinds().back(), AuthChangeEvent::tokenRefreshed);
  EXPECT_EQ(h.auth->currentSession()->accessToken, "AT-r3");
}

TEST(SessionRefresh, BackOffIsCappedAtOneMinute) {
  AuthHarness h;
  h.signIn("AT-1", "RT-1", 3600);
  auto script = std::make_shared<RefreshScript>();
  script->statuses = std::vector<int>(12, 503);
  serveRefresh(h, script);
  h.loop.advance(std::chrono::seconds(3540));
  // Doubling from 2 s gives 2, 4, 8, 16, 32, then 64 capped to 60, then 60. That is eight attempts
  // at due + 0, 2, 6, 14, 30, 62, 122 and 182 s. From index 6 on, the gaps are 60.
  h.loop.advance(std::chrono::seconds(2 + 4 + 8 + 16 + 32 + 60 + 60));
  ASSERT_EQ(script->calledAt.size(), 8u);
  for (size_t i = 6; i < script->calledAt.size(); ++i) {
    EXPECT_EQ(script->calledAt[i] - script->calledAt[i - 1], 60);
  }
  EXPECT_TRUE(h.auth->currentSession());
}

TEST(SessionRefresh, RefusedRefreshTokenSignsOutAndForgetsTheSession) {
  for (int status : {400, 401}) {
    SCOPED_TRACE(status);
    AuthHarness h;
    h.signIn("AT-1", "RT-1", 3600);
    ASSERT_TRUE(storedSession(h));
    // Every token request now gets a refusal carrying the status under test.
    h.http->on("POST", "/auth/v1/token", [status](const engine::HttpRequest&) {
      return FakeHttpClient::json(status,
                                  {{"code", "refresh_token_not_found"},
                                   {"message", "Invalid Refresh Token: Refresh Token Not Found"}});
    });
    // The refused refresh leaves signedOut as the last event, clears the current session and
    // deletes the stored one.
    h.loop.advance(std::chrono::seconds(3540));
    EXPECT_EQ(h.kinds().back(), AuthChangeEvent::signedOut);
    EXPECT_FALSE(h.events.back().session);
    EXPECT_FALSE(h.auth->currentSession());
    EXPECT_FALSE(storedSession(h));
    // Nothing is retried after a refusal.
    const auto sent = h.http->requests().size();
    h.loop.advance(std::chrono::minutes(10));
    EXPECT_EQ(h.http->requests().size(), sent);
  }
}

TEST(SessionRefresh, ConcurrentRefreshesShareOneRequest) {
  AuthHarness h;
  h.signIn("AT-1", "RT-1", 3600);
  auto script = std::make_shared<RefreshScript>();
  // Each answer arrives 500 ms after its request, so the second refresh, started at 100 ms,
  // overlaps the first still in flight.
  serveRefresh(h, script, Millis{500});
  TaskOutcome<vantrel::Session> a, b;
  engine::spawn(vantrel_test::record(h.auth->refreshSession(), &a));
  h.loop.advance(Millis{100});
  engine::spawn(vantrel_test::record(h.auth->refreshSession(), &b));
  // At 500 ms the single answer completes both tasks with the same token.
  h.loop.advance(Millis{400});
  ASSERT_TRUE(a.value && b.value) << a.message() << b.message();
  EXPECT_EQ(script->calls, 1);
  EXPECT_EQ(a.value->accessToken, b.value->accessToken);
}

// ---- sign-out ---------------------------------------------------------------------------------

TEST(SessionSignOut, OutcomeDependsOnWhatTheServiceSays) {
  // Only a 204 or a 401 ends the session locally. When the service is unreachable or answers 500,
  // signOut fails and keeps the session, its stored copy and the event stream unchanged.
  struct Case {
    std::string name;
    std::function<void(FakeHttpClient&)> serve;
    bool signedOut;
  };
  const std::vector<Case> cases = {
      {"accepted",
       [](FakeHttpClient& http) {
         http.on("POST", "/auth/v1/logout", [](const engine::HttpRequest&) {
           return engine::HttpResponse{204, {}, ""};
         });
       },
       true},
      {"session already unknown",
       [](FakeHttpClient& http) {
         http.on("POST", "/auth/v1/logout", [](const engine::HttpRequest&) {
           return FakeHttpClient::json(401, {{"code", "bad_jwt"}, {"message", "invalid JWT"}});
         });
       },
       true},
      {"service unreachable",
       [](FakeHttpClient& http) { http.dropConnection("POST", "/auth/v1/logout"); }, false},
      {"service failing",
       [](FakeHttpClient& http) {
         http.on("POST", "/auth/v1/logout",
                 [](const engine::HttpRequest&) { return FakeHttpClient::text(500, ""); });
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthHarness h;
    h.signIn();
    c.serve(*h.http);
    auto out = runOn(h.loop, h.auth->signOut());
    EXPECT_EQ(out.error == nullptr, c.signedOut) << out.message();
    EXPECT_EQ(!h.auth->currentSession(), c.signedOut);
    EXPECT_EQ(!storedSession(h), c.signedOut);
    EXPECT_EQ(h.kinds().back() == AuthChangeEvent::signedOut, c.signedOut);
    if (c.signedOut) {
      // No refresh timer survives the sign-out.
      const auto sent = h.http->requests().size();
      // Two hours is well past the 3540 s refresh point, so any refresh timer left running would
      // have sent a request.
      h.loop.advance(std::chrono::hours(2));
      EXPECT_EQ(h.http->requests().size(), sent);
    }
  }
}

// The listener joins after the sign-in and, once the loop runs, receives only the latest event,
// the signedIn one, carrying the session.
TEST(SessionEvents, LateListenerGetsTheLatestEventReplayed) {
  AuthHarness h;
  h.signIn();
  std::vector<vantrel::AuthState> late;
  auto sub =
      h.auth->onAuthStateChange().listen([&](const vantrel::AuthState& s) { late.push_back(s); });
  h.loop.runUntilIdle();
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].event, AuthChangeEvent::signedIn);
  EXPECT_EQ(late[0].session->accessToken, "AT-1");
  // authChangeEventName gives the enum's name as text.
  EXPECT_EQ(vantrel::authChangeEventName(late[0].event), "signedIn");
}
