// The backend client against a private instance of the local backend (started once for this
// binary on a free port in a temporary directory, stopped at the end): sign-up, sign-in, REST
// queries with awkward values, the feed procedure, and a session that outlives a client restart.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "engine/glib_loop.h"
#include "engine/http_client.h"
#include "engine/task.h"

namespace fs = std::filesystem;
using nlohmann::json;
using vantrel::AuthChangeEvent;
using vantrel::BackendClient;

namespace {

struct LocalBackend {
  pid_t pid = -1;
  fs::path dir;
  std::string url;
  std::string key;
  std::string failure;

  void start() {
    std::string tmpl = (fs::temp_directory_path() / "vantrel-client-it-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::chmod(dir.c_str(),
            0711);  // lets the database's own system user pass through when run as root
    int out[2];
    if (::pipe(out) != 0) {
      failure = "pipe failed";
      return;
    }
    pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::dup2(out[1], STDOUT_FILENO);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("VANTREL_GATEWAY_BIN", VANTREL_TEST_GATEWAY_BIN, 1);
      const std::string script = std::string(VANTREL_SOURCE_DIR) + "/local_backend/run";
      ::execl(script.c_str(), script.c_str(), "--data-dir", dir.c_str(), "--port", "0",
              "--autoconfirm", "--no-media", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (std::chrono::steady_clock::now() < deadline && (url.empty() || key.empty())) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      for (size_t pos; (pos = text.find('\n')) != std::string::npos; text.erase(0, pos + 1)) {
        std::string line = text.substr(0, pos);
        if (line.starts_with("VANTREL_BACKEND_URL=")) url = line.substr(20);
        if (line.starts_with("VANTREL_BACKEND_KEY=")) key = line.substr(20);
      }
    }
    ::close(out[0]);
    if (url.empty() || key.empty()) failure = "the local backend did not start";
  }

  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(100000);
      if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
      pid = -1;
    }
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

LocalBackend* backend = nullptr;

template <class T>
struct Result {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  std::string message() const { return error ? engine::describeException(error) : ""; }
};

template <class T>
engine::Task<void> into(engine::Task<T> task, Result<T>& out) {
  try {
    out.value.emplace(co_await std::move(task));
  } catch (...) {
    out.error = std::current_exception();
  }
  out.done = true;
}

// Runs the GLib main context until the task is done (bounded).
template <class T>
Result<T> await(engine::Task<T> task) {
  Result<T> out;
  engine::spawn(into(std::move(task), out));
  const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!out.done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  return out;
}

inline engine::Task<bool> asBool(engine::Task<void> task) {
  co_await std::move(task);
  co_return true;
}

// Lets already-due callbacks (replayed events, finished writes) run.
void settle() {
  const gint64 until = g_get_monotonic_time() + 200000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

std::string uniqueEmail() {
  std::random_device rd;
  return "it-" + std::to_string(rd()) + "@example.com";
}

class BackendIntegrationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::GLibLoop::install();
    backend = new LocalBackend();
    backend->start();
  }
  static void TearDownTestSuite() {
    backend->stop();
    delete backend;
    backend = nullptr;
  }
  void SetUp() override {
    if (!backend->failure.empty()) GTEST_FAIL() << backend->failure;
    storageDir_ = fs::path(backend->dir) / ("store-" + std::to_string(++counter_));
  }

  std::unique_ptr<BackendClient> makeClient() {
    vantrel::BackendClientOptions options;
    options.storage = std::make_shared<vantrel::FileSessionStorage>(storageDir_ / "session.json");
    options.autoRefresh = false;  // refreshes are asked for explicitly below
    return std::make_unique<BackendClient>(backend->url, backend->key, options);
  }

  fs::path storageDir_;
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

  ASSERT_TRUE(await(asBool(client->auth().signOut())).value);
  EXPECT_FALSE(client->auth().currentSession());

  auto in = await(client->auth().signInWithPassword(email, "secret-123"));
  ASSERT_TRUE(in.value) << in.message();
  EXPECT_EQ(client->auth().currentUser()->id, up.value->session->user.id);

  auto wrong = await(client->auth().signInWithPassword(email, "not-the-password"));
  ASSERT_TRUE(wrong.error);
  try {
    std::rethrow_exception(wrong.error);
  } catch (const vantrel::AuthException& e) {
    EXPECT_EQ(e.code(), "invalid_credentials");
    EXPECT_EQ(e.statusCode(), "400");
  } catch (...) {
    ADD_FAILURE() << "not an AuthException: " << wrong.message();
  }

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
  EXPECT_EQ(recent.value->size(), 1u);
}

TEST_F(BackendIntegrationTest, FeedProcedureAndSingleRowErrors) {
  auto client = makeClient();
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
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto client = makeClient();
  std::vector<vantrel::AuthState> events;
  auto sub = client->auth().onAuthStateChange().listen(
      [&](const vantrel::AuthState& s) { events.push_back(s); });
  auto ready = client->auth().ready();
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!ready.isCompleted() && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  settle();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].event, AuthChangeEvent::initialSession);
  ASSERT_TRUE(events[0].session);
  EXPECT_EQ(events[0].session->accessToken, firstAccess);

  // The restored token is good for the user's own rows.
  auto own = await(client->from("profiles").select("id").eq("id", userId).execute());
  ASSERT_TRUE(own.value) << own.message();

  auto refreshed = await(client->auth().refreshSession());
  ASSERT_TRUE(refreshed.value) << refreshed.message();
  EXPECT_NE(refreshed.value->refreshToken, firstRefresh);
  EXPECT_EQ(refreshed.value->user.id, userId);
  settle();
  EXPECT_EQ(events.back().event, AuthChangeEvent::tokenRefreshed);

  auto user = await(client->auth().getUser());
  ASSERT_TRUE(user.value) << user.message();
  EXPECT_EQ(user.value->email, email);

  // The rotated-away refresh token is refused, and a client that still holds it is signed out.
  auto staleStore = std::make_shared<vantrel::MemorySessionStorage>();
  json old = client->auth().currentSession()->toJson();
  old["refresh_token"] = firstRefresh;
  old["expires_at"] = 0;  // expired, so the restore refreshes at once
  staleStore->values["session@" + backend->url] = old.dump();
  vantrel::BackendClientOptions options;
  options.storage = staleStore;
  BackendClient staleClient(backend->url, backend->key, options);
  std::vector<AuthChangeEvent> staleEvents;
  auto staleSub = staleClient.auth().onAuthStateChange().listen(
      [&](const vantrel::AuthState& s) { staleEvents.push_back(s.event); });
  const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (staleEvents.size() < 2 && g_get_monotonic_time() < until)
    g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(staleEvents,
            (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedOut}));
  EXPECT_FALSE(staleStore->values.contains("session@" + backend->url));
}
