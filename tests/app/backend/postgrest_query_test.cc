// The REST query builder: the exact request of each kind of query, value quoting and encoding,
// and how answers and failures come back.

#include "app/data/backend/postgrest_query.h"

#include <gtest/gtest.h>

#include "app/data/backend/backend_client.h"
#include "backend_test_support.h"

using namespace backend_test;
using vantrel::BackendClient;
using vantrel::PostgrestQuery;

namespace {

// Fixture with one BackendClient on the fake HTTP client and in-memory storage, with session
// restore turned off. Routes are added per test; anything left unrouted falls through to the
// default answer set below.
class PostgrestTest : public ::testing::Test {
 protected:
  PostgrestTest() {
    vantrel::BackendClientOptions options;
    options.http = http_;
    options.storage = std::make_shared<vantrel::MemorySessionStorage>();
    options.restoreSession = false;
    client_ = std::make_unique<BackendClient>("http://backend.test/", kApiKey, options);
    // Default answer for every unrouted request is 200 with an empty JSON array. Tests that only
    // check the request shape still finish without error.
    http_->otherwise(
        [](const engine::HttpRequest&) { return FakeHttpClient::json(200, json::array()); });
  }
  // Runs before the members are destroyed, so any detached task the client left pending is
  // cancelled while client_ and loop_ still exist.
  ~PostgrestTest() override { engine::cancelDetachedTasks(); }

  FakeLoop loop_;
  std::shared_ptr<FakeHttpClient> http_ = std::make_shared<FakeHttpClient>();
  std::unique_ptr<BackendClient> client_;
};

// One row of the request table: `send` builds and runs a query, and the remaining fields are the
// request the fake must have recorded for it.
struct RequestCase {
  std::string name;
  std::function<engine::Task<json>(BackendClient&)> send;
  std::string method;
  std::string pathAndQuery;  // after the project URL
  std::string accept;
  // std::nullopt means the Prefer header must be absent, because headers.get returns an optional
  // that is compared directly.
  std::optional<std::string> prefer;
  // std::nullopt means the request must carry neither a Content-Type header nor a body.
  std::optional<json> body;
};

}  // namespace

TEST_F(PostgrestTest, EachQueryKindSendsTheExactRequest) {
  const std::vector<RequestCase> cases = {
      {"feed table query with overlap on a key holding & and blanks",
       [](BackendClient& c) {
         // Blanks in the select list are dropped ("id, title" becomes "id,title"), and the two
         // order calls join into one comma-separated order parameter. order(col, false, true)
         // renders as desc.nullslast. The overlap value is an array literal that quotes the
         // element holding & and blanks, and it is then percent-encoded whole, so its & cannot
         // split the query.
         return c.from("articles")
             .select("id, title, categories")
             .notIsNull("audio_url_en")
             .eq("is_hot", true)
             .overlaps("categories", {"Society & Human Rights", "Sports"})
             .order("created_at", false, true)
             .order("published_at", false, true)
             .limit(100)
             .execute();
       },
       "GET",
       "/rest/v1/articles?select=id,title,categories&audio_url_en=not.is.null&is_hot=eq.true"
       "&categories=ov.%7B%22Society%20%26%20Human%20Rights%22%2CSports%7D"
       "&order=created_at.desc.nullslast,published_at.desc.nullslast&limit=100",
       "application/json", std::nullopt, std::nullopt},
      {"date bound with a +00:00 offset, ilike pattern, in-list, ascending order",
       [](BackendClient& c) {
         // Covers the remaining operators. In the timestamp bound, the colons and the + are
         // encoded, so the + is not decoded as a blank. In the in-list, "a,b" is quoted, the
         // embedded quote in x"y is backslash-escaped and 7 stays bare. order with one argument
         // gives asc.
         return c.from("saved_articles")
             .select("article_id,created_at")
             .gte("created_at", "2025-03-07T10:00:00+00:00")
             .lte("id", 40)
             .neq("profile_id", "u 1")
             .ilike("tags", "%original%")
             .inList("id", {"a,b", "x\"y", 7})
             .isNull("deleted_at")
             .order("created_at")
             .offset(20)
             .execute();
       },
       "GET",
       "/rest/v1/saved_articles?select=article_id,created_at"
       "&created_at=gte.2025-03-07T10%3A00%3A00%2B00%3A00&id=lte.40&profile_id=neq.u%201"
       "&tags=ilike.%25original%25&id=in.%28%22a%2Cb%22%2C%22x%5C%22y%22%2C7%29"
       "&deleted_at=is.null&order=created_at.asc&offset=20",
       "application/json", std::nullopt, std::nullopt},
      {"select defaults to every column",
       [](BackendClient& c) { return c.from("daily_segments").eq("language", "uk").execute(); },
       "GET", "/rest/v1/daily_segments?select=*&language=eq.uk", "application/json", std::nullopt,
       std::nullopt},
      {"single asks for the bare object",
       [](BackendClient& c) { return c.from("profiles").eq("id", "u1").single(); }, "GET",
       "/rest/v1/profiles?select=*&id=eq.u1", "application/vnd.pgrst.object+json", std::nullopt,
       std::nullopt},
      {"maybeSingle is a plain read of at most one row",
       [](BackendClient& c) -> engine::Task<json> {
         // maybeSingle replaces limit(5) with limit=1 and keeps the plain JSON Accept header.
         // value_or gives this case the same Task<json> type as the rest of the table.
         auto row = co_await c.from("profiles").eq("id", "u1").limit(5).maybeSingle();
         co_return row.value_or(json());
       },
       "GET", "/rest/v1/profiles?select=*&id=eq.u1&limit=1", "application/json", std::nullopt,
       std::nullopt},
      {"insert returns nothing by default",
       [](BackendClient& c) {
         // A plain insert sends no query string and asks for return=minimal.
         return c.from("saved_articles").insert(json{{"article_id", "a1"}}).execute();
       },
       "POST", "/rest/v1/saved_articles", "application/json", "return=minimal",
       json{{"article_id", "a1"}}},
      {"insert with select returns the rows",
       [](BackendClient& c) {
         // Adding select() after insert adds select=* and switches Prefer to
         // return=representation.
         return c.from("saved_articles")
             .insert(json::array({{{"article_id", "a1"}}}))
             .select()
             .execute();
       },
       "POST", "/rest/v1/saved_articles?select=*", "application/json", "return=representation",
       json::array({{{"article_id", "a1"}}})},
      {"upsert merges on the named conflict target",
       [](BackendClient& c) {
         // The conflict column becomes on_conflict=id, and Prefer gains
         // resolution=merge-duplicates ahead of return=minimal.
         return c.from("profiles").upsert(json{{"id", "u1"}, {"name", "Ann"}}, "id").execute();
       },
       "POST", "/rest/v1/profiles?on_conflict=id", "application/json",
       "resolution=merge-duplicates,return=minimal", json{{"id", "u1"}, {"name", "Ann"}}},
      {"upsert without a target uses the primary key",
       [](BackendClient& c) {
         // Without a target there is no on_conflict parameter; only the Prefer header marks the
         // upsert.
         return c.from("profiles").upsert(json{{"id", "u1"}}).execute();
       },
       "POST", "/rest/v1/profiles", "application/json",
       "resolution=merge-duplicates,return=minimal", json{{"id", "u1"}}},
      {"delete with filters",
       [](BackendClient& c) {
         // A delete carries no select parameter. The & in a filter value is encoded so it stays
         // inside the value.
         return c.from("saved_articles")
             .delete_()
             .eq("profile_id", "u1")
             .eq("article_id", "a&b")
             .execute();
       },
       "DELETE", "/rest/v1/saved_articles?profile_id=eq.u1&article_id=eq.a%26b", "application/json",
       "return=minimal", std::nullopt},
      {"remote procedure with named arguments",
       [](BackendClient& c) {
         // The procedure name is appended to /rest/v1/rpc/, and the arguments go as the JSON body
         // unchanged, null and empty string included. No Prefer header is sent.
         return c
             .rpc("get_user_feed", {{"p_user_id", nullptr},
                                    {"p_user_lang", "en"},
                                    {"p_user_region", ""},
                                    {"p_categories", {"Society & Human Rights"}},
                                    {"p_limit", 100}})
             .execute();
       },
       "POST", "/rest/v1/rpc/get_user_feed", "application/json", std::nullopt,
       json{{"p_user_id", nullptr},
            {"p_user_lang", "en"},
            {"p_user_region", ""},
            {"p_categories", {"Society & Human Rights"}},
            {"p_limit", 100}}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first makes the size-1 check below count only this case's request.
    http_->clearRequests();
    auto out = runOn(loop_, c.send(*client_));
    // The case must have finished on the loop, not merely started, before its request and error
    // are inspected.
    ASSERT_TRUE(out.done);
    ASSERT_FALSE(out.error) << out.message();
    ASSERT_EQ(http_->requests().size(), 1u);
    const auto& r = http_->last();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.url, "http://backend.test" + c.pathAndQuery);
    EXPECT_EQ(r.headers.get("apikey"), kApiKey);
    // While no one is signed in, the bearer token is the API key itself.
    EXPECT_EQ(r.headers.get("Authorization"), "Bearer " + kApiKey);
    EXPECT_EQ(r.headers.get("Accept"), c.accept);
    EXPECT_EQ(r.headers.get("Prefer"), c.prefer);
    if (c.body) {
      EXPECT_EQ(r.headers.get("Content-Type"), "application/json");
      EXPECT_EQ(json::parse(r.body), *c.body);
    } else {
      EXPECT_FALSE(r.headers.contains("Content-Type"));
      EXPECT_TRUE(r.body.empty());
    }
  }
}

// Whatever a value holds, the server's decoding (+ → blank, then %XX) gives it back unchanged.
TEST_F(PostgrestTest, FilterValuesSurviveTheServersDecoding) {
  // Each value holds something a naive encoder would lose: + (read as a blank), % (starts an
  // escape), query delimiters, non-ASCII UTF-8, quotes and backslash, edge blanks, and text that
  // already looks encoded and must be encoded again.
  const std::vector<std::string> values = {"Society & Human Rights",
                                           "a+b",
                                           "100%",
                                           "x=y#z?w",
                                           "2025-03-07T10:00:00+00:00",
                                           "Україна ✓",
                                           "quote\"s and \\ back",
                                           "semi;colon/slash",
                                           "  padded  ",
                                           "%2B already"};
  for (const auto& v : values) {
    SCOPED_TRACE(v);
    http_->clearRequests();
    runOn(loop_, client_->from("articles").eq("title", v).execute());
    // queryOf decodes the query the way the server does, so a match below means the value survived
    // the round trip.
    auto query = queryOf(http_->last().url);
    const std::string* got = vantrel::url_encoding::findValue(query, "title");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, "eq." + v);
  }
}

// Plain words stay bare. An element with a blank, comma, brace, quote or backslash, an empty
// element, or the word NULL in any case is wrapped in double quotes, with quote and backslash
// escaped by a backslash. An empty list gives {}.
TEST(PostgrestQuoting, ArrayLiteralAndListElementsQuoteWhatTheParserWouldSplit) {
  struct ArrayCase {
    std::vector<std::string> in;
    std::string out;
  };
  const ArrayCase arrays[] = {
      {{"Sports", "Politics"}, "{Sports,Politics}"},
      {{"Society & Human Rights"}, R"({"Society & Human Rights"})"},
      {{"a,b"}, R"({"a,b"})"},
      {{"{x}"}, R"({"{x}"})"},
      {{"NULL"}, R"({"NULL"})"},
      {{"null"}, R"({"null"})"},
      {{""}, R"({""})"},
      {{"say \"hi\""}, R"({"say \"hi\""})"},
      {{"back\\slash"}, R"({"back\\slash"})"},
      {{}, "{}"},
  };
  for (const auto& c : arrays) EXPECT_EQ(vantrel::postgresArrayLiteral(c.in), c.out);

  // List elements follow the same quoting, and parentheses are quoted too. Numbers and booleans
  // are written bare.
  EXPECT_EQ(vantrel::postgrestListElement("plain"), "plain");
  EXPECT_EQ(vantrel::postgrestListElement(42), "42");
  EXPECT_EQ(vantrel::postgrestListElement(true), "true");
  EXPECT_EQ(vantrel::postgrestListElement("a,b"), R"("a,b")");
  EXPECT_EQ(vantrel::postgrestListElement("f(x)"), "\"f(x)\"");
  EXPECT_EQ(vantrel::postgrestListElement(""), R"("")");
  EXPECT_EQ(vantrel::postgrestListElement("a\"b\\c"), R"("a\"b\\c")");
  // The brief's own example of the encoded overlap value, in the form the server decodes.
  EXPECT_EQ(vantrel::url_encoding::decode("%7B%22Society+%26+Human+Rights%22%7D"),
            R"({"Society & Human Rights"})");
}

// After a password sign-in through the client's own auth, REST requests switch the bearer to the
// user's access token while apikey stays the project key.
TEST_F(PostgrestTest, SignedInRequestsCarryTheAccessToken) {
  // The session expires an hour after the loop's current time, so no refresh fires during the
  // test.
  http_->on("POST", "/auth/v1/token", [this](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, sessionJson("AT-user", "RT", unixSeconds(loop_.now()) + 3600));
  });
  ASSERT_TRUE(runOn(loop_, client_->auth().signInWithPassword("ann@example.com", "pw")).value);
  runOn(loop_, client_->from("saved_articles").select("id").execute());
  EXPECT_EQ(http_->last().headers.get("Authorization"), "Bearer AT-user");
  EXPECT_EQ(http_->last().headers.get("apikey"), kApiKey);
}

// Routes here take precedence over the fixture's empty-array default.
TEST_F(PostgrestTest, AnswersAreParsedAndMaybeSingleTurnsEmptyIntoNothing) {
  http_->on("GET", "/rest/v1/none",
            [](const engine::HttpRequest&) { return FakeHttpClient::json(200, json::array()); });
  http_->on("GET", "/rest/v1/one", [](const engine::HttpRequest&) {
    return FakeHttpClient::json(200, json::array({{{"id", 1}}}));
  });
  http_->on("POST", "/rest/v1/saved_articles", [](const engine::HttpRequest&) {
    // A 201 with an empty body, as a minimal-return insert gets.
    return engine::HttpResponse{201, {}, ""};
  });
  // An empty array yields a present value holding an empty optional, not an error.
  auto none = runOn(loop_, client_->from("none").maybeSingle());
  ASSERT_TRUE(none.value);
  EXPECT_FALSE(none.value->has_value());
  auto one = runOn(loop_, client_->from("one").maybeSingle());
  ASSERT_TRUE(one.value && one.value->has_value());
  EXPECT_EQ(**one.value, (json{{"id", 1}}));
  auto rows = runOn(loop_, client_->from("one").execute());
  EXPECT_EQ(*rows.value, json::array({{{"id", 1}}}));
  // An empty success body parses to a JSON null rather than failing as invalid JSON.
  auto written = runOn(loop_, client_->from("saved_articles").insert(json{{"a", 1}}).execute());
  ASSERT_TRUE(written.value);
  EXPECT_TRUE(written.value->is_null());
}

TEST_F(PostgrestTest, FailuresBecomeTypedErrors) {
  struct ErrorCase {
    std::string name;
    engine::HttpResponse response;
    std::string code, message;
    std::optional<std::string> details, hint;
    int status;
    bool notSingle;
  };
  // A JSON error body maps onto code, message, details and hint, and a JSON null hint becomes
  // std::nullopt. For a non-JSON error body, the code is the status as text and the message is the
  // body with its trailing newline trimmed. An empty body gets a generated message, and a 200 with
  // unparsable text gets an empty code. Only PGRST116 yields the not-single-row subtype.
  const std::vector<ErrorCase> cases = {
      {"no row for single",
       FakeHttpClient::json(406,
                            {{"code", "PGRST116"},
                             {"details", "The result contains 0 rows"},
                             {"hint", nullptr},
                             {"message", "JSON object requested, multiple (or no) rows returned"}}),
       "PGRST116", "JSON object requested, multiple (or no) rows returned",
       "The result contains 0 rows", std::nullopt, 406, true},
      {"unique violation",
       FakeHttpClient::json(409, {{"code", "23505"},
                                  {"message", "duplicate key value violates unique constraint"},
                                  {"details", "Key (id)=(1) already exists."},
                                  {"hint", "try another"}}),
       "23505", "duplicate key value violates unique constraint", "Key (id)=(1) already exists.",
       "try another", 409, false},
      {"proxy page instead of JSON",
       FakeHttpClient::text(502, "<html><body>Bad gateway</body></html>\n"), "502",
       "<html><body>Bad gateway</body></html>", std::nullopt, std::nullopt, 502, false},
      {"empty error body", FakeHttpClient::text(503, ""), "503", "Request failed with status 503",
       std::nullopt, std::nullopt, 503, false},
      {"success status with a body that is not JSON", FakeHttpClient::text(200, "oops"), "",
       "The answer is not valid JSON", std::nullopt, std::nullopt, 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The route is replaced on each pass, and the lambda holds its own copy of the response.
    http_->on("GET", "/rest/v1/profiles",
              [r = c.response](const engine::HttpRequest&) { return r; });
    auto out = runOn(loop_, client_->from("profiles").eq("id", "u1").single());
    const auto* e = out.errorAs<vantrel::PostgrestException>();
    ASSERT_NE(e, nullptr) << out.message();
    EXPECT_EQ(e->code(), c.code);
    EXPECT_EQ(e->message(), c.message);
    // what() carries the same text as message().
    EXPECT_EQ(std::string(e->what()), c.message);
    EXPECT_EQ(e->details(), c.details);
    EXPECT_EQ(e->hint(), c.hint);
    EXPECT_EQ(e->status(), c.status);
    EXPECT_EQ(out.errorAs<vantrel::PostgrestNotSingleRowException>() != nullptr, c.notSingle);
  }
}

// Transport failures keep their own engine types and are not wrapped as PostgrestException.
TEST_F(PostgrestTest, DroppedConnectionAndTimeOutPassThroughTyped) {
  http_->dropConnection("GET", "/rest/v1/articles");
  auto dropped = runOn(loop_, client_->from("articles").execute());
  EXPECT_NE(dropped.errorAs<engine::HttpTransportError>(), nullptr) << dropped.message();

  http_->hang("GET", "/rest/v1/articles");
  // start is used instead of runOn so the test can check that the task is still pending while the
  // request hangs.
  auto hung = vantrel_test::start(client_->from("articles").execute());
  loop_.runUntilIdle();
  EXPECT_FALSE(hung->done);
  // Advancing by exactly the default HTTP timeout is enough to fail the hung request with
  // TimeoutError.
  loop_.advance(engine::kDefaultHttpTimeout);
  EXPECT_NE(hung->errorAs<engine::TimeoutError>(), nullptr) << hung->message();
}

TEST(BackendClientInstance, FailsBeforeInitialiseAndServesAfterwards) {
  FakeLoop loop;
  // Clears any instance another test left, so the not-initialised checks hold regardless of test
  // order.
  BackendClient::reset();
  EXPECT_FALSE(BackendClient::isInitialized());
  EXPECT_THROW(BackendClient::instance(), vantrel::BackendNotInitialized);

  vantrel::BackendClientOptions options;
  auto http = std::make_shared<FakeHttpClient>();
  options.http = http;
  options.storage = std::make_shared<vantrel::MemorySessionStorage>();
  auto& client = BackendClient::initialize("http://backend.test", kApiKey, options);
  EXPECT_EQ(&client, &BackendClient::instance());
  // The storage key is "session@" followed by the project URL as given.
  EXPECT_EQ(client.auth().sessionStorageKey(), "session@http://backend.test");
  // Resets and cancels again so later tests start without an instance or leftover tasks.
  BackendClient::reset();
  engine::cancelDetachedTasks();
}
