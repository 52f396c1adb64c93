// The backend client against a private instance of the local backend (vantrel_test_backend: started
// once for this binary on a free port in a temporary directory, stopped at the end): sign-up,
// sign-in, REST queries with awkward values, the feed procedure, and a session that outlives a
// client restart.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "engine/glib_loop.h"
#include "engine/http_client.h"
#include "engine/task.h"
#include "local_backend_harness.h"
#include "tests/support/task_outcome.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using vantrel::AuthChangeEvent;
using vantrel::BackendClient;

namespace {

using local_backend::testing::Gateway;
using local_backend::testing::LocalBackend;

const Gateway* backend = nullptr;

using vantrel_test::await;
using vantrel_test::pumpFor;

// Accounts outlive a test on the shared backend, so each sign-up needs an address that earlier
// tests have not already registered.
std::string uniqueEmail() {
  std::random_device rd;
  return "it-" + std::to_string(rd()) + "@example.com";
}

// Each test gets a fresh fixture, but the backend it points at is shared by the whole binary, so
// data left by one test stays visible to the next.
class BackendIntegrationTest : public ::testing::Test {
 protected:
  // Installs the GLib loop once for the suite, before any test builds a client or awaits a task.
  static void SetUpTestSuite() { engine::GLibLoop::install(); }
  void SetUp() override {
    // A null instance means the backend could not be started; error() gives the reason, and the
    // fatal failure in SetUp keeps the test body from running.
    auto* instance = LocalBackend::instance(LocalBackend::kConfirming);
    if (instance == nullptr) GTEST_FAIL() << LocalBackend::error();
    backend = &instance->confirming();
    // Inside the backend's temporary directory, which goes away with it.
    storageDir_ =
        fs::path(backend->dataDir).parent_path() / ("store-" + std::to_string(++counter_));
  }

  // Every call builds a new client over the same session file, so a second client in a test
  // restores whatever the first one persisted.
  std::unique_ptr<BackendClient> makeClient() {
    vantrel::BackendClientOptions options;
    options.storage = std::make_shared<vantrel::FileSessionStorage>(storageDir_ / "session.json");
    options.autoRefresh = false;  // refreshes are asked for explicitly below
    return std::make_unique<BackendClient>(backend->baseUrl, backend->anonKey, options);
  }

  fs::path storageDir_;
  // Shared by all fixture instances and bumped once per SetUp.
  static inline int counter_ = 0;
};

}  // namespace

TEST_F(BackendIntegrationTest, SignUpSignInAndWrongPassword) {
  auto client = makeClient();
  const std::string email = uniqueEmail();
  auto up =
      await(client->auth().signUp(email, "secret-123", {{"name", "Ann"}, {"full_name", "Ann"}}));
  ASSERT_TRUE(up.value) << up.message();
  ASSERT_TRUE(up.value->session) << "autoconfirm should hand out a session";
  EXPECT_EQ(up.value->session->user.email, email);
  EXPECT_EQ(up.value->session->user.userMetadata.value("name", ""), "Ann");

  // The session must be gone after sign-out, so the sign-in below shows that credentials alone
  // restore it.
  ASSERT_TRUE(await(client->auth().signOut()).value);
  EXPECT_FALSE(client->auth().currentSession());

  auto in = await(client->auth().signInWithPassword(email, "secret-123"));
  ASSERT_TRUE(in.value) << in.message();
  EXPECT_EQ(client->auth().currentUser()->id, up.value->session->user.id);

  // A wrong password comes back as a stored exception; rethrowing it into typed catches checks its
  // class, and catch(...) turns any other type into a failure.
  auto wrong = await(client->auth().signInWithPassword(email, "not-the-password"));
  ASSERT_TRUE(wrong.error);
  try {
    std::rethrow_exception(wrong.error);
  } catch (const vantrel::AuthException& e) {
    EXPECT_EQ(e.code(), "invalid_credentials");
    // Auth errors carry the HTTP status as a string, unlike the integer status() checked on the
    // REST error further down.
    EXPECT_EQ(e.statusCode(), "400");
  } catch (...) {
    ADD_FAILURE() << "not an AuthException: " << wrong.message();
  }

  // Registering the same address a second time is refused by code rather than producing a second
  // account.
  auto again = await(client->auth().signUp(email, "secret-123"));
  ASSERT_TRUE(again.error);
  try {
    std::rethrow_exception(again.error);
  } catch (const vantrel::AuthException& e) {
    EXPECT_EQ(e.code(), "user_already_exists");
  } catch (...) {
    ADD_FAILURE() << again.message();
  }
}

// The category holds an ampersand and spaces, which the query has to carry through intact for the
// overlap filter to match anything.
TEST_F(BackendIntegrationTest, OverlapOnACategoryWithAmpersandAndBlanks) {
  auto client = makeClient();
  auto rows = await(client->from("articles")
                        .select("id, categories")
                        .notIsNull("audio_url_en")
                        .overlaps("categories", {"Society & Human Rights"})
                        .order("created_at", false, true)
                        .order("published_at", false, true)
                        .limit(100)
                        .execute());
  ASSERT_TRUE(rows.value) << rows.message();
  ASSERT_TRUE(rows.value->is_array());
  // Without this check an empty result would let the loop below pass without testing a single row.
  ASSERT_FALSE(rows.value->empty());
  for (const auto& row : *rows.value) {
    auto cats = row.at("categories").get<std::vector<std::string>>();
    EXPECT_NE(std::find(cats.begin(), cats.end(), "Society & Human Rights"), cats.end()) << row;
  }

  // A time bound with a +00:00 offset reaches the server intact (a lost "+" would fail to parse).
  auto recent = await(client->from("articles")
                          .select("id")
                          .gte("created_at", "2000-01-01T00:00:00+00:00")
                          .limit(1)
                          .execute());
  ASSERT_TRUE(recent.value) << recent.message();
  // The bound lies far in the past, so any row satisfies it, and limit(1) caps the count at
  // exactly one.
  EXPECT_EQ(recent.value->size(), 1u);
}

TEST_F(BackendIntegrationTest, FeedProcedureAndSingleRowErrors) {
  auto client = makeClient();
  // The procedure is called with a null user, an empty region and the same awkward category; only
  // a non-empty array is required back.
  auto feed = await(client
                        ->rpc("get_user_feed", {{"p_user_id", nullptr},
                                                {"p_user_lang", "en"},
                                                {"p_user_region", ""},
                                                {"p_categories", {"Society & Human Rights"}},
                                                {"p_limit", 100}})
                        .execute());
  ASSERT_TRUE(feed.value) << feed.message();
  ASSERT_TRUE(feed.value->is_array());
  EXPECT_FALSE(feed.value->empty());

  // single() reports a result that is not exactly one row as PostgrestNotSingleRowException, while
  // maybeSingle() below returns an empty optional for the same query.
  auto none =
      await(client->from("articles").eq("id", "00000000-0000-0000-0000-000000000000").single());
  ASSERT_TRUE(none.error);
  try {
    std::rethrow_exception(none.error);
  } catch (const vantrel::PostgrestNotSingleRowException& e) {
    EXPECT_EQ(e.code(), "PGRST116");
    EXPECT_EQ(e.status(), 406);
  } catch (...) {
    ADD_FAILURE() << none.message();
  }
  auto maybe = await(
      client->from("articles").eq("id", "00000000-0000-0000-0000-000000000000").maybeSingle());
  ASSERT_TRUE(maybe.value) << maybe.message();
  // The outer value means the request succeeded; the inner optional being empty means no row was
  // found.
  EXPECT_FALSE(maybe.value->has_value());
}

TEST_F(BackendIntegrationTest, SessionSurvivesAClientRestartAndIsThenRefreshed) {
  const std::string email = uniqueEmail();
  std::string userId, firstAccess, firstRefresh;
  {
    auto client = makeClient();
    auto up = await(client->auth().signUp(email, "secret-123"));
    ASSERT_TRUE(up.value && up.value->session) << up.message();
    userId = up.value->session->user.id;
    firstAccess = up.value->session->accessToken;
    firstRefresh = up.value->session->refreshToken;
  }
  struct stat st {};
  ASSERT_EQ(::stat((storageDir_ / "session.json").c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits, leaving the permissions, which must be read/write
  // for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto client = makeClient();
  std::vector<vantrel::AuthState> events;
  // Listening before ready() completes keeps the initial event from being missed.
  auto sub = client->auth().onAuthStateChange().listen(
      [&](const vantrel::AuthState& s) { events.push_back(s); });
  auto ready = client->auth().ready();
  // Waits up to ten seconds for readiness, then pumps a little longer so queued events reach the
  // listener.
  vantrel_test::pumpUntil([&] { return ready.isCompleted(); }, 10s);
  pumpFor(200ms);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].event, AuthChangeEvent::initialSession);
  ASSERT_TRUE(events[0].session);
  // The restored access token equals the one from sign-up, so no refresh happened during this
  // restore.
  EXPECT_EQ(events[0].session->accessToken, firstAccess);

  // The restored token is good for the user's own rows.
  auto own = await(client->from("profiles").select("id").eq("id", userId).execute());
  ASSERT_TRUE(own.value) << own.message();

  auto refreshed = await(client->auth().refreshSession());
  ASSERT_TRUE(refreshed.value) << refreshed.message();
  // A refresh issues a new refresh token for the same user, leaving firstRefresh as the stale one
  // used below.
  EXPECT_NE(refreshed.value->refreshToken, firstRefresh);
  EXPECT_EQ(refreshed.value->user.id, userId);
  pumpFor(200ms);
  EXPECT_EQ(events.back().event, AuthChangeEvent::tokenRefreshed);

  auto user = await(client->auth().getUser());
  ASSERT_TRUE(user.value) << user.message();
  EXPECT_EQ(user.value->email, email);

  // The rotated-away refresh token is refused, and a client that still holds it is signed out.
  auto staleStore = std::make_shared<vantrel::MemorySessionStorage>();
  json old = client->auth().currentSession()->toJson();
  old["refresh_token"] = firstRefresh;
  old["expires_at"] = 0;  // expired, so the restore refreshes at once
  // The session is otherwise valid but carries the rotated-away refresh token and an expiry of
  // zero.
  staleStore->values["session@" + backend->baseUrl] = old.dump();
  vantrel::BackendClientOptions options;
  options.storage = staleStore;
  BackendClient staleClient(backend->baseUrl, backend->anonKey, options);
  std::vector<AuthChangeEvent> staleEvents;
  auto staleSub = staleClient.auth().onAuthStateChange().listen(
      [&](const vantrel::AuthState& s) { staleEvents.push_back(s.event); });
  std::optional<vantrel::AuthState> staleFirst;
  // This second listener keeps only the first state, so the session of the initial announcement
  // can be checked.
  auto firstSub = staleClient.auth().onAuthStateChange().listen([&](const vantrel::AuthState& s) {
    if (!staleFirst) staleFirst = s;
  });
  vantrel_test::pumpUntil([&] { return !staleEvents.empty(); }, 10s);
  pumpFor(200ms);
  // The refresh is tried before the session is announced, so the refused token is never shown as
  // a session: the restore announces no session at all.
  EXPECT_EQ(staleEvents, (std::vector{AuthChangeEvent::initialSession}));
  ASSERT_TRUE(staleFirst);
  EXPECT_FALSE(staleFirst->session);
  // The refused refresh also deletes the stored session, so a later restore finds nothing to
  // announce.
  EXPECT_FALSE(staleStore->values.contains("session@" + backend->baseUrl));
}
