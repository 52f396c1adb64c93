// AppRepository end to end against a private local backend (vantrel_test_backend, started once for
// this binary with the gateway's read cache off, so a fixture written past the gateway is seen at
// once). Fixtures that the API cannot make (old saves, a failing feed procedure, a vanished
// article) are written into the private database as its admin.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "app/data/backend/auth_exception.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "app/data/repositories/app_repository.h"
#include "engine/completer.h"
#include "engine/glib_loop.h"
#include "engine/preferences.h"
#include "engine/task.h"
#include "engine/testing/log_capture.h"
#include "local_backend_harness.h"
#include "tests/support/task_outcome.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using local_backend::testing::adminExec;
using local_backend::testing::adminQuery;
using local_backend::testing::Gateway;
using local_backend::testing::LocalBackend;
using nlohmann::json;
using vantrel::AppRepository;
using vantrel::Article;
using vantrel::BackendClient;

namespace {

using vantrel_test::await;
using vantrel_test::pumpUntil;
using vantrel_test::TaskOutcome;

// The generator is seeded once per run, and its random suffix of up to nine digits keeps addresses
// distinct across tests that share the backend started once for this binary.
std::string uniqueEmail(const std::string& tag) {
  static std::mt19937_64 rng{std::random_device{}()};
  return "repo-" + tag + "-" + std::to_string(rng() % 1000000000) + "@example.com";
}

// g_uuid_string_random returns a newly allocated string, so it is copied and then freed.
std::string uuid() {
  gchar* id = g_uuid_string_random();
  std::string out(id);
  g_free(id);
  return out;
}

std::vector<std::string> idsOf(const std::vector<Article>& articles) {
  std::vector<std::string> ids;
  for (const auto& a : articles) ids.push_back(a.id);
  return ids;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// An article row written straight into the table; narration given per language ("en", "es", "uk").
struct ArticleFixture {
  std::string id = uuid();
  std::string title = "Repository fixture";
  std::string categories = "{}";  // array literal
  // Each language in the set gets an audio URL in its column; the others pass an empty string,
  // which nullif turns into SQL null.
  std::set<std::string> narrated = {"en"};
  std::string tags;
  bool hot = false;
  // A negative value puts created_at in the future, which makes the row the newest.
  int minutesAgo = 5;
};

// Every value travels as a text parameter and is cast in SQL; the same minutes value sets both
// created_at and published_at.
void insertArticle(const Gateway& gw, const ArticleFixture& a) {
  const auto audio = [&](const char* lang) {
    return a.narrated.contains(lang) ? "http://127.0.0.1/" + a.id + "/" + lang + ".m4a"
                                     : std::string();
  };
  adminQuery(gw,
             "insert into public.articles (id, title, summary, categories, is_hot, created_at, "
             "published_at, audio_url_en, audio_url_es, audio_url_uk, tags) values ($1, $2, "
             "'Summary', $3::text[], $4::boolean, now() - ($5 || ' minutes')::interval, "
             "now() - ($5 || ' minutes')::interval, nullif($6, ''), nullif($7, ''), "
             "nullif($8, ''), $9)",
             {a.id, a.title, a.categories, a.hot ? "true" : "false", std::to_string(a.minutesAgo),
              audio("en"), audio("es"), audio("uk"), a.tags});
}

class AppRepositoryIntegrationTest : public ::testing::Test {
 protected:
  // Installs the GLib loop that await runs on, and turns the gateway read cache off before the
  // backend is used, so rows written as admin are visible to the very next read.
  static void SetUpTestSuite() {
    engine::GLibLoop::install();
    LocalBackend::configure({.cacheMs = 0});
  }

  void SetUp() override {
    // If the backend could not start, the test fails here with the backend's own error.
    backend_ = LocalBackend::instance(LocalBackend::kConfirming);
    ASSERT_NE(backend_, nullptr) << LocalBackend::error();
    // mkdtemp replaces the XXXXXX in place, so tmpl holds the new directory; each test gets its
    // own session and preferences files.
    char tmpl[] = "/tmp/vantrel-repo-it-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The client is made before the repository, whose backend getter dereferences client_.
    client_ = makeClient();
    auto prefs = await(engine::PreferenceStore::open(dir_ / "preferences.json"));
    ASSERT_TRUE(prefs.value) << prefs.message();
    prefs_ = *prefs.value;
    repo_ = makeRepository();
  }

  // The repository is released first because it reaches the client through client_; the error_code
  // overload keeps a failed directory removal from throwing.
  void TearDown() override {
    repo_.reset();
    client_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  const Gateway& gw() const { return backend_->confirming(); }

  // A client as the app makes one: the session kept in a file, restored when the client starts.
  std::unique_ptr<BackendClient> makeClient(bool autoRefresh = false) {
    vantrel::BackendClientOptions options;
    options.storage = std::make_shared<vantrel::FileSessionStorage>(dir_ / "session.json");
    // Off by default, so tokens change only when a test refreshes them.
    options.autoRefresh = autoRefresh;
    return std::make_unique<BackendClient>(gw().baseUrl, gw().anonKey, options);
  }

  // The dependencies are getters that read fields at call time, so a replaced client_ is seen on
  // later calls. openBrowser records URLs instead of opening them, and the shared waiter receives
  // the OAuth redirect link.
  std::unique_ptr<AppRepository> makeRepository() {
    vantrel::AppRepositoryDependencies deps;
    deps.backend = [this]() -> BackendClient& { return *client_; };
    deps.preferences = [this]() -> engine::Task<std::shared_ptr<engine::PreferenceStore>> {
      co_return prefs_;
    };
    deps.openBrowser = [this](std::string url) -> engine::Task<bool> {
      openedUrls_.push_back(url);
      co_return true;
    };
    deps.oauthWaiter = waiter_;
    return std::make_unique<AppRepository>(std::move(deps));
  }

  // A new account, signed in through the repository.
  vantrel::User signUp(const std::string& tag, const std::string& password = "secret-123",
                       std::optional<std::string> name = std::nullopt) {
    // When sign-up yields no session, the expectation fails and an empty User is returned, so the
    // caller's later checks fail as well.
    auto res = await(repo_->signUpWithEmail(uniqueEmail(tag), name, password));
    EXPECT_TRUE(res.value && res.value->session) << res.message();
    return res.value && res.value->session ? res.value->session->user : vantrel::User{};
  }

  // Waits for the OAuth redirect link the test hands over, then turns it into a session the way
  // the redirect listener does.
  struct LinkWaiter final : vantrel::OAuthWaiter {
    std::function<BackendClient&()> client;
    engine::Completer<std::string> link;
    bool waiting = false;
    // waiting is set as soon as the wait begins, which lets a test check that it began before the
    // browser opened; the test completes link with the redirect URL.
    engine::Task<void> waitForSession() override {
      waiting = true;
      const std::string url = co_await link.future();
      // Turns the redirect URL into a session through whichever client_ the getter returns at that
      // moment.
      co_await client().auth().getSessionFromUrl(url);
    }
  };

  LocalBackend* backend_ = nullptr;
  fs::path dir_;
  std::unique_ptr<BackendClient> client_;
  std::shared_ptr<engine::PreferenceStore> prefs_;
  // Built in the member initializer so the waiter's client getter can capture this.
  std::shared_ptr<LinkWaiter> waiter_ = [this] {
    auto w = std::make_shared<LinkWaiter>();
    w->client = [this]() -> BackendClient& { return *client_; };
    return w;
  }();
  std::vector<std::string> openedUrls_;
  std::unique_ptr<AppRepository> repo_;
};

// --- feed
// -----------------------------------------------------------------------------------------

TEST_F(AppRepositoryIntegrationTest, FeedProcedureKeepsNarratedArticlesOfTheFilteredCategories) {
  // Both rows are in Sports but are narrated in different languages, so only the language filter
  // decides which one returns.
  ArticleFixture english{
      .title = "Sports in English", .categories = "{Sports}", .narrated = {"en"}};
  ArticleFixture spanishOnly{
      .title = "Sports in Spanish only", .categories = "{Sports}", .narrated = {"es"}};
  insertArticle(gw(), english);
  insertArticle(gw(), spanishOnly);
  engine::testing::LogCapture log;

  // all is mixed with a padded Sports; the cats=1 log line shows all is dropped and the name
  // trimmed, and en-GB is logged as lang=en.
  auto sports = await(repo_->getUserFeed(std::vector<std::string>{"all", " Sports "}, "en-GB",
                                         std::string("Europe")));
  ASSERT_TRUE(sports.value) << sports.message();
  const auto ids = idsOf(*sports.value);
  EXPECT_TRUE(contains(ids, english.id));
  EXPECT_FALSE(contains(ids, spanishOnly.id));
  for (const auto& a : *sports.value) {
    EXPECT_TRUE(contains(a.categories, "Sports")) << a.id;
    EXPECT_TRUE(a.hasAudioFor("en")) << a.id;
  }
  EXPECT_TRUE(log.contains("[Supabase] RPC get_user_feed | lang=en region=Europe limit=100"));
  EXPECT_TRUE(log.contains("[AppRepository] get_user_feed returned " +
                           std::to_string(sports.value->size()) +
                           " rows (lang=en region=Europe cats=1)"));
  EXPECT_FALSE(log.containsPrefix("[AppRepository] get_user_feed RPC failed"));

  // "All" alone is no filter at all: other categories come back too.
  auto everything = await(repo_->getUserFeed(std::vector<std::string>{"All"}, "en", std::nullopt));
  // All on its own is logged as cats=0, and an absent region is logged as an empty region=.
  ASSERT_TRUE(everything.value) << everything.message();
  EXPECT_GT(everything.value->size(), sports.value->size());
  EXPECT_TRUE(std::any_of(everything.value->begin(), everything.value->end(),
                          [](const Article& a) { return !contains(a.categories, "Sports"); }));
  EXPECT_TRUE(log.containsPrefix("[AppRepository] get_user_feed returned " +
                                 std::to_string(everything.value->size()) +
                                 " rows (lang=en region= cats=0)"));

  auto spanish = await(repo_->getUserFeed(std::vector<std::string>{"Sports"}, "es", std::nullopt));
  ASSERT_TRUE(spanish.value) << spanish.message();
  EXPECT_TRUE(contains(idsOf(*spanish.value), spanishOnly.id));
  EXPECT_FALSE(contains(idsOf(*spanish.value), english.id));
}

TEST_F(AppRepositoryIntegrationTest, FeedFallsBackToTheTableQueryWhenTheProcedureFails) {
  // minutesAgo of -1 dates this row a minute ahead, so it must head the newest-first fallback
  // list.
  ArticleFixture spanish{
      .title = "Fallback", .categories = "{Sports}", .narrated = {"es"}, .minutesAgo = -1};
  ArticleFixture englishOnly{.title = "Fallback en", .categories = "{Sports}", .narrated = {"en"}};
  insertArticle(gw(), spanish);
  insertArticle(gw(), englishOnly);
  // The procedure is gone for the length of this test (the gateway looks procedures up afresh
  // after a miss, so renaming it back restores it).
  ASSERT_EQ(adminExec(gw(),
                      "alter function public.get_user_feed(uuid, text, text, text[], int) "
                      "rename to get_user_feed_disabled"),
            "");
  // Its destructor renames the procedure back even when an assertion ends the test early, so later
  // tests still find it.
  struct Restore {
    const Gateway& gw;
    ~Restore() {
      adminExec(gw,
                "alter function public.get_user_feed_disabled(uuid, text, text, text[], int) "
                "rename to get_user_feed");
    }
  } restore{gw()};
  engine::testing::LogCapture log;

  // ALL is dropped the same way as all, which leaves the categories=Sports filter seen in the
  // fallback log.
  auto feed =
      await(repo_->getUserFeed(std::vector<std::string>{" Sports ", "ALL"}, "es", std::nullopt));
  ASSERT_TRUE(feed.value) << feed.message();
  const auto ids = idsOf(*feed.value);
  EXPECT_TRUE(contains(ids, spanish.id));
  EXPECT_FALSE(contains(ids, englishOnly.id));
  for (const auto& a : *feed.value) EXPECT_TRUE(contains(a.categories, "Sports")) << a.id;
  // Newest first, as the table query orders.
  ASSERT_FALSE(feed.value->empty());
  EXPECT_EQ(feed.value->front().id, spanish.id);

  EXPECT_TRUE(log.containsPrefix("[AppRepository] get_user_feed RPC failed, falling back: "));
  // The fallback query filters on narration through the audio_url_es column.
  EXPECT_TRUE(
      log.contains("[Supabase] GET articles | categories=Sports limit=100 order=created_at.desc "
                   "audio=audio_url_es"));
  // The procedure call is still logged before it fails.
  EXPECT_TRUE(log.contains("[Supabase] RPC get_user_feed | lang=es region= limit=100"));
  // The failed procedure call must not produce an error line.
  EXPECT_FALSE(log.containsPrefix("[Supabase] ERROR"));
}

TEST_F(AppRepositoryIntegrationTest, ArticleQueriesHotAndOriginals) {
  // hot and cold differ only in is_hot. original, lookalike and silent exercise the originals
  // query through their tags and narration.
  ArticleFixture hot{
      .title = "Hot uk", .categories = "{Repo Hot}", .narrated = {"uk"}, .hot = true};
  ArticleFixture cold{.title = "Cold uk", .categories = "{Repo Hot}", .narrated = {"uk"}};
  ArticleFixture original{.title = "Original", .narrated = {"en"}, .tags = "{original,climate}"};
  ArticleFixture lookalike{.title = "Lookalike", .narrated = {"en"}, .tags = "{unoriginal}"};
  ArticleFixture silent{.title = "Original es", .narrated = {"es"}, .tags = "{original}"};
  for (const auto* a : {&hot, &cold, &original, &lookalike, &silent}) insertArticle(gw(), *a);

  // An optional of true asks for hot rows only and false for the rest; uk-UA selects the same
  // narration as uk.
  auto hotOnly = await(
      repo_->getArticles(std::vector<std::string>{"Repo Hot"}, "uk", std::optional<bool>(true)));
  ASSERT_TRUE(hotOnly.value) << hotOnly.message();
  EXPECT_EQ(idsOf(*hotOnly.value), std::vector<std::string>{hot.id});
  auto notHot = await(repo_->getArticles(std::vector<std::string>{"Repo Hot"}, "uk-UA",
                                         std::optional<bool>(false)));
  ASSERT_TRUE(notHot.value) << notHot.message();
  EXPECT_EQ(idsOf(*notHot.value), std::vector<std::string>{cold.id});

  engine::testing::LogCapture log;
  auto originals = await(repo_->fetchOriginalArticles("en"));
  ASSERT_TRUE(originals.value) << originals.message();
  const auto ids = idsOf(*originals.value);
  EXPECT_TRUE(contains(ids, original.id));
  EXPECT_FALSE(contains(ids, lookalike.id));  // matched by the pattern, refused by the tag rule
  EXPECT_FALSE(contains(ids, silent.id));     // no English narration
  // 40 is the limit shown in the log line.
  EXPECT_LE(originals.value->size(), 40u);
  for (const auto& a : *originals.value) EXPECT_TRUE(Article::hasOriginalTag(a.tags)) << a.id;
  EXPECT_TRUE(log.contains("[Supabase] GET articles/originals | lang=en limit=40 ilike"));
}

// --- daily segments
// --------------------------------------------------------------------------------

TEST_F(AppRepositoryIntegrationTest, SegmentsOfTodayOrOfTheLatestNarratedDay) {
  // Relies on the seed having narrated English segments for today.
  auto today = await(repo_->getDailySegments("en"));
  ASSERT_TRUE(today.value) << today.message();
  ASSERT_FALSE(today.value->empty()) << "the seed has narrated English segments for today";
  // The database's current date, used to match the date in the first logged request.
  const auto localDay = adminQuery(gw(), "select current_date::text")[0][0].value();
  for (const auto& s : *today.value) EXPECT_TRUE(s.hasAudio()) << s.id;

  // A language whose only segment today has no narration: the latest narrated day is used.
  const std::string lang = "zz";
  // The seed has no zz rows. Today has only a silent row, two days ago has two narrated rows and
  // three days ago has one, so the expected result is both rows of the latest narrated day.
  adminQuery(gw(),
             "insert into public.daily_segments (publish_date, language, category, title, "
             "summary_short, content_body, audio_url) values "
             "(current_date, $1, 'horoscope', 'Today, silent', 's', 'c', null), "
             "(current_date - 2, $1, 'horoscope', 'Two days ago A', 's', 'c', 'http://x/a.m4a'), "
             "(current_date - 2, $1, 'tradition', 'Two days ago B', 's', 'c', 'http://x/b.m4a'), "
             "(current_date - 3, $1, 'horoscope', 'Three days ago', 's', 'c', 'http://x/c.m4a')",
             {lang});
  engine::testing::LogCapture log;
  auto latest = await(repo_->getDailySegments(lang));
  ASSERT_TRUE(latest.value) << latest.message();
  ASSERT_EQ(latest.value->size(), 2u);
  std::set<std::string> titles;
  for (const auto& s : *latest.value) titles.insert(s.title);
  EXPECT_EQ(titles, (std::set<std::string>{"Two days ago A", "Two days ago B"}));
  const auto twoDaysAgo = adminQuery(gw(), "select (current_date - 2)::text")[0][0].value();
  // Three requests in order: today's date, the lookup of the latest narrated day, then that day's
  // segments.
  EXPECT_TRUE(log.contains("[Supabase] GET daily_segments | date=" + localDay + " language=zz"));
  EXPECT_TRUE(log.contains("[Supabase] GET daily_segments/latest | language=zz"));
  EXPECT_TRUE(log.contains("[Supabase] GET daily_segments | date=" + twoDaysAgo + " language=zz"));

  // Nothing narrated anywhere: empty, not an error.
  auto none = await(repo_->getDailySegments("zy"));
  // zy has no rows anywhere, so the result is an empty list rather than an error.
  ASSERT_TRUE(none.value) << none.message();
  EXPECT_TRUE(none.value->empty());
}

// --- saved articles
// ----------------------------------------------------------------------------------

TEST_F(AppRepositoryIntegrationTest, SavedArticlesWindowOrderDuplicatesAndVanishedArticles) {
  ArticleFixture first{.title = "Saved first"}, second{.title = "Saved second"},
      old{.title = "Saved long ago"}, vanished{.title = "Saved then deleted"};
  for (const auto* a : {&first, &second, &old, &vanished}) insertArticle(gw(), *a);

  // Signed out: nothing is read or written.
  EXPECT_EQ(await(repo_->isArticleSaved(first.id)).value, std::optional<bool>(false));
  // While signed out, saveArticle still reports success but writes no row, as the query below
  // confirms.
  ASSERT_TRUE(await(repo_->saveArticle(first.id)).value);
  auto signedOut = await(repo_->fetchSavedArticles());
  ASSERT_TRUE(signedOut.value) << signedOut.message();
  EXPECT_TRUE(signedOut.value->empty());
  EXPECT_TRUE(
      adminQuery(gw(), "select 1 from public.saved_articles where article_id = $1", {first.id})
          .empty());

  const auto user = signUp("saved");
  // first.id appears twice so a repeated save is also checked to succeed.
  for (const auto* id : {&first.id, &first.id, &old.id, &vanished.id, &second.id}) {
    auto saved = await(repo_->saveArticle(*id));
    ASSERT_TRUE(saved.value) << saved.message();
  }
  // Saved twice, stored once.
  EXPECT_EQ(adminQuery(gw(),
                       "select count(*) from public.saved_articles where user_id = $1 and "
                       "article_id = $2",
                       {user.id, first.id})[0][0],
            "1");
  EXPECT_EQ(await(repo_->isArticleSaved(first.id)).value, std::optional<bool>(true));

  // One save is 15 days old, one save is fixed in time to check the save time comes through, and
  // one article disappears while its save row stays (a backend without the cascading key).
  adminQuery(gw(),
             "update public.saved_articles set created_at = now() - interval '15 days' "
             "where user_id = $1 and article_id = $2",
             {user.id, old.id});
  adminQuery(gw(),
             "update public.saved_articles set created_at = now() - interval '2 days' "
             "where user_id = $1 and article_id = $2",
             {user.id, first.id});
  // Dropping the foreign key lets vanished's save row remain after its article is deleted.
  ASSERT_EQ(adminExec(gw(),
                      "alter table public.saved_articles drop constraint "
                      "saved_articles_article_id_fkey"),
            "");
  adminQuery(gw(), "delete from public.articles where id = $1", {vanished.id});

  engine::testing::LogCapture log;
  // The fetch runs before the cleanup below, which deletes orphaned save rows and restores the
  // cascading key for later tests.
  auto list = await(repo_->fetchSavedArticles());
  adminExec(gw(),
            "delete from public.saved_articles s where not exists (select 1 from public.articles a "
            "where a.id = s.article_id); alter table public.saved_articles add constraint "
            "saved_articles_article_id_fkey foreign key (article_id) references "
            "public.articles (id) on delete cascade");
  ASSERT_TRUE(list.value) << list.message();
  // The 15-day-old save falls outside the window and the vanished article is absent. The rest come
  // newest save first: second, just saved, before first, two days back.
  EXPECT_EQ(idsOf(*list.value), (std::vector<std::string>{second.id, first.id}));
  // Epoch milliseconds, floored, so the value compares directly with savedAt counted in
  // milliseconds.
  const auto firstSavedAt =
      adminQuery(
          gw(),
          "select floor(extract(epoch from created_at) * 1000)::bigint from public.saved_articles "
          "where user_id = $1 "
          "and article_id = $2",
          {user.id, first.id})[0][0]
          .value();
  ASSERT_EQ(list.value->size(), 2u);
  ASSERT_TRUE((*list.value)[1].savedAt);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(
                (*list.value)[1].savedAt->time_since_epoch())
                .count(),
            std::stoll(firstSavedAt));
  EXPECT_TRUE(log.contains("[Supabase] GET saved_articles | profile_id=" + user.id));
  // The three saves inside the window are asked for, the vanished one among them.
  EXPECT_TRUE(log.contains("[Supabase] GET articles | in id=3 ids"));

  ASSERT_TRUE(await(repo_->removeSavedArticle(first.id)).value);
  EXPECT_EQ(await(repo_->isArticleSaved(first.id)).value, std::optional<bool>(false));
  auto after = await(repo_->fetchSavedArticles());
  ASSERT_TRUE(after.value) << after.message();
  EXPECT_EQ(idsOf(*after.value), std::vector<std::string>{second.id});
}

// --- profiles
// ------------------------------------------------------------------------------------------

TEST_F(AppRepositoryIntegrationTest, ProfileMadeAtSignUpAndLanguagePersisted) {
  // Sign-up with a name creates a profile row with full_name and name from that name and email
  // from the account.
  const auto user = signUp("profile", "secret-123", std::string("Ann Example"));
  auto profile = await(repo_->getProfile(std::nullopt));
  ASSERT_TRUE(profile.value && *profile.value) << profile.message();
  EXPECT_EQ((**profile.value).value("id", ""), user.id);
  EXPECT_EQ(adminQuery(gw(), "select full_name, name, email from public.profiles where id = $1",
                       {user.id}),
            (std::vector<std::vector<std::optional<std::string>>>{
                {"Ann Example", "Ann Example", user.email}}));

  struct Case {
    std::string given;
    std::string stored;
  };
  // Each given value is normalised before it is stored: UA becomes uk, a region suffix is dropped,
  // the unsupported pt falls back to en, and spaces are trimmed.
  for (const Case& c :
       std::vector<Case>{{"UA", "uk"}, {"es-MX", "es"}, {"pt", "en"}, {" uk ", "uk"}}) {
    SCOPED_TRACE(c.given);
    ASSERT_TRUE(await(repo_->persistAppLanguage(c.given)).value);
    EXPECT_EQ(prefs_->getString("app_language"), c.stored);
    EXPECT_EQ(adminQuery(gw(), "select preferred_language from public.profiles where id = $1",
                         {user.id})[0][0],
              c.stored);
    // The column profile reads prefer follows too, so the change is what the next read sees.
    EXPECT_EQ(
        adminQuery(gw(), "select language from public.profiles where id = $1", {user.id})[0][0],
        c.stored);
  }

  // An upsert merges: columns not written stay as they were.
  ASSERT_TRUE(
      await(repo_->upsertProfile({{"selected_categories", {"Sports", "Society & Human Rights"}},
                                  {"has_completed_setup", true}}))
          .value);
  // full_name still holds the sign-up name, so the upsert left unwritten columns alone.
  EXPECT_EQ(
      adminQuery(gw(),
                 "select array_to_string(selected_categories, '|'), has_completed_setup::text, "
                 "full_name from public.profiles where id = $1",
                 {user.id}),
      (std::vector<std::vector<std::optional<std::string>>>{
          {"Sports|Society & Human Rights", "true", "Ann Example"}}));

  // A profile row that went missing is made again from the account, with the e-mail's name.
  adminQuery(gw(), "delete from public.profiles where id = $1", {user.id});
  // The rebuilt row takes its full name from the account metadata, as the check below expects.
  auto remade = await(repo_->ensureProfile(std::nullopt));
  ASSERT_TRUE(remade.value) << remade.message();
  EXPECT_EQ(
      adminQuery(gw(), "select full_name from public.profiles where id = $1", {user.id})[0][0],
      "Ann Example");  // from the account's metadata

  // Signed out, language still goes to the preferences; no profile is touched.
  ASSERT_TRUE(await(repo_->persistAppLanguage("UA")).value);
  // UA was just stored on the profile as uk. After sign-out, es reaches only the preferences, so
  // the profile keeps uk.
  ASSERT_TRUE(await(repo_->signOut()).value);
  EXPECT_FALSE(repo_->currentUser());
  ASSERT_TRUE(await(repo_->persistAppLanguage("es")).value);
  EXPECT_EQ(prefs_->getString("app_language"), "es");
  EXPECT_EQ(adminQuery(gw(), "select preferred_language from public.profiles where id = $1",
                       {user.id})[0][0],
            "uk");
  // Signed out, getProfile succeeds with an empty result.
  auto none = await(repo_->getProfile(std::nullopt));
  ASSERT_TRUE(none.value);
  EXPECT_FALSE(*none.value);
}

// --- accounts
// ------------------------------------------------------------------------------------------

void expectAuthError(const std::exception_ptr& error, const std::string& message) {
  // Passes only when error holds a vantrel::AuthException with exactly this message; any other
  // type is reported with its description. An ASSERT failing here returns only from this helper.
  ASSERT_TRUE(error) << "expected the error \"" << message << "\"";
  try {
    std::rethrow_exception(error);
  } catch (const vantrel::AuthException& e) {
    EXPECT_EQ(e.message(), message);
  } catch (...) {
    ADD_FAILURE() << "not an authentication error: " << engine::describeException(error);
  }
}

TEST_F(AppRepositoryIntegrationTest, PasswordAndEmailChangesRecheckTheCurrentPassword) {
  const auto user = signUp("change", "first-pass-1");
  const std::string email = user.email.value_or("");

  engine::testing::LogCapture log;
  // The backend refuses the wrong current password, and the error line is logged without the
  // password itself.
  auto wrong = await(repo_->updatePassword(std::string("not-my-password"), "second-pass-2"));
  expectAuthError(wrong.error, "Current password is incorrect");
  EXPECT_TRUE(
      log.contains("[Supabase] ERROR PUT auth/user/password -> Current password is incorrect"));

  auto changed = await(repo_->updatePassword(std::string("first-pass-1"), "second-pass-2"));
  ASSERT_TRUE(changed.value) << changed.message();
  ASSERT_TRUE(await(repo_->signOut()).value);
  // After the change, the old password no longer signs in.
  expectAuthError(await(repo_->signInWithEmail(email, "first-pass-1")).error,
                  "Invalid login credentials");
  auto in = await(repo_->signInWithEmail(email, "second-pass-2"));
  ASSERT_TRUE(in.value) << in.message();
  EXPECT_EQ(repo_->currentUser()->id, user.id);

  const std::string newEmail = uniqueEmail("moved");
  // The e-mail change checks against the password now in force, so the old one fails.
  expectAuthError(await(repo_->updateEmail(std::string("first-pass-1"), newEmail)).error,
                  "Current password is incorrect");
  auto moved = await(repo_->updateEmail(std::string("second-pass-2"), newEmail));
  ASSERT_TRUE(moved.value) << moved.message();
  // outbox reads the mails the backend recorded for an address; the first one is checked.
  const auto mails = local_backend::testing::outbox(gw(), newEmail);
  ASSERT_FALSE(mails.empty()) << "a confirmation goes to the new address";
  EXPECT_EQ(mails[0].value("kind", ""), "email_change");
  auto methods = await(repo_->fetchAccountAuthMethods());
  ASSERT_TRUE(methods.value) << methods.message();
  EXPECT_TRUE(methods.value->hasEmail);
  // The new address stays pending until it is confirmed, so it appears as pendingEmail.
  EXPECT_EQ(methods.value->pendingEmail, newEmail);

  ASSERT_TRUE(await(repo_->resetPassword(email)).value);
  const auto recovery = local_backend::testing::outbox(gw(), email);
  ASSERT_FALSE(recovery.empty());
  EXPECT_EQ(recovery[0].value("kind", ""), "recovery");
  // Passwords never reach the log.
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("second-pass-2"), std::string::npos) << line;
    EXPECT_EQ(line.find("first-pass-1"), std::string::npos) << line;
  }
}

// Drives the stand-in provider's consent page like a browser and returns where it redirected.
std::string consentRedirect(const std::string& authorizeUrl, const std::string& email) {
  using local_backend::testing::request;
  // Follows the authorize redirect to the consent page, takes the form action and state from it
  // with regexes, and posts them back with the e-mail. If a pattern does not match, that field
  // stays empty. The origin is everything before /auth/v1 in the authorize URL.
  const auto start = request("GET", authorizeUrl);
  EXPECT_EQ(start.status, 302) << start.body;
  const auto page = request("GET", start.header("location"));
  EXPECT_EQ(page.status, 200) << page.body;
  std::smatch m;
  std::string action, state;
  if (std::regex_search(page.body, m, std::regex("<form method=\"post\" action=\"([^\"]+)\""))) {
    action = m[1];
  }
  if (std::regex_search(page.body, m, std::regex("name=\"state\" value=\"([^\"]+)\""))) {
    state = m[1];
  }
  const std::string origin = authorizeUrl.substr(0, authorizeUrl.find("/auth/v1"));
  // Both values are percent-escaped with no reserved characters allowed through; the returned
  // strings are owned here and freed after the request.
  char* e = g_uri_escape_string(email.c_str(), nullptr, FALSE);
  char* s = g_uri_escape_string(state.c_str(), nullptr, FALSE);
  const auto done = request("POST", origin + action, {},
                            std::string("state=") + s + "&email=" + e + "&action=continue",
                            "application/x-www-form-urlencoded");
  g_free(e);
  g_free(s);
  EXPECT_EQ(done.status, 302) << done.body;
  return done.header("location");
}

TEST_F(AppRepositoryIntegrationTest, ProviderSignInThroughTheConsentPageAndTheLastMethodStays) {
  struct Case {
    std::string provider;
    std::function<engine::Task<void>()> signIn;
    std::string unlinkAs;  // the name given to unlink, in another case
  };
  const std::vector<Case> cases = {
      {"google", [this] { return repo_->signInWithGoogle(); }, "Google"},
      {"apple", [this] { return repo_->signInWithApple(); }, "APPLE"},
  };
  // Each case signs out and resets the waiter's completer and flag, so the link completed by the
  // previous case is not reused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    ASSERT_TRUE(await(repo_->signOut()).value);
    openedUrls_.clear();
    waiter_->link = engine::Completer<std::string>();
    waiter_->waiting = false;
    const std::string email = uniqueEmail(c.provider);
    engine::testing::LogCapture log;
    TaskOutcome<void> signIn;
    // Started in the background because the sign-in finishes only after the link is handed over.
    engine::spawn(vantrel_test::record(c.signIn(), &signIn));
    // Waits for the browser URL; if the sign-in finishes first, it ended without waiting, and the
    // next assertion rejects that.
    ASSERT_TRUE(pumpUntil([&] { return !openedUrls_.empty() || signIn.done; }, 60s));
    ASSERT_FALSE(signIn.done) << signIn.message();
    EXPECT_TRUE(waiter_->waiting) << "the wait starts before the browser opens";
    ASSERT_EQ(openedUrls_.size(), 1u);
    EXPECT_NE(openedUrls_[0].find("provider=" + c.provider), std::string::npos) << openedUrls_[0];

    const std::string link = consentRedirect(openedUrls_[0], email);
    // The link must use the app's callback scheme and carry a code.
    ASSERT_EQ(link.rfind("vantrel://login-callback?code=", 0), 0u) << link;
    waiter_->link.complete(link);
    ASSERT_TRUE(pumpUntil([&] { return signIn.done; }, 60s));
    ASSERT_TRUE(signIn.value) << signIn.message();
    ASSERT_TRUE(repo_->currentUser());
    EXPECT_EQ(repo_->currentUser()->email, email);
    EXPECT_TRUE(log.contains("[Supabase] GET auth/oauth | provider=" + c.provider));
    for (const auto& line : log.lines()) {
      // 30 is the length of the callback prefix, so the substring is the code plus any query after
      // it; no log line may contain it.
      EXPECT_EQ(line.find(link.substr(30)), std::string::npos) << "the code is logged: " << line;
    }

    auto methods = await(repo_->fetchAccountAuthMethods());
    ASSERT_TRUE(methods.value) << methods.message();
    EXPECT_EQ(methods.value->hasGoogle, c.provider == "google");
    EXPECT_EQ(methods.value->hasApple, c.provider == "apple");
    EXPECT_FALSE(methods.value->hasEmail);
    // A fresh provider account has exactly one method, so the unlink below must be refused.
    EXPECT_EQ(methods.value->methodCount, 1);

    log.clear();
    auto unlink = await(repo_->unlinkOAuthProvider(c.unlinkAs));
    ASSERT_TRUE(unlink.error);
    EXPECT_THROW(std::rethrow_exception(unlink.error), vantrel::LastLoginMethodException);
    EXPECT_FALSE(log.containsPrefix("[Supabase] ERROR")) << "an expected refusal is not logged";
    // The refusal leaves the single identity in place, counted through the auth schema by e-mail.
    EXPECT_EQ(adminQuery(gw(),
                         "select count(*) from auth.identities i join auth.users u on "
                         "u.id = i.user_id where lower(u.email) = lower($1)",
                         {email})[0][0],
              "1");
  }
}

TEST_F(AppRepositoryIntegrationTest, UnlinkingOneOfTwoMethodsRemovesIt) {
  // An e-mail account that later signs in with Google at the same address has both identities.
  const std::string email = uniqueEmail("both");
  auto up = await(repo_->signUpWithEmail(email, std::nullopt, "secret-123"));
  ASSERT_TRUE(up.value && up.value->session) << up.message();
  ASSERT_TRUE(await(repo_->signOut()).value);

  TaskOutcome<void> signIn;
  engine::spawn(vantrel_test::record(repo_->signInWithGoogle(), &signIn));
  ASSERT_TRUE(pumpUntil([&] { return !openedUrls_.empty() || signIn.done; }, 60s));
  ASSERT_FALSE(openedUrls_.empty()) << signIn.message();
  waiter_->link.complete(consentRedirect(openedUrls_[0], email));
  ASSERT_TRUE(pumpUntil([&] { return signIn.done; }, 60s));
  ASSERT_TRUE(signIn.value) << signIn.message();
  auto methods = await(repo_->fetchAccountAuthMethods());
  ASSERT_TRUE(methods.value) << methods.message();
  // Skipped rather than failed when the backend keeps the provider sign-in as a separate account.
  if (methods.value->methodCount < 2) {
    GTEST_SKIP() << "this backend does not link a provider sign-in to an existing address";
  }
  EXPECT_TRUE(methods.value->hasGoogle && methods.value->hasEmail);

  // The upper-case provider name still unlinks the identity.
  ASSERT_TRUE(await(repo_->unlinkOAuthProvider("GOOGLE")).value);
  ASSERT_TRUE(repo_->currentUser());
  // Read straight after the unlink, so the session itself must already carry the change.
  const auto& identities = repo_->currentUser()->identities;
  ASSERT_EQ(identities.size(), 1u) << "the session reflects the change";
  EXPECT_EQ(identities[0].provider, "email");
  // With one method left, any further unlink is refused before the provider is even looked for.
  EXPECT_THROW(std::rethrow_exception(await(repo_->unlinkOAuthProvider("apple")).error),
               vantrel::LastLoginMethodException);
}

// --- a session across client restarts
// ------------------------------------------------------------------

TEST_F(AppRepositoryIntegrationTest, SessionSurvivesARestartOfTheClientAndIsRefreshed) {
  const auto user = signUp("restart");
  ArticleFixture article{.title = "Kept across restarts"};
  insertArticle(gw(), article);
  ASSERT_TRUE(await(repo_->saveArticle(article.id)).value);
  // Kept to prove that the later refresh issues a different token.
  const std::string firstRefresh = client_->auth().currentSession()->refreshToken;

  // The client goes away (the app quits) and a new one starts on the same storage.
  repo_.reset();
  client_.reset();
  // The new client reads the same session.json in dir_ when it starts.
  client_ = makeClient();
  repo_ = makeRepository();
  // ready completes once the client has restored the stored session.
  auto ready = client_->auth().ready();
  ASSERT_TRUE(pumpUntil([&] { return ready.isCompleted(); }, 20s));
  ASSERT_TRUE(repo_->currentUser()) << "the stored session was not restored";
  EXPECT_EQ(repo_->currentUser()->id, user.id);
  EXPECT_EQ(await(repo_->isArticleSaved(article.id)).value, std::optional<bool>(true));

  // Refreshing replaces the refresh token, and the new one is written to the file storage, which
  // the third start checks.
  auto refreshed = await(client_->auth().refreshSession());
  ASSERT_TRUE(refreshed.value) << refreshed.message();
  EXPECT_NE(refreshed.value->refreshToken, firstRefresh);
  auto saved = await(repo_->fetchSavedArticles());
  ASSERT_TRUE(saved.value) << saved.message();
  EXPECT_EQ(idsOf(*saved.value), std::vector<std::string>{article.id});

  // A third start finds the refreshed session in storage, not the first one.
  client_.reset();
  repo_.reset();
  client_ = makeClient();
  repo_ = makeRepository();
  auto again = client_->auth().ready();
  ASSERT_TRUE(pumpUntil([&] { return again.isCompleted(); }, 20s));
  ASSERT_TRUE(client_->auth().currentSession());
  EXPECT_EQ(client_->auth().currentSession()->refreshToken, refreshed.value->refreshToken);
  EXPECT_EQ(await(repo_->isArticleSaved(article.id)).value, std::optional<bool>(true));
}

TEST_F(AppRepositoryIntegrationTest, AnExpiredStoredSessionIsRefreshedWhileRestoring) {
  const auto user = signUp("expired");
  repo_.reset();
  client_.reset();
  // Age the stored access token past its expiry, as after a long pause of the app.
  const auto file = dir_ / "session.json";
  // The file is a JSON object whose key is session@ followed by the gateway URL, with the session
  // stored as a JSON string, so it is parsed twice.
  json stored = json::parse(std::ifstream(file));
  const std::string key = "session@" + gw().baseUrl;
  ASSERT_TRUE(stored.contains(key)) << stored.dump();
  json session = json::parse(stored[key].get<std::string>());
  const std::string oldRefresh = session.value("refresh_token", "");
  // An expiry one second after the epoch makes the token long expired.
  session["expires_at"] = 1;
  stored[key] = session.dump();
  std::ofstream(file) << stored.dump();

  // With autoRefresh on, the client renews the session while restoring it.
  client_ = makeClient(/*autoRefresh=*/true);
  repo_ = makeRepository();
  std::vector<vantrel::AuthChangeEvent> events;
  // Every event type is recorded, but the wait below looks only for initialSession.
  auto sub = client_->auth().onAuthStateChange().listen(
      [&](const vantrel::AuthState& s) { events.push_back(s.event); });
  // An expired stored session is renewed before it is announced: the first event already carries
  // the fresh session.
  ASSERT_TRUE(pumpUntil(
      [&] {
        return std::find(events.begin(), events.end(), vantrel::AuthChangeEvent::initialSession) !=
               events.end();
      },
      20s))
      << "the restored session was never announced";
  ASSERT_TRUE(client_->auth().currentSession()) << "the expired session was not renewed";
  ASSERT_TRUE(repo_->currentUser());
  EXPECT_EQ(repo_->currentUser()->id, user.id);
  // A new refresh token and a later expiry show that a refresh took place, not just a restore.
  EXPECT_NE(client_->auth().currentSession()->refreshToken, oldRefresh);
  EXPECT_GT(client_->auth().currentSession()->expiresAt, 1);
  auto profile = await(repo_->getProfile(std::nullopt));
  // A successful profile read shows that the new access token is accepted for the user's own row.
  ASSERT_TRUE(profile.value && *profile.value) << "the refreshed token reads the user's own row";
}

}  // namespace
