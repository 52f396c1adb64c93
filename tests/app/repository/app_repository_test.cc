// AppRepository against a fake backend: the requests each operation sends, the call log, the
// fallbacks, the saved-article rules, profiles and the account operations.

#include "app/data/repositories/app_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/utils/date_time.h"
#include "app/data/backend/auth_exception.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "app/data/backend/url_encoding.h"
#include "engine/completer.h"
#include "engine/facilities/url_launcher.h"
#include "engine/plugin_registry.h"
#include "engine/preferences.h"
#include "engine/task.h"
#include "engine/testing/fake_http_client.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "tests/support/task_outcome.h"

namespace {

using engine::testing::FakeHttpClient;
using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vantrel::AppRepository;
using vantrel::Article;

// ---- running tasks --------------------------------------------------------------------------

using vantrel_test::TaskOutcome;

// ---- fixtures -------------------------------------------------------------------------------

std::map<std::string, std::string> queryOf(const engine::HttpRequest& request) {
  // Splits the request URL, decodes its query into key/value pairs and keeps the last value when a
  // key repeats, so the tests can check each filter by its name rather than by its position in the
  // URL.
  std::map<std::string, std::string> out;
  for (auto& [key, value] :
       vantrel::url_encoding::parseQuery(engine::splitUrl(request.url).query)) {
    out[key] = value;
  }
  return out;
}

// Path prefix for every table and procedure route. The routes the tests register and the filter in
// restRequests both join it to a table name, for example "/rest/v1/articles".
const std::string kRest = "/rest/v1/";

// Builds one article row that the repository can read and that is narrated in English by default.
// Keys in extra replace the defaults, so {{"audio_url_en", nullptr}} gives a row without English
// audio, and {{"title", 5}} gives a row whose title cannot be read as text.
json articleRow(const std::string& id, json extra = json::object()) {
  json row = {{"id", id},
              {"title", "Title " + id},
              {"summary", "Summary"},
              {"categories", {"Sports"}},
              {"created_at", "2025-03-01T10:00:00Z"},
              {"audio_url_en", "https://media.test/" + id + ".mp3"}};
  // Later keys overwrite earlier ones, so a caller can both add columns such as "tags" and replace
  // the default ones.
  for (auto& [key, value] : extra.items()) row[key] = value;
  return row;
}

// Builds the service's user object. A null identities argument, which is the default, stands for
// one email identity. Passing nullptr as email gives a user without an address, which the
// password-update case needs.
json userJson(json identities = nullptr, json metadata = json::object(),
              json email = "ann@example.com") {
  // Only null is replaced here. An explicit json::array() would stay an empty identity list.
  if (identities.is_null()) {
    identities = json::array({{{"identity_id", "ident-email"},
                               {"id", "user-1"},
                               {"user_id", "user-1"},
                               {"provider", "email"}}});
  }
  return {{"id", "user-1"},
          {"email", email},
          {"user_metadata", metadata},
          {"app_metadata", json::object()},
          {"identities", identities}};
}

// Stands in for the redirect wait of provider sign-in. It records "wait" in the fixture's shared
// event list, counts how often it is entered and then stays suspended until the test completes or
// fails pending. Tests assign a fresh Completer before each start, so one run's completion cannot
// leak into the next.
class FakeWaiter final : public vantrel::OAuthWaiter {
 public:
  explicit FakeWaiter(std::vector<std::string>& events) : events_(events) {}
  engine::Task<void> waitForSession() override {
    events_.push_back("wait");
    ++waits;
    // Suspends here until the test calls complete() or completeError(). The error form surfaces in
    // the repository as the sign-in failure that ProviderSignInFailsWithTheWaitsError checks.
    co_await pending.future();
  }
  engine::Completer<void> pending;
  int waits = 0;

 private:
  // A reference to the fixture's events vector, so "wait" and the browser's "browser" land in one
  // list and their order can be asserted.
  std::vector<std::string>& events_;
};

class AppRepositoryTest : public ::testing::Test {
 protected:
  AppRepositoryTest() {
    // Fixes the time zone before any time is formatted, so the local date from formatLocalDate and
    // the UTC date of the fake clock agree in every environment.
    setenv("TZ", "UTC", 1);
    tzset();
    // The directory name includes the process id and the test name, so each test gets its own
    // preference file and tests running side by side never read each other's stored language.
    dir_ = std::filesystem::temp_directory_path() /
           ("app_repository_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // The client shares the fixture's fake HTTP client and keeps its session in memory. It starts
    // with no restored session, so every test begins signed out until signIn runs.
    vantrel::BackendClientOptions options;
    options.http = http;
    options.storage = std::make_shared<vantrel::MemorySessionStorage>();
    options.autoRefresh = false;
    options.restoreSession = false;
    client = std::make_unique<vantrel::BackendClient>("http://backend.test", "anon-key", options);
    // The waiter and the repository are created last because dependencies() hands the waiter over
    // and captures this for the backend, preference and browser callbacks.
    waiter = std::make_shared<FakeWaiter>(events);
    repo = std::make_unique<AppRepository>(dependencies());
  }

  // The fake backend, a private preference file, a browser that records what it opened, and the
  // fake redirect waiter.
  vantrel::AppRepositoryDependencies dependencies() {
    vantrel::AppRepositoryDependencies deps;
    // Resolved on each call rather than captured once. After client.reset() the repository
    // therefore sees BackendNotInitialized, which is what
    // WithoutABackendClientEveryGuardedCallFailsAndIsLogged relies on.
    deps.backend = [this]() -> vantrel::BackendClient& {
      if (!client) throw vantrel::BackendNotInitialized();
      return *client;
    };
    const auto prefPath = dir_ / "preferences.json";
    // The repository asks for the store through openStore, which opens it once and then hands back
    // the same instance. storedPreference therefore reads exactly what the repository wrote.
    deps.preferences = [this,
                        prefPath]() -> engine::Task<std::shared_ptr<engine::PreferenceStore>> {
      return openStore(prefPath);
    };
    // Logs the order of events, keeps the URL for the tests to inspect and answers browserOpens.
    // The repository's "In-App Browser launched" line reports that answer.
    deps.openBrowser = [this](std::string url) -> engine::Task<bool> {
      events.push_back("browser");
      opened.push_back(url);
      return browserAnswer(browserOpens);
    };
    deps.oauthWaiter = waiter;
    return deps;
  }

  // Teardown runs in a fixed order. The repository goes first, then detached tasks still holding
  // references are cancelled, and only then are the client and the store released and the
  // directory removed, so no pending task touches freed objects or deleted files.
  ~AppRepositoryTest() override {
    repo.reset();
    engine::cancelDetachedTasks();
    client.reset();
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Caches the first store it opens. Later calls return that instance whatever path they pass.
  engine::Task<std::shared_ptr<engine::PreferenceStore>> openStore(std::filesystem::path path) {
    if (!store_) store_ = co_await engine::PreferenceStore::open(path);
    co_return store_;
  }
  static engine::Task<bool> browserAnswer(bool value) { co_return value; }

  // Runs the store lookup on the fake loop. It gives nullopt when the store could not be opened,
  // and otherwise whatever getString holds for the key.
  std::optional<std::string> storedPreference(const std::string& key) {
    auto out = run(openStore(dir_ / "preferences.json"));
    if (!out.value) return std::nullopt;
    return (*out.value)->getString(key);
  }

  template <class T>
  TaskOutcome<T> run(engine::Task<T> task) {
    // Drives the task on the fake loop and returns a TaskOutcome holding either the value or the
    // error and its message.
    return vantrel_test::runOn(loop, std::move(task));
  }

  // Signs in through the client itself rather than the repository, so no profile request is made.
  // The token answer expires one hour after the fake clock's now. A custom user lets tests change
  // identities or the e-mail address.
  void signIn(json user = userJson()) {
    const int64_t expiresAt =
        std::chrono::duration_cast<std::chrono::seconds>(loop.now().time_since_epoch()).count() +
        3600;
    // Captures by value because the route outlives this call and is still called during later
    // token requests made by the test.
    http->on("POST", "/auth/v1/token", [=](const engine::HttpRequest&) {
      return FakeHttpClient::json(200, {{"access_token", "AT-secret-1"},
                                        {"token_type", "bearer"},
                                        {"expires_in", 3600},
                                        {"expires_at", expiresAt},
                                        {"refresh_token", "RT-secret-1"},
                                        {"user", user}});
    });
    auto out = run(client->auth().signInWithPassword("ann@example.com", "pw-secret"));
    ASSERT_TRUE(out.value) << out.message();
    // Clears the sign-in request and its log, so each test's assertions see only the traffic of
    // the operation under test.
    http->clearRequests();
    log.clear();
  }

  // Matches on the exact path only, ignoring the query, so all requests to one table are collected
  // whatever filters they carry.
  std::vector<engine::HttpRequest> restRequests(const std::string& table) const {
    std::vector<engine::HttpRequest> out;
    for (const auto& r : http->requests()) {
      if (engine::splitUrl(r.url).path == kRest + table) out.push_back(r);
    }
    return out;
  }

  // Keeps only lines that begin with "[Supabase] ". rfind with start position 0 tests for that
  // prefix, so the repository's own "[AppRepository]" lines are left out of the result.
  std::vector<std::string> supabaseLines() const {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
      if (line.rfind("[Supabase] ", 0) == 0) out.push_back(line);
    }
    return out;
  }

  FakeLoop loop;
  LogCapture log;
  // Created in its member initialiser, so it already exists when the constructor body passes it
  // into the client options.
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
  std::unique_ptr<vantrel::BackendClient> client;
  std::vector<std::string> events;
  std::vector<std::string> opened;
  bool browserOpens = true;
  std::shared_ptr<FakeWaiter> waiter;
  std::unique_ptr<AppRepository> repo;

 private:
  std::filesystem::path dir_;
  std::shared_ptr<engine::PreferenceStore> store_;
};

std::vector<std::string> idsOf(const std::vector<Article>& articles) {
  std::vector<std::string> out;
  for (const auto& a : articles) out.push_back(a.id);
  return out;
}

// The column list that every article query is expected to send as its select parameter, whether
// the query is the feed fallback, the originals or the saved list.
const std::string kStandardColumns =
    "id,title,summary,categories,read_time_minutes,is_hot,published_at,created_at,image_url,"
    "full_article,title_uk,summary_uk,full_article_uk,title_es,summary_es,full_article_es,"
    "importance_score,source_name,source_url,source_name_2,source_url_2,source_name_3,"
    "source_url_3,audio_url_en,audio_url_uk,audio_url_es,regions,tags,is_generating_audio";

// ---- helpers with rules of their own ----------------------------------------------------------

TEST(CategoryFilter, TrimsAndDropsAllAndEmptyKeys) {
  using vantrel::app_repository_detail::categoryFilter;
  // Each case pairs the optional category list with the filter categoryFilter should produce from
  // it.
  struct Case {
    std::optional<std::vector<std::string>> input;
    std::vector<std::string> expected;
  };
  // Missing and empty inputs both give an empty list. "all" is dropped in any letter case, entries
  // are trimmed and blank ones dropped. "allies" survives, so only a whole-word "all" counts as
  // the catch-all.
  const std::vector<Case> cases = {
      {std::nullopt, {}},
      {std::vector<std::string>{}, {}},
      {std::vector<std::string>{"all", " Sports "}, {"Sports"}},
      {std::vector<std::string>{"All"}, {}},
      {std::vector<std::string>{"ALL", "  ", ""}, {}},
      {std::vector<std::string>{"Science", "Tech & Business"}, {"Science", "Tech & Business"}},
      {std::vector<std::string>{"allies"}, {"allies"}},
  };
  for (const auto& c : cases) EXPECT_EQ(categoryFilter(c.input), c.expected);
}

TEST(NarrationColumn, FollowsThePrimarySubtag) {
  using vantrel::app_repository_detail::narrationColumn;
  // Only the primary subtag matters and its case does not. "UK-ua" and "uk" both map to
  // audio_url_uk, "es-MX" to audio_url_es, and anything else, including "pt" and "", falls back to
  // the English column.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"uk", "audio_url_uk"},    {"UK-ua", "audio_url_uk"}, {"es", "audio_url_es"},
      {"es-MX", "audio_url_es"}, {"en", "audio_url_en"},    {"pt", "audio_url_en"},
      {"", "audio_url_en"}};
  for (const auto& [code, column] : cases) EXPECT_EQ(narrationColumn(code), column) << code;
}

// ---- feed -----------------------------------------------------------------------------------

TEST_F(AppRepositoryTest, FeedCallsTheProcedureAndKeepsNarratedArticlesInOrder) {
  // Signs in so the procedure receives "user-1" as p_user_id.
  signIn();
  // Row "x" has no English audio, so the repository must drop it while keeping the server's order
  // of "b" and "a".
  http->on("POST", kRest + "rpc/get_user_feed", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(
        200, json::array(
                 {articleRow("b"), articleRow("x", {{"audio_url_en", nullptr}}), articleRow("a")}));
  });
  // A region tag and a padded category are passed in, so the request body shows that "en-US"
  // becomes "en" and the categories are reduced to ["Sports"].
  auto out = run(repo->getUserFeed(std::vector<std::string>{"all", " Sports "}, "en-US",
                                   std::string("Europe")));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_THAT(idsOf(*out.value), ElementsAre("b", "a"));

  auto calls = http->requestsTo("POST", kRest + "rpc/get_user_feed");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(json::parse(calls[0].body), (json{{"p_user_id", "user-1"},
                                              {"p_user_lang", "en"},
                                              {"p_user_region", "Europe"},
                                              {"p_categories", {"Sports"}},
                                              {"p_limit", 100}}));
  // The AppRepository line counts the 3 rows as received, before the unnarrated one is removed.
  // cats=1 is the count after filtering.
  EXPECT_THAT(log.lines(),
              ElementsAre("[AppRepository] get_user_feed returned 3 rows (lang=en region=Europe "
                          "cats=1)",
                          "[Supabase] RPC get_user_feed | lang=en region=Europe limit=100"));
}

// Signed out, with "ALL" as the only category and no region. The body then carries a JSON null
// user, an empty category array and an empty region string, and the log line shows "region=" with
// nothing after it.
TEST_F(AppRepositoryTest, FeedSignedOutSendsNullUserAndNoFilterForAllOnly) {
  http->on("POST", kRest + "rpc/get_user_feed",
           [](const engine::HttpRequest&) { return FakeHttpClient::json(200, json::array()); });
  auto out = run(repo->getUserFeed(std::vector<std::string>{"ALL"}, "uk", std::nullopt));
  ASSERT_TRUE(out.value) << out.message();
  const json body = json::parse(http->last().body);
  EXPECT_TRUE(body.at("p_user_id").is_null());
  EXPECT_EQ(body.at("p_categories"), json::array());
  EXPECT_EQ(body.at("p_user_region"), "");
  EXPECT_TRUE(log.contains("[Supabase] RPC get_user_feed | lang=uk region= limit=100"));
}

// Each case breaks the procedure answer in a different way. One is an error status, one a body
// that is an object rather than a list, and one a row whose title is a number. Each must lead to
// the same table query.
TEST_F(AppRepositoryTest, FailingProcedureFallsBackToTheTableQuery) {
  struct Case {
    const char* name;
    FakeHttpClient::Handler rpc;
  };
  const std::vector<Case> cases = {
      {"server error",
       [](const engine::HttpRequest&) {
         return FakeHttpClient::json(500, {{"message", "boom"}, {"code", "XX000"}});
       }},
      {"not a list",
       [](const engine::HttpRequest&) {
         return FakeHttpClient::json(200, {{"oops", 1}});
       }},
      {"unreadable row",
       [](const engine::HttpRequest&) {
         return FakeHttpClient::json(200, json::array({articleRow("a", {{"title", 5}})}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http->clearRequests();
    log.clear();
    // Each case registers its own procedure handler, while the table handler below answers the
    // same way every time.
    http->on("POST", kRest + "rpc/get_user_feed", c.rpc);
    http->on("GET", kRest + "articles", [](const engine::HttpRequest&) {
      return FakeHttpClient::json(
          200, json::array(
                   {articleRow("u1", {{"audio_url_uk", "https://m/u1.mp3"}}), articleRow("e1")}));
    });
    // "uk-UA" selects audio_url_uk. The fake table returns e1 without Ukrainian audio, so the
    // result keeps only u1, which shows the narration check also runs on the fallback rows.
    auto out = run(repo->getUserFeed(std::vector<std::string>{"all", " Sports "}, "uk-UA",
                                     std::string("Europe")));
    ASSERT_TRUE(out.value) << out.message();
    EXPECT_THAT(idsOf(*out.value), ElementsAre("u1"));

    auto calls = http->requestsTo("GET", kRest + "articles");
    ASSERT_EQ(calls.size(), 1u);
    auto q = queryOf(calls[0]);
    EXPECT_EQ(q["select"], kStandardColumns);
    EXPECT_EQ(q["audio_url_uk"], "not.is.null");
    EXPECT_EQ(q["categories"], "ov.{Sports}");
    EXPECT_EQ(q["order"], "created_at.desc.nullslast,published_at.desc.nullslast");
    EXPECT_EQ(q["limit"], "100");
    // The fallback passes no hot flag, so is_hot must not appear as a filter at all.
    EXPECT_EQ(q.count("is_hot"), 0u);

    EXPECT_TRUE(log.containsPrefix("[AppRepository] get_user_feed RPC failed, falling back: "));
    // The table query's line comes before the procedure's summary line. The RPC line is written
    // only after the fallback has finished.
    EXPECT_THAT(supabaseLines(),
                ElementsAre("[Supabase] GET articles | categories=Sports limit=100 "
                            "order=created_at.desc audio=audio_url_uk",
                            "[Supabase] RPC get_user_feed | lang=uk region=Europe limit=100"));
  }
}

// Both sources fail. The table's error is the one passed to the caller.
TEST_F(AppRepositoryTest, FallbackFailureReachesTheCallerAndIsLoggedTwice) {
  http->on("POST", kRest + "rpc/get_user_feed", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(500, {{"message", "rpc down"}});
  });
  http->on("GET", kRest + "articles", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(503, {{"message", "table down"}});
  });
  auto out = run(repo->getUserFeed(std::nullopt, "en", std::nullopt));
  ASSERT_FALSE(out.value);
  EXPECT_EQ(out.message(), "table down");
  // The procedure's error line carries the table's message, because it is logged after the
  // fallback's failure has replaced the procedure's own error.
  EXPECT_THAT(supabaseLines(), ElementsAre("[Supabase] ERROR GET articles -> table down",
                                           "[Supabase] ERROR RPC get_user_feed -> table down"));
}

// The details string is what the log line shows after "GET articles | ". The params map lists
// query filters, where an empty value means the key must be missing from the URL.
TEST_F(AppRepositoryTest, ArticleQueryDetailsAndFilters) {
  struct Case {
    std::optional<std::vector<std::string>> categories;
    std::optional<bool> isHot;
    std::string language;
    std::string details;
    std::map<std::string, std::string> params;  // "" = must be absent
  };
  // Traced cases. ["all"] with true sends is_hot=eq.true and no categories filter, yet the log
  // still shows categories=all because it prints the input as given. ["Science", " Sports"] is
  // trimmed to ov.{Science,Sports}. An empty list with "pt" sends no categories filter and reads
  // the English audio column.
  const std::vector<Case> cases = {
      {std::nullopt,
       std::nullopt,
       "en",
       "limit=100 order=created_at.desc audio=audio_url_en",
       {{"audio_url_en", "not.is.null"}, {"categories", ""}, {"is_hot", ""}}},
      {std::vector<std::string>{"all"},
       true,
       "es",
       "is_hot=true categories=all limit=100 order=created_at.desc audio=audio_url_es",
       {{"audio_url_es", "not.is.null"}, {"categories", ""}, {"is_hot", "eq.true"}}},
      {std::vector<std::string>{"Science", " Sports"},
       false,
       "uk",
       "is_hot=false categories=Science,Sports limit=100 order=created_at.desc audio=audio_url_uk",
       {{"categories", "ov.{Science,Sports}"}, {"is_hot", "eq.false"}}},
      {std::vector<std::string>{},
       std::nullopt,
       "pt",
       "limit=100 order=created_at.desc audio=audio_url_en",
       {{"categories", ""}}},
  };
  http->on("GET", kRest + "articles",
           [](const engine::HttpRequest&) { return FakeHttpClient::json(200, json::array()); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details);
    http->clearRequests();
    log.clear();
    auto out = run(repo->getArticles(c.categories, c.language, c.isHot));
    ASSERT_TRUE(out.value) << out.message();
    EXPECT_THAT(log.lines(), ElementsAre("[Supabase] GET articles | " + c.details));
    auto q = queryOf(http->last());
    for (const auto& [key, value] : c.params) {
      if (value.empty()) {
        EXPECT_EQ(q.count(key), 0u) << key;
      } else {
        EXPECT_EQ(q[key], value) << key;
      }
    }
  }
}

// The server answers four rows. The one whose title is an array is skipped with an error line.
// "unoriginal" is dropped even though the ilike filter on the server would match it, and "
// Original " is kept, so the repository matches the whole trimmed tag without regard to case.
TEST_F(AppRepositoryTest, OriginalsSkipUnreadableRowsAndKeepOnlyTheOriginalTag) {
  http->on("GET", kRest + "articles", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(
        200, json::array({articleRow("o1", {{"tags", {" Original "}}}),
                          articleRow("bad", {{"title", json::array({1})}, {"tags", {"original"}}}),
                          articleRow("n1", {{"tags", {"unoriginal"}}}),
                          articleRow("o2", {{"tags", {"world", "original"}}})}));
  });
  auto out = run(repo->fetchOriginalArticles("es-ES"));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_THAT(idsOf(*out.value), ElementsAre("o1", "o2"));
  auto q = queryOf(http->last());
  EXPECT_EQ(q["select"], kStandardColumns);
  EXPECT_EQ(q["audio_url_es"], "not.is.null");
  // Both wildcard spellings are accepted for the tags pattern, since the check concerns what is
  // matched and not the encoding of the wildcard.
  EXPECT_THAT(q["tags"], ::testing::AnyOf("ilike.%original%", "ilike.*original*"));
  EXPECT_EQ(q["order"], "published_at.desc.nullslast,created_at.desc.nullslast");
  EXPECT_EQ(q["limit"], "40");
  auto lines = log.lines();
  // Four lines in a fixed order: the fetch notice, the raw count of 4 rows before filtering, the
  // parse error for the bad row, and finally the Supabase summary.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "[AppRepository] Fetching originals for lang: es (using ilike on text column)");
  EXPECT_EQ(lines[1], "[AppRepository] Instantly received 4 originals from DB");
  EXPECT_THAT(lines[2],
              ::testing::StartsWith("[AppRepository] Error parsing original article row: "));
  EXPECT_EQ(lines[3], "[Supabase] GET articles/originals | lang=es limit=40 ilike");
}

// ---- daily segments -------------------------------------------------------------------------

json segmentRow(const std::string& id, const std::string& date, json audio = "https://m/s.mp3") {
  // A segment row narrated in English. Passing nullptr as audio gives a row the repository must
  // reject for lacking audio.
  return {{"id", id},           {"publish_date", date},
          {"language", "en"},   {"category", "horoscope"},
          {"title", "T " + id}, {"audio_url", audio}};
}

// Today's query returns only unusable rows, so the repository asks for the latest narrated day. It
// loads that day with a third request only when it is older than today. When the latest day is
// today, or when there is no such day, it stops after two requests with an empty list.
TEST_F(AppRepositoryTest, DailySegmentsFallBackToTheLatestNarratedDay) {
  const std::string today = vantrel::formatLocalDate(loop.now());
  struct Case {
    const char* name;
    // Empty means the latest-day query answers with no row.
    std::string latest;  // what the latest-day query answers ("" = no row)
    std::vector<std::string> expected;
    size_t requests;
  };
  const std::vector<Case> cases = {
      {"older day", "2024-01-02", {"old1"}, 3},
      {"latest is today", today, {}, 2},
      {"no narrated day", "", {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http->clearRequests();
    log.clear();
    // A single handler serves all three queries. It tells them apart by the select column and the
    // publish_date filter, so the request order asserted below must come from the repository.
    http->on("GET", kRest + "daily_segments", [&](const engine::HttpRequest& r) {
      auto q = queryOf(r);
      if (q["select"] == "publish_date") {
        if (c.latest.empty()) return FakeHttpClient::json(200, json::array());
        return FakeHttpClient::json(200, json::array({{{"publish_date", c.latest}}}));
      }
      if (q["publish_date"] == "eq." + today) {
        // Today's rows exist but none is usable (no audio, no id).
        return FakeHttpClient::json(
            200, json::array({segmentRow("t1", today, nullptr), segmentRow("", today), 7}));
      }
      return FakeHttpClient::json(200, json::array({segmentRow("old1", "2024-01-02")}));
    });
    // "EN-gb" must be sent as language=eq.en in every query.
    auto out = run(repo->getDailySegments("EN-gb"));
    ASSERT_TRUE(out.value) << out.message();
    std::vector<std::string> ids;
    for (const auto& s : *out.value) ids.push_back(s.id);
    EXPECT_EQ(ids, c.expected);
    ASSERT_EQ(http->requests().size(), c.requests);

    auto first = queryOf(http->requests()[0]);
    EXPECT_EQ(first["select"], "*");
    EXPECT_EQ(first["publish_date"], "eq." + today);
    EXPECT_EQ(first["language"], "eq.en");
    EXPECT_EQ(first["audio_url"], "not.is.null");
    EXPECT_EQ(first["order"], "created_at.asc.nullslast");
    auto latest = queryOf(http->requests()[1]);
    EXPECT_EQ(latest["select"], "publish_date");
    EXPECT_EQ(latest["language"], "eq.en");
    EXPECT_EQ(latest["audio_url"], "not.is.null");
    EXPECT_EQ(latest["order"], "publish_date.desc.nullslast");
    EXPECT_EQ(latest["limit"], "1");

    std::vector<std::string> expectedLog = {
        "[Supabase] GET daily_segments | date=" + today + " language=en",
        "[Supabase] GET daily_segments/latest | language=en"};
    // Only the "older day" case makes a third request, and that request is for exactly the date
    // the latest-day query reported.
    if (c.requests == 3) {
      EXPECT_EQ(queryOf(http->requests()[2])["publish_date"], "eq.2024-01-02");
      expectedLog.push_back("[Supabase] GET daily_segments | date=2024-01-02 language=en");
    }
    EXPECT_EQ(log.lines(), expectedLog);
  }
}

// Any query carrying an order parameter is refused. The repository must then repeat the same query
// without ordering and return its rows.
TEST_F(AppRepositoryTest, DailySegmentsRetryWithoutOrderingWhenOrderingFails) {
  http->on("GET", kRest + "daily_segments", [](const engine::HttpRequest& r) {
    if (queryOf(r).count("order")) {
      return FakeHttpClient::json(400, {{"message", "column created_at does not exist"}});
    }
    return FakeHttpClient::json(200, json::array({segmentRow("s1", "2025-01-01")}));
  });
  auto out = run(repo->getDailySegments("en"));
  ASSERT_TRUE(out.value) << out.message();
  ASSERT_EQ(out.value->size(), 1u);
  ASSERT_EQ(http->requests().size(), 2u);
  EXPECT_EQ(queryOf(http->requests()[1]).count("order"), 0u);
  const std::string today = vantrel::formatLocalDate(loop.now());
  // The error line, then a retry notice without the "[Supabase]" prefix, then the summary of the
  // query that succeeded.
  EXPECT_THAT(log.lines(),
              ElementsAre("[Supabase] ERROR GET daily_segments -> column created_at does not exist",
                          "daily_segments created_at order failed, retrying: column created_at "
                          "does not exist",
                          "[Supabase] GET daily_segments | date=" + today + " language=en"));
}

// Both the ordered query and the unordered retry fail. The retry's error reaches the caller, and
// exactly two requests show that no latest-day query follows a failure.
TEST_F(AppRepositoryTest, DailySegmentsRetryFailureReachesTheCaller) {
  http->on("GET", kRest + "daily_segments", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(500, {{"message", "down"}});
  });
  auto out = run(repo->getDailySegments("en"));
  EXPECT_FALSE(out.value);
  EXPECT_EQ(out.message(), "down");
  EXPECT_EQ(http->requests().size(), 2u);
}

// ---- saved articles -------------------------------------------------------------------------

TEST_F(AppRepositoryTest, SignedOutSavedOperationsSendNothing) {
  // Signed out, every saved-article operation succeeds without doing anything. isArticleSaved
  // answers false, the list is empty, and neither a request nor a log line is produced.
  auto saved = run(repo->isArticleSaved("a1"));
  ASSERT_TRUE(saved.value);
  EXPECT_FALSE(*saved.value);
  EXPECT_TRUE(run(repo->saveArticle("a1")).value);
  EXPECT_TRUE(run(repo->removeSavedArticle("a1")).value);
  auto list = run(repo->fetchSavedArticles());
  ASSERT_TRUE(list.value);
  EXPECT_TRUE(list.value->empty());
  EXPECT_TRUE(http->requests().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AppRepositoryTest, SaveArticleInsertsOnlyWhenNotYetSaved) {
  // Signs in so the rows are keyed by "user-1".
  signIn();
  for (bool alreadySaved : {true, false}) {
    SCOPED_TRACE(alreadySaved);
    http->clearRequests();
    log.clear();
    // The existence check answers one row or none, depending on the case.
    http->on("GET", kRest + "saved_articles", [&](const engine::HttpRequest&) {
      return FakeHttpClient::json(200, alreadySaved ? json::array({{{"id", 9}}}) : json::array());
    });
    http->on("POST", kRest + "saved_articles",
             [](const engine::HttpRequest&) { return FakeHttpClient::text(201, ""); });
    auto out = run(repo->saveArticle("a1"));
    ASSERT_TRUE(out.value) << out.message();

    // The first request is always the check: it selects only id and filters by both the profile
    // and the article.
    auto check = queryOf(http->requests().at(0));
    EXPECT_EQ(check["select"], "id");
    EXPECT_EQ(check["profile_id"], "eq.user-1");
    EXPECT_EQ(check["article_id"], "eq.a1");
    auto inserts = http->requestsTo("POST", kRest + "saved_articles");
    if (alreadySaved) {
      EXPECT_TRUE(inserts.empty());
      EXPECT_THAT(log.lines(), ElementsAre("[Supabase] GET saved_articles/a1 | article_id=a1"));
    } else {
      ASSERT_EQ(inserts.size(), 1u);
      json body = json::parse(inserts[0].body);
      // The insert body may be sent as a single object or as a one-element array, so the test
      // unwraps either form before comparing.
      if (body.is_array()) body = body.at(0);
      // Both timestamps come from the fake clock formatted as UTC ISO text, so the whole body can
      // be compared exactly.
      const std::string now = vantrel::formatUtcIso8601(loop.now());
      EXPECT_EQ(body, (json{{"profile_id", "user-1"},
                            {"user_id", "user-1"},
                            {"article_id", "a1"},
                            {"saved_at", now},
                            {"created_at", now}}));
      EXPECT_THAT(log.lines(), ElementsAre("[Supabase] GET saved_articles/a1 | article_id=a1",
                                           "[Supabase] POST saved_articles | article_id=a1"));
    }
  }
}

TEST_F(AppRepositoryTest, RemoveSavedArticleDeletesTheUsersRows) {
  signIn();
  http->on("DELETE", kRest + "saved_articles",
           [](const engine::HttpRequest&) { return FakeHttpClient::text(204, ""); });
  // An id holding a space and an ampersand must reach the server as one decoded value, so the
  // repository has to encode it in the query rather than let "&x" split off as a separate
  // parameter.
  auto out = run(repo->removeSavedArticle("a 1&x"));
  ASSERT_TRUE(out.value) << out.message();
  auto q = queryOf(http->last());
  EXPECT_EQ(http->last().method, "DELETE");
  EXPECT_EQ(q["profile_id"], "eq.user-1");
  EXPECT_EQ(q["article_id"], "eq.a 1&x");
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] DELETE saved_articles | article_id=a 1&x"));
}

TEST_F(AppRepositoryTest, SavedListKeepsTheWindowOrderAndDuplicatesAndDropsDeletedArticles) {
  signIn();
  const auto now = loop.now();
  const auto daysAgo = [&](int days) {
    return vantrel::formatUtcIso8601(now - std::chrono::hours(24 * days));
  };
  // The fake table applies the filters the repository sends, as the service would.
  const json savedRows = json::array({
      {{"article_id", "a1"}, {"created_at", daysAgo(1)}},
      {{"article_id", "a2"}, {"created_at", daysAgo(2)}},
      {{"article_id", "gone"}, {"created_at", daysAgo(3)}},
      {{"article_id", "a1"}, {"created_at", daysAgo(4)}},
      {{"article_id", ""}, {"created_at", daysAgo(5)}},
      {{"article_id", "old"}, {"created_at", daysAgo(15)}},
  });
  http->on("GET", kRest + "saved_articles", [&](const engine::HttpRequest& r) {
    auto q = queryOf(r);
    // Drops the four characters of the "gte." operator, leaving the bound's timestamp to parse.
    const std::string bound = q["created_at"].substr(4);  // after "gte."
    auto since = vantrel::parseDateTime(bound);
    json rows = json::array();
    // A wrong profile or an unreadable bound answers no rows, so a query built wrongly shows up as
    // an empty result.
    if (q["profile_id"] != "eq.user-1" || !since) return FakeHttpClient::json(200, rows);
    for (const auto& row : savedRows) {
      if (*vantrel::parseDateTime(row["created_at"].get<std::string>()) >= *since) {
        rows.push_back(row);
      }
    }
    return FakeHttpClient::json(200, rows);
  });
  http->on("GET", kRest + "articles", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(
        200, json::array({articleRow("a2"), articleRow("a1"), articleRow("old")}));
  });
  auto out = run(repo->fetchSavedArticles());
  ASSERT_TRUE(out.value) << out.message();
  // Traced: the bound is now minus 1209600 s, so the row 15 days back (1296000 s) falls outside
  // it. The ids sent are a1, a2, gone, a1, with the empty id left out and the duplicate kept. The
  // result follows the saved order and drops "gone", which has no article.
  EXPECT_THAT(idsOf(*out.value), ElementsAre("a1", "a2", "a1"));
  // Each entry takes its saved time from its own saved row. The first a1 is 24 hours back and the
  // second a1 is 96 hours back.
  EXPECT_EQ((*out.value)[0].savedAt, now - std::chrono::hours(24));
  EXPECT_EQ((*out.value)[2].savedAt, now - std::chrono::hours(96));

  auto listQuery = queryOf(http->requestsTo("GET", kRest + "saved_articles").at(0));
  EXPECT_EQ(listQuery["select"], "article_id,created_at");
  EXPECT_EQ(listQuery["created_at"],
            "gte." + vantrel::formatUtcIso8601(now - std::chrono::seconds(1209600)));
  EXPECT_EQ(listQuery["order"], "created_at.desc.nullslast");
  auto articleQuery = queryOf(http->requestsTo("GET", kRest + "articles").at(0));
  EXPECT_EQ(articleQuery["select"], kStandardColumns);
  EXPECT_EQ(articleQuery["id"], "in.(a1,a2,gone,a1)");
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] GET saved_articles | profile_id=user-1",
                                       "[Supabase] GET articles | in id=4 ids"));
}

// With no saved rows, the article lookup is skipped entirely rather than sent with an empty id
// list.
TEST_F(AppRepositoryTest, SavedListWithoutRowsSendsNoArticleQuery) {
  signIn();
  http->on("GET", kRest + "saved_articles",
           [](const engine::HttpRequest&) { return FakeHttpClient::json(200, json::array()); });
  auto out = run(repo->fetchSavedArticles());
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_TRUE(out.value->empty());
  EXPECT_TRUE(restRequests("articles").empty());
}

// ---- profiles -------------------------------------------------------------------------------

// A request made while the session is being renewed waits for the new token; a token the
// service refuses (it ran out in flight) is renewed and the request sent once more, only once.
TEST_F(AppRepositoryTest, RequestsWaitForARefreshAndRetryOnceAfterA401) {
  signIn();
  const int64_t nowSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(loop.now().time_since_epoch()).count();
  int refreshes = 0;
  // Each refresh issues the next token, AT-2 for the first refresh and AT-3 for the second. The
  // route is given 500 ms, so a refresh is still in flight when the fetch starts.
  http->on(
      "POST", "/auth/v1/token",
      [&](const engine::HttpRequest&) {
        ++refreshes;
        return FakeHttpClient::json(200, {{"access_token", "AT-" + std::to_string(refreshes + 1)},
                                          {"token_type", "bearer"},
                                          {"expires_in", 3600},
                                          {"expires_at", nowSeconds + 3600},
                                          {"refresh_token", "RT-" + std::to_string(refreshes + 1)},
                                          {"user", userJson()}});
      },
      engine::Millis{500});
  std::vector<std::string> bearers;
  std::string accepted = "Bearer AT-3";
  // Records the bearer of each attempt and accepts only the token in accepted. Any other token
  // gets a 401 with a JWT-expired code.
  http->on("GET", kRest + "saved_articles", [&](const engine::HttpRequest& r) {
    bearers.push_back(r.headers.get("Authorization").value_or(""));
    if (bearers.back() == accepted) return FakeHttpClient::json(200, json::array());
    return FakeHttpClient::json(401, {{"code", "PGRST301"}, {"message", "JWT expired"}});
  });

  auto refresh = vantrel_test::start(client->auth().refreshSession());
  auto saved = vantrel_test::start(repo->fetchSavedArticles());
  // With the refresh still pending, the fetch must not have sent anything yet, as no bearer has
  // been recorded.
  loop.runUntilIdle();
  EXPECT_TRUE(bearers.empty());
  // Within 1000 ms: the first refresh ends with AT-2, which the server refuses. A second refresh
  // gives AT-3, and the retry with it is accepted. That makes two refreshes and two attempts.
  loop.advance(engine::Millis{1000});
  ASSERT_TRUE(saved->done);
  EXPECT_TRUE(saved->value) << saved->message();
  EXPECT_EQ(bearers, (std::vector<std::string>{"Bearer AT-2", "Bearer AT-3"}));
  EXPECT_EQ(refreshes, 2);

  // Refused again after the renewal: the error reaches the caller, no third attempt.
  accepted = "none";
  bearers.clear();
  saved = vantrel_test::start(repo->fetchSavedArticles());
  loop.advance(engine::Millis{1000});
  ASSERT_TRUE(saved->done);
  EXPECT_FALSE(saved->value);
  EXPECT_EQ(bearers, (std::vector<std::string>{"Bearer AT-3", "Bearer AT-4"}));
}

TEST_F(AppRepositoryTest, GetProfileReadsTheRowOrGivesNone) {
  signIn();
  // Called before any profiles route is registered, and its outcome is not checked.
  auto none = run(repo->getProfile(std::nullopt));
  http->on("GET", kRest + "profiles", [](const engine::HttpRequest& r) {
    if (queryOf(r)["id"] == "eq.user-1") {
      return FakeHttpClient::json(200, json::array({{{"id", "user-1"},
                                                     {"name", "Ann"},
                                                     {"preferred_region", "Europe"},
                                                     {"language", "es"}}}));
    }
    return FakeHttpClient::json(200, json::array());
  });
  log.clear();
  auto found = run(repo->getProfile(std::nullopt));
  ASSERT_TRUE(found.value) << found.message();
  ASSERT_TRUE(*found.value);
  EXPECT_EQ((**found.value)["id"], "user-1");
  EXPECT_EQ((**found.value)["name"], "Ann");
  EXPECT_EQ(queryOf(http->last())["select"], "*");
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] GET profiles | id=user-1"));

  // Another user id whose query answers no rows gives an empty optional rather than an error.
  auto missing = run(repo->getProfile(std::string("user-2")));
  ASSERT_TRUE(missing.value);
  EXPECT_FALSE(*missing.value);
}

// A failed read is logged twice, once as an auth failure with a stack and once as the Supabase
// error line. It is turned into "no profile" instead of an error.
TEST_F(AppRepositoryTest, GetProfileFailureIsLoggedAndGivesNone) {
  http->on("GET", kRest + "profiles", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(500, {{"message", "db down"}});
  });
  auto out = run(repo->getProfile(std::string("user-1")));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_FALSE(*out.value);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("Auth failure: db down, stack: "));
  EXPECT_EQ(lines[1], "[Supabase] ERROR GET profiles -> db down");

  // Without a signed-in user and without an explicit id, no request is made. The single request
  // counted is the failed one above.
  auto signedOut = run(repo->getProfile(std::nullopt));
  ASSERT_TRUE(signedOut.value);
  EXPECT_FALSE(*signedOut.value);
  EXPECT_EQ(http->requests().size(), 1u);
}

TEST_F(AppRepositoryTest, EnsureProfileCreatesAMissingProfileWithADisplayName) {
  struct Case {
    json metadata;
    json email;
    std::string name;
  };
  // Traced name rules. A trimmed full_name wins. A blank full_name falls back to name. Without
  // metadata, the trimmed part of the address before "@" is used, so " bob @example.com" gives
  // "bob". An empty local part or no address gives "User".
  const std::vector<Case> cases = {
      {{{"full_name", "  Ann Lee "}, {"name", "Annie"}}, "ann@example.com", "Ann Lee"},
      {{{"full_name", "   "}, {"name", "Annie"}}, "ann@example.com", "Annie"},
      {json::object(), " bob @example.com", "bob"},
      {json::object(), "@example.com", "User"},
      {json::object(), nullptr, "User"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http->clearRequests();
    log.clear();
    json written;
    // The read answers nothing until the upsert has stored a row, then returns that row. This
    // makes the flow read, write, read again.
    http->on("GET", kRest + "profiles", [&](const engine::HttpRequest&) {
      return FakeHttpClient::json(200, written.is_null() ? json::array() : json::array({written}));
    });
    http->on("POST", kRest + "profiles", [&](const engine::HttpRequest& r) {
      written = json::parse(r.body);
      if (written.is_array()) written = written.at(0);
      return FakeHttpClient::text(201, "");
    });
    vantrel::User user = vantrel::User::fromJson(userJson(nullptr, c.metadata, c.email));
    auto out = run(repo->ensureProfile(user));
    ASSERT_TRUE(out.value) << out.message();
    EXPECT_EQ(written["id"], "user-1");
    // The e-mail is written as the user holds it, including null or surrounding spaces, and is not
    // cleaned up the way the name is.
    EXPECT_EQ(written["email"], c.email);
    EXPECT_EQ(written["full_name"], c.name);
    EXPECT_EQ(written["name"], c.name);
    EXPECT_TRUE(vantrel::parseDateTime(written["updated_at"].get<std::string>()));
    // updated_at must parse as a time but must not end in "Z", so this write uses a local-time
    // form rather than the UTC form used by upsertProfile.
    EXPECT_EQ(written["updated_at"].get<std::string>().back() == 'Z', false);
    EXPECT_EQ((*out.value)["name"], c.name);
    ASSERT_EQ(http->requests().size(), 3u);
    auto prefer = http->requestsTo("POST", kRest + "profiles").at(0).headers.get("Prefer");
    ASSERT_TRUE(prefer);
    // The write is an upsert that merges with an existing row of the same key rather than failing
    // on a duplicate.
    EXPECT_THAT(*prefer, HasSubstr("resolution=merge-duplicates"));
    EXPECT_THAT(log.lines(), ElementsAre("[Supabase] GET profiles | id=user-1",
                                         "[Supabase] POST profiles/upsert | id=user-1",
                                         "[Supabase] GET profiles | id=user-1"));
  }
}

// No signIn is needed, because ensureProfile receives the user directly. An existing row is
// returned as stored, and the metadata name is never written over it.
TEST_F(AppRepositoryTest, EnsureProfileLeavesAnExistingProfileAlone) {
  http->on("GET", kRest + "profiles", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, json::array({{{"id", "user-1"}, {"name", "Kept"}}}));
  });
  vantrel::User user = vantrel::User::fromJson(userJson(nullptr, {{"full_name", "Other"}}));
  auto out = run(repo->ensureProfile(user));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_EQ((*out.value)["name"], "Kept");
  EXPECT_TRUE(http->requestsTo("POST", kRest + "profiles").empty());
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] GET profiles | id=user-1"));
}

TEST_F(AppRepositoryTest, SignInSucceedsEvenWhenTheProfileCannotBeWritten) {
  const int64_t expiresAt =
      std::chrono::duration_cast<std::chrono::seconds>(loop.now().time_since_epoch()).count() +
      3600;
  http->on("POST", "/auth/v1/token", [=](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, {{"access_token", "AT-secret-1"},
                                      {"token_type", "bearer"},
                                      {"expires_in", 3600},
                                      {"expires_at", expiresAt},
                                      {"refresh_token", "RT-secret-1"},
                                      {"user", userJson()}});
  });
  // Every route other than the token route answers 500, so the profile read fails while the
  // sign-in itself succeeds.
  http->otherwise([](const engine::HttpRequest&) {
    return FakeHttpClient::json(500, {{"message", "profiles down"}});
  });
  auto out = run(repo->signInWithEmail("ann@example.com", "pw-secret"));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_TRUE(out.value->session);
  EXPECT_TRUE(log.contains("[Supabase] ERROR GET profiles -> profiles down"));
  // The failed read stops the profile step before any write is tried, and the sign-in result still
  // carries its session.
  EXPECT_TRUE(http->requestsTo("POST", kRest + "profiles").empty());
  EXPECT_TRUE(log.contains("[Supabase] POST auth/signin | email=ann@example.com"));
}

TEST_F(AppRepositoryTest, EnsureProfileGivesTheDefaultSignedOutAndFailsWhenTheRowCannotBeRead) {
  // Signed out: the default profile, no request.
  auto signedOut = run(repo->ensureProfile(std::nullopt));
  ASSERT_TRUE(signedOut.value) << signedOut.message();
  EXPECT_TRUE(signedOut.value->is_object());
  EXPECT_TRUE(http->requests().empty());

  // The read fails: that is not "no profile yet". Nothing is created over the listener's row and
  // no profile is made up; the caller gets the failure.
  http->otherwise([](const engine::HttpRequest&) {
    return FakeHttpClient::json(500, {{"message", "down"}});
  });
  vantrel::User user =
      vantrel::User::fromJson(userJson(nullptr, {{"name", "Cleo"}}, "cleo@example.com"));
  auto out = run(repo->ensureProfile(user));
  EXPECT_FALSE(out.value);
  EXPECT_EQ(out.message(), "down");
  EXPECT_TRUE(http->requestsTo("POST", kRest + "profiles").empty());
  EXPECT_TRUE(log.contains("[Supabase] ERROR GET profiles -> down"));

  // The row is readable but missing and cannot be written: the new listener's own profile.
  http->on("GET", kRest + "profiles",
           [](const engine::HttpRequest&) { return FakeHttpClient::json(200, json::array()); });
  // The read works but finds nothing and the write fails. The caller then gets a profile built
  // from the user's id and metadata name rather than an error.
  auto fresh = run(repo->ensureProfile(user));
  ASSERT_TRUE(fresh.value) << fresh.message();
  EXPECT_EQ((*fresh.value)["id"], "user-1");
  EXPECT_EQ((*fresh.value)["name"], "Cleo");
  EXPECT_TRUE(log.contains("[Supabase] ERROR POST profiles/upsert -> down"));
}

TEST_F(AppRepositoryTest, UpsertProfileWritesIdEmailAndTimeFirstAndLetsFieldsReplaceThem) {
  // Signed out, the upsert succeeds without sending anything.
  auto signedOut = run(repo->upsertProfile({{"name", "X"}}));
  EXPECT_TRUE(signedOut.value);
  EXPECT_TRUE(http->requests().empty());

  signIn();
  http->on("POST", kRest + "profiles",
           [](const engine::HttpRequest&) { return FakeHttpClient::text(201, ""); });
  // The ordered input places "email" after "selected_categories". The log shows id, email and
  // updated_at first, and the given email replaces the account's address in its original slot
  // instead of being appended.
  auto out = run(repo->upsertProfile(
      nlohmann::ordered_json{{"selected_categories", {"Sports"}}, {"email", "new@example.com"}}));
  ASSERT_TRUE(out.value) << out.message();
  json body = json::parse(http->last().body);
  if (body.is_array()) body = body.at(0);
  EXPECT_EQ(body["id"], "user-1");
  EXPECT_EQ(body["email"], "new@example.com");
  EXPECT_EQ(body["selected_categories"], json({"Sports"}));
  // Unlike ensureProfile, this write stamps the UTC ISO form of the fake clock.
  EXPECT_EQ(body["updated_at"], vantrel::formatUtcIso8601(loop.now()));
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] POST profiles | id=user-1 "
                                       "keys=id,email,updated_at,selected_categories"));
}

TEST_F(AppRepositoryTest, PersistAppLanguageStoresTheNormalisedCode) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"UA", "uk"}, {"pt", "en"}, {" es-MX ", "es"}, {"", "en"}};
  for (const auto& [input, stored] : cases) {
    SCOPED_TRACE(input);
    auto out = run(repo->persistAppLanguage(input));
    ASSERT_TRUE(out.value) << out.message();
    EXPECT_EQ(storedPreference("app_language"), stored);
  }
  // Signed out: only the preference, no backend call.
  EXPECT_TRUE(http->requests().empty());

  signIn();
  http->on("POST", kRest + "profiles",
           [](const engine::HttpRequest&) { return FakeHttpClient::text(201, ""); });
  // Signed in, the same normalised code is also written to the profile under both
  // preferred_language and language, after the fixed id, email and updated_at keys.
  auto out = run(repo->persistAppLanguage("UA"));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_EQ(storedPreference("app_language"), "uk");
  json body = json::parse(http->last().body);
  if (body.is_array()) body = body.at(0);
  EXPECT_EQ(body["preferred_language"], "uk");
  EXPECT_EQ(body["language"], "uk");
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] POST profiles | id=user-1 "
                                       "keys=id,email,updated_at,preferred_language,language"));
}

// ---- authentication -------------------------------------------------------------------------

TEST_F(AppRepositoryTest, SignInEnsuresTheProfileAndKeepsSecretsOutOfTheLog) {
  const int64_t expiresAt =
      std::chrono::duration_cast<std::chrono::seconds>(loop.now().time_since_epoch()).count() +
      3600;
  http->on("POST", "/auth/v1/token", [=](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, {{"access_token", "AT-secret-1"},
                                      {"token_type", "bearer"},
                                      {"expires_in", 3600},
                                      {"expires_at", expiresAt},
                                      {"refresh_token", "RT-secret-1"},
                                      {"user", userJson()}});
  });
  http->on("GET", kRest + "profiles", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, json::array({{{"id", "user-1"}, {"name", "Ann"}}}));
  });
  // Signing in through the repository also ensures the profile. The stored row exists, so exactly
  // one profiles request, the read, is made.
  auto out = run(repo->signInWithEmail("ann@example.com", "pw-secret"));
  ASSERT_TRUE(out.value) << out.message();
  ASSERT_TRUE(out.value->session);
  EXPECT_EQ(repo->currentUser()->id, "user-1");
  EXPECT_EQ(restRequests("profiles").size(), 1u);
  EXPECT_EQ(log.lines().front(), "[Supabase] POST auth/signin | email=ann@example.com");
  // No line may contain the password or either issued token, whatever stage wrote it.
  for (const auto& line : log.lines()) {
    for (const char* secret : {"pw-secret", "AT-secret-1", "RT-secret-1"}) {
      EXPECT_THAT(line, ::testing::Not(HasSubstr(secret)));
    }
  }
}

TEST_F(AppRepositoryTest, FailedSignInIsLoggedAndPassedOn) {
  http->on("POST", "/auth/v1/token", [](const engine::HttpRequest&) {
    // A 400 answer with an invalid-credentials code is enough for the client to raise an
    // AuthException.
    return FakeHttpClient::json(
        400, {{"code", "invalid_credentials"}, {"message", "Invalid login credentials"}},
        {{"X-Supabase-Api-Version", "2024-01-01"}});
  });
  auto out = run(repo->signInWithEmail("ann@example.com", "pw-secret"));
  ASSERT_TRUE(out.failedWith<vantrel::AuthException>());
  // Exactly one line is logged, and it carries the service's message rather than the code.
  EXPECT_THAT(log.lines(),
              ElementsAre("[Supabase] ERROR POST auth/signin -> Invalid login credentials"));
}

TEST_F(AppRepositoryTest, SignUpPutsTheNameIntoTheMetadata) {
  http->on("POST", "/auth/v1/signup", [](const engine::HttpRequest&) {
    // A signup answer that holds only the user and no tokens means the account awaits
    // confirmation.
    return FakeHttpClient::json(200, userJson());  // waiting for confirmation: no session
  });
  http->on("GET", kRest + "profiles", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, json::array({{{"id", "user-1"}}}));
  });
  auto out = run(repo->signUpWithEmail("ann@example.com", std::string("Ann"), "pw-secret"));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_FALSE(out.value->session);
  json body = json::parse(http->requestsTo("POST", "/auth/v1/signup").at(0).body);
  // The optional name is sent twice in the signup metadata, under "name" and under "full_name".
  EXPECT_EQ(body["data"], (json{{"name", "Ann"}, {"full_name", "Ann"}}));
  EXPECT_TRUE(log.contains("[Supabase] POST auth/signup | email=ann@example.com"));
  EXPECT_EQ(restRequests("profiles").size(), 1u);
}

// The reset request puts the app's callback address in the query and the e-mail in the body. It
// also carries a PKCE code challenge.
TEST_F(AppRepositoryTest, ResetPasswordAsksForTheCallbackRedirect) {
  http->on("POST", "/auth/v1/recover",
           [](const engine::HttpRequest&) { return FakeHttpClient::json(200, json::object()); });
  auto out = run(repo->resetPassword("ann@example.com"));
  ASSERT_TRUE(out.value) << out.message();
  auto q = queryOf(http->last());
  EXPECT_EQ(q["redirect_to"], "vantrel://login-callback");
  json body = json::parse(http->last().body);
  EXPECT_EQ(body["email"], "ann@example.com");
  EXPECT_TRUE(body.contains("code_challenge"));
  EXPECT_THAT(log.lines(),
              ElementsAre("[Supabase] POST auth/reset_password | email=ann@example.com"));
}

TEST_F(AppRepositoryTest, UpdatePasswordRechecksTheCurrentPassword) {
  struct Case {
    const char* name;
    json user;
    std::optional<std::string> current;
    bool passwordAccepted;
    std::string error;  // "" = success
    bool updates;
  };
  // The current password is rechecked only when it is given, is not empty and the user has an
  // address. A wrong password stops the update with its own message. A user without an address
  // fails before any recheck.
  const std::vector<Case> cases = {
      {"no re-check", userJson(), std::nullopt, false, "", true},
      {"empty current password", userJson(), std::string(""), false, "", true},
      {"right password", userJson(), std::string("old-secret"), true, "", true},
      {"wrong password", userJson(), std::string("old-secret"), false,
       "Current password is incorrect", false},
      {"no e-mail", userJson(nullptr, json::object(), nullptr), std::string("old-secret"), true,
       "Your account does not have an email address.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case signs in again with its own user, so the no-address case runs with a session that
    // truly lacks one.
    signIn(c.user);
    // Replaces the sign-in route with the recheck answer. That answer is a refusal or a new
    // session for the case's user.
    http->on("POST", "/auth/v1/token", [&](const engine::HttpRequest&) {
      if (!c.passwordAccepted) {
        return FakeHttpClient::json(
            400, {{"code", "invalid_credentials"}, {"message", "Invalid login credentials"}},
            {{"X-Supabase-Api-Version", "2024-01-01"}});
      }
      return FakeHttpClient::json(200, {{"access_token", "AT-secret-2"},
                                        {"token_type", "bearer"},
                                        {"expires_in", 3600},
                                        {"expires_at", 4102444800},
                                        {"refresh_token", "RT-secret-2"},
                                        {"user", c.user}});
    });
    http->on("PUT", "/auth/v1/user",
             [&](const engine::HttpRequest&) { return FakeHttpClient::json(200, c.user); });
    auto out = run(repo->updatePassword(c.current, "new-secret"));
    auto updates = http->requestsTo("PUT", "/auth/v1/user");
    if (c.error.empty()) {
      ASSERT_TRUE(out.value) << out.message();
      EXPECT_THAT(log.lines(), ::testing::Contains("[Supabase] PUT auth/user/password"));
    } else {
      ASSERT_TRUE(out.failedWith<vantrel::AuthException>());
      EXPECT_EQ(out.message(), c.error);
      EXPECT_THAT(log.lines(),
                  ::testing::Contains("[Supabase] ERROR PUT auth/user/password -> " + c.error));
    }
    ASSERT_EQ(updates.size(), c.updates ? 1u : 0u);
    if (c.updates) EXPECT_EQ(json::parse(updates[0].body), (json{{"password", "new-secret"}}));
    const auto recheck = http->requestsTo("POST", "/auth/v1/token");
    // The recheck request is expected exactly when all three conditions hold, and it must resend
    // the old password with the account's address.
    if (c.current && !c.current->empty() && c.user["email"].is_string()) {
      ASSERT_EQ(recheck.size(), 1u);
      EXPECT_EQ(json::parse(recheck[0].body)["password"], "old-secret");
      EXPECT_EQ(json::parse(recheck[0].body)["email"], "ann@example.com");
    } else {
      EXPECT_TRUE(recheck.empty());
    }
    // The old and new passwords and the tokens all contain "secret", so this covers every
    // credential the case handles.
    for (const auto& line : log.lines()) {
      EXPECT_THAT(line, ::testing::Not(HasSubstr("secret")));
    }
  }
}

TEST_F(AppRepositoryTest, UpdateEmailSendsTheConfirmationRedirect) {
  signIn();
  http->on("PUT", "/auth/v1/user",
           [](const engine::HttpRequest&) { return FakeHttpClient::json(200, userJson()); });
  auto out = run(repo->updateEmail(std::nullopt, "new@example.com"));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_EQ(json::parse(http->last().body), (json{{"email", "new@example.com"}}));
  EXPECT_EQ(queryOf(http->last())["redirect_to"], "vantrel://login-callback");
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] PUT auth/user/email | email=new@example.com"));
}

json identity(const std::string& provider, const std::string& id) {
  return {{"identity_id", id}, {"id", id}, {"user_id", "user-1"}, {"provider", provider}};
}

// With one linked identity, removing it would leave no way to sign in. The call fails with
// LastLoginMethodException, sends no delete and writes no log line at all.
TEST_F(AppRepositoryTest, UnlinkingTheOnlyIdentityFailsWithoutAnErrorLine) {
  signIn(userJson(json::array({identity("google", "g-1")})));
  http->on("GET", "/auth/v1/user", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, userJson(json::array({identity("google", "g-1")})));
  });
  auto out = run(repo->unlinkOAuthProvider("google"));
  EXPECT_TRUE(out.failedWith<vantrel::LastLoginMethodException>()) << out.message();
  EXPECT_TRUE(http->requestsTo("DELETE", "/auth/v1/user/identities/g-1").empty());
  EXPECT_TRUE(log.lines().empty());
}

// The provider is matched without regard to case. "Google" finds the "google" identity g-1, which
// is deleted. The user is read once before and once after the delete, and the log keeps the
// spelling the caller passed.
TEST_F(AppRepositoryTest, UnlinkRemovesTheFirstMatchingIdentityAndRefreshesTheUser) {
  const json both = json::array({identity("email", "e-1"), identity("google", "g-1")});
  signIn(userJson(both));
  http->on("GET", "/auth/v1/user",
           [&](const engine::HttpRequest&) { return FakeHttpClient::json(200, userJson(both)); });
  http->on("DELETE", "/auth/v1/user/identities/g-1",
           [](const engine::HttpRequest&) { return FakeHttpClient::json(200, json::object()); });
  auto out = run(repo->unlinkOAuthProvider("Google"));
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_EQ(http->requestsTo("DELETE", "/auth/v1/user/identities/g-1").size(), 1u);
  EXPECT_EQ(http->requestsTo("GET", "/auth/v1/user").size(), 2u);
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] DELETE auth/identities/Google"));

  // A provider that is not linked: nothing is removed.
  http->clearRequests();
  // "apple" is not linked, so only the user read is sent and the call still succeeds.
  auto none = run(repo->unlinkOAuthProvider("apple"));
  ASSERT_TRUE(none.value) << none.message();
  EXPECT_EQ(http->requests().size(), 1u);
}

// The methods come from the user the service returns now, not from the session. The session holds
// only the email identity, while the answer adds apple, giving a count of 2.
TEST_F(AppRepositoryTest, AccountAuthMethodsComeFromTheServicesUser) {
  signIn();
  http->on("GET", "/auth/v1/user", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(
        200, userJson(json::array({identity("email", "e-1"), identity("apple", "a-1")})));
  });
  auto out = run(repo->fetchAccountAuthMethods());
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_TRUE(out.value->hasEmail);
  EXPECT_TRUE(out.value->hasApple);
  EXPECT_FALSE(out.value->hasGoogle);
  EXPECT_EQ(out.value->methodCount, 2);
  EXPECT_THAT(log.lines(), ElementsAre("[Supabase] GET auth/user"));
}

// The wait for the redirect is entered before the browser opens, so a quick redirect cannot be
// missed. The call stays pending until the redirect arrives, even when the browser reports that it
// did not open.
TEST_F(AppRepositoryTest, ProviderSignInWaitsBeforeOpeningTheBrowser) {
  for (bool opens : {true, false}) {
    SCOPED_TRACE(opens);
    events.clear();
    opened.clear();
    log.clear();
    browserOpens = opens;
    waiter->pending = engine::Completer<void>();
    auto slot = vantrel_test::start(repo->signInWithGoogle());
    loop.runUntilIdle();
    EXPECT_FALSE(slot->done);  // still waiting for the redirect
    EXPECT_THAT(events, ElementsAre("wait", "browser"));
    ASSERT_EQ(opened.size(), 1u);
    // The opened URL is wrapped in a request only so that queryOf can decode its query.
    auto q = queryOf(engine::HttpRequest{"GET", opened[0]});
    EXPECT_EQ(engine::splitUrl(opened[0]).path, "/auth/v1/authorize");
    EXPECT_EQ(q["provider"], "google");
    EXPECT_EQ(q["redirect_to"], "vantrel://login-callback");
    EXPECT_EQ(q["flow_type"], "pkce");
    EXPECT_EQ(q["code_challenge_method"], "s256");
    EXPECT_FALSE(q["code_challenge"].empty());

    waiter->pending.complete();
    loop.runUntilIdle();
    ASSERT_TRUE(slot->done);
    EXPECT_TRUE(slot->value) << slot->message();
    EXPECT_THAT(log.lines(),
                ElementsAre("[Supabase] --- STARTING OAUTH ---", "[Supabase] Provider: google",
                            "[Supabase] Expected Redirect: vantrel://login-callback",
                            std::string("[Supabase] In-App Browser launched: ") +
                                (opens ? "true" : "false"),
                            "[Supabase] GET auth/oauth | provider=google"));
  }
}

// Records each launched URL and reports every URL as launchable, so the test can see what the
// facility was asked to open.
class RecordingUrlLauncher final : public engine::UrlLauncher {
 public:
  engine::Task<bool> launch(std::string url) override {
    urls.push_back(std::move(url));
    co_return true;
  }
  bool canLaunch(const std::string&) const override { return true; }
  std::vector<std::string> urls;
};

// Without an opener of its own, the repository opens the sign-in page through the URL opener the
// launcher registered; with none registered it logs that nothing opened and still waits.
TEST_F(AppRepositoryTest, ProviderSignInOpensThroughTheUrlOpenerFacility) {
  auto deps = dependencies();
  // Without an opener of its own, the repository has to find one through the plugin registry.
  deps.openBrowser = nullptr;
  repo = std::make_unique<AppRepository>(std::move(deps));
  // The registry is process-wide, so the entry is removed before each case and again at the end to
  // keep other tests from seeing this launcher.
  auto& registry = engine::PluginRegistry::instance();
  for (bool registered : {true, false}) {
    SCOPED_TRACE(registered);
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    registry.remove(engine::UrlLauncher::kName);
    if (registered) registry.add(engine::UrlLauncher::kName, launcher);
    log.clear();
    waiter->pending = engine::Completer<void>();
    auto slot = vantrel_test::start(repo->signInWithGoogle());
    loop.runUntilIdle();
    EXPECT_FALSE(slot->done);  // still waiting for the redirect
    ASSERT_EQ(launcher->urls.size(), registered ? 1u : 0u);
    if (registered) EXPECT_EQ(engine::splitUrl(launcher->urls[0]).path, "/auth/v1/authorize");
    EXPECT_THAT(log.lines(), Contains(std::string("[Supabase] In-App Browser launched: ") +
                                      (registered ? "true" : "false")));
    waiter->pending.complete();
    loop.runUntilIdle();
    ASSERT_TRUE(slot->done);
  }
  registry.remove(engine::UrlLauncher::kName);
}

TEST_F(AppRepositoryTest, ProviderSignInFailsWithTheWaitsError) {
  auto slot = vantrel_test::start(repo->signInWithApple());
  loop.runUntilIdle();
  // The wait fails after the browser step. Its error message becomes the caller's error and is
  // logged as the oauth GET error.
  waiter->pending.completeError(std::make_exception_ptr(
      vantrel::AuthException("Sign-in timed out. Please try again.", "timeout")));
  loop.runUntilIdle();
  ASSERT_TRUE(slot->done);
  EXPECT_EQ(slot->message(), "Sign-in timed out. Please try again.");
  EXPECT_TRUE(
      log.contains("[Supabase] ERROR GET auth/oauth -> Sign-in timed out. Please try again."));
}

TEST_F(AppRepositoryTest, ProviderSignInWithASessionAlreadyThereDoesNotWait) {
  signIn();
  // The wait is entered once, yet the call finishes with pending never completed, so a session
  // that is already present ends the sign-in without a redirect.
  auto out = run(repo->signInWithGoogle());
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_EQ(waiter->waits, 1);
  EXPECT_TRUE(log.contains("[Supabase] GET auth/oauth | provider=google"));
}

TEST_F(AppRepositoryTest, SignOutEndsTheSession) {
  signIn();
  http->on("POST", "/auth/v1/logout",
           [](const engine::HttpRequest&) { return FakeHttpClient::text(204, ""); });
  // After signing out, the repository reports no current user.
  auto out = run(repo->signOut());
  ASSERT_TRUE(out.value) << out.message();
  EXPECT_FALSE(repo->currentUser());
  EXPECT_THAT(log.lines(), ::testing::Contains("[Supabase] POST auth/signout"));
}

TEST_F(AppRepositoryTest, WithoutABackendClientEveryGuardedCallFailsAndIsLogged) {
  // With the client gone, the backend accessor throws BackendNotInitialized on every use.
  client.reset();
  auto out = run(repo->getArticles(std::nullopt, "en", std::nullopt));
  EXPECT_TRUE(out.failedWith<vantrel::BackendNotInitialized>());
  EXPECT_THAT(log.lines(), ElementsAre(::testing::StartsWith("[Supabase] ERROR GET articles -> ")));

  // Operations that first ask who is signed in fail the same way, with their own line.
  struct Case {
    std::string line;
    // Each call is typed as a void outcome. Value-returning operations pass through discardValue
    // so they fit the same table.
    std::function<TaskOutcome<void>()> call;
  };
  // Each guarded operation fails with BackendNotInitialized and logs exactly one error line. Its
  // prefix names its own method and table, and for isArticleSaved it also includes the article id.
  const std::vector<Case> cases = {
      {"[Supabase] ERROR GET saved_articles/a -> ",
       [&] { return run(vantrel_test::discardValue(repo->isArticleSaved("a"))); }},
      {"[Supabase] ERROR POST saved_articles -> ", [&] { return run(repo->saveArticle("a")); }},
      {"[Supabase] ERROR DELETE saved_articles -> ",
       [&] { return run(repo->removeSavedArticle("a")); }},
      {"[Supabase] ERROR GET saved_articles -> ",
       [&] { return run(vantrel_test::discardValue(repo->fetchSavedArticles())); }},
      {"[Supabase] ERROR POST profiles -> ",
       [&] {
         return run(repo->upsertProfile({{"name", "X"}}));
       }},
      {"[Supabase] ERROR POST profiles -> ", [&] { return run(repo->persistAppLanguage("es")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    log.clear();
    auto outcome = c.call();
    EXPECT_TRUE(outcome.failedWith<vantrel::BackendNotInitialized>());
    EXPECT_THAT(log.lines(), ElementsAre(::testing::StartsWith(c.line)));
  }

  log.clear();
  // Signing out needs the client as well, and it fails the same way with its own auth error line.
  auto signOut = run(repo->signOut());
  EXPECT_TRUE(signOut.failedWith<vantrel::BackendNotInitialized>());
  EXPECT_THAT(log.lines(),
              ElementsAre(::testing::StartsWith("[Supabase] ERROR POST auth/signout -> ")));
}

}  // namespace
