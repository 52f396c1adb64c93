// The HTTP client interface: header lookup, URL splitting and the routed fake (unit), and the
// libsoup client against a small libsoup server on 127.0.0.1 (integration, HTTP_INTEGRATION set).

#include "engine/http_client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/task.h"
#include "engine/timing.h"

#ifdef HTTP_INTEGRATION
#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/glib_loop.h"
#include "tests/support/loop_pump.h"
#else
#include "engine/testing/fake_http_client.h"
#include "engine/testing/fake_loop.h"
#endif

using engine::HttpHeaders;
using engine::HttpRequest;
using engine::HttpResponse;
using engine::HttpTransportError;
using engine::Millis;
using engine::Task;
using engine::TimeoutError;

namespace {

// What a finished request produced: an answer or the text and kind of its error.
struct Outcome {
  // response is set only when send returns. error holds the exception's what() text, and timedOut
  // or transport says which of the two caught kinds it was.
  std::optional<HttpResponse> response;
  std::string error;
  bool timedOut = false;
  bool transport = false;
  bool done = false;
};

// out is taken by reference, so it must outlive the spawned task. Only TimeoutError and
// HttpTransportError are caught. done is set after the response and after either catch, which lets
// tests poll a single flag.
Task<void> capture(engine::HttpClient& client, HttpRequest request, Outcome& out) {
  try {
    out.response = co_await client.send(std::move(request));
  } catch (const TimeoutError& e) {
    out.timedOut = true;
    out.error = e.what();
  } catch (const HttpTransportError& e) {
    out.transport = true;
    out.error = e.what();
  }
  out.done = true;
}

}  // namespace

#ifndef HTTP_INTEGRATION

using engine::testing::FakeHttpClient;
using engine::testing::FakeLoop;

TEST(HttpHeaders, LookupIgnoresCaseAndKeepsRepeatedFields) {
  HttpHeaders h;
  h.add("Set-Cookie", "a=1");
  h.add("set-cookie", "b=2");
  h.add("Content-Type", "application/json");
  // Field names match regardless of case. get returns the first of the repeated fields, and getAll
  // returns all of them in the order they were added.
  EXPECT_EQ(h.get("SET-COOKIE"), "a=1");
  EXPECT_EQ(h.getAll("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_FALSE(h.get("Accept").has_value());

  // set replaces every field with that name, whatever its case, leaving the one new value.
  h.set("SET-COOKIE", "c=3");
  EXPECT_EQ(h.getAll("set-cookie"), (std::vector<std::string>{"c=3"}));
  h.remove("content-type");
  EXPECT_FALSE(h.contains("Content-Type"));
}

TEST(HttpUrl, SplitsAbsoluteUrlsAndCustomSchemes) {
  struct Case {
    std::string url, scheme, authority, path, query, fragment;
  };
  // The cases show that the query ends at the first '#', and the fragment keeps everything after
  // it, including a later '?'. A custom scheme's host part becomes the authority, with an empty
  // path.
  const Case cases[] = {
      {"http://127.0.0.1:54321/rest/v1/articles?select=*&limit=1", "http", "127.0.0.1:54321",
       "/rest/v1/articles", "select=*&limit=1", ""},
      {"https://x.example/auth/v1/user", "https", "x.example", "/auth/v1/user", "", ""},
      {"vantrel://login-callback?code=abc", "vantrel", "login-callback", "", "code=abc", ""},
      {"vantrel://login-callback#access_token=t&type=recovery", "vantrel", "login-callback", "", "",
       "access_token=t&type=recovery"},
      {"http://h/p?a=1#frag?x", "http", "h", "/p", "a=1", "frag?x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto p = engine::splitUrl(c.url);
    EXPECT_EQ(p.scheme, c.scheme);
    EXPECT_EQ(p.authority, c.authority);
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.query, c.query);
    EXPECT_EQ(p.fragment, c.fragment);
  }
  // Both the query and the fragment are dropped.
  EXPECT_EQ(engine::urlWithoutQuery("http://h/token?grant_type=pkce#x"), "http://h/token");
}

TEST(FakeHttpClient, RoutesByMethodAndPathAndRecordsEveryRequest) {
  FakeLoop loop;
  FakeHttpClient http;
  // Routes match on method and URL path only. The query is not part of the match, but the handler
  // still sees the whole request.
  http.on("GET", "/a", [](const HttpRequest& r) {
    return FakeHttpClient::text(200, "get a " + engine::splitUrl(r.url).query);
  });
  http.on("POST", "/a", [](const HttpRequest& r) { return FakeHttpClient::text(201, r.body); });

  Outcome get, post, missing;
  HttpRequest postReq{"POST", "http://h/a", {{"Content-Type", "text/plain"}}, "payload"};
  engine::spawn(capture(http, {"GET", "http://h/a?x=1"}, get));
  engine::spawn(capture(http, postReq, post));
  // No route for /b. The fake answers with a 404 response rather than an error.
  engine::spawn(capture(http, {"GET", "http://h/b"}, missing));
  loop.runUntilIdle();

  ASSERT_TRUE(get.response && post.response && missing.response);
  EXPECT_EQ(get.response->body, "get a x=1");
  EXPECT_EQ(post.response->status, 201);
  EXPECT_EQ(post.response->body, "payload");
  EXPECT_EQ(missing.response->status, 404);
  ASSERT_EQ(http.requests().size(), 3u);
  // The test expects requests() to be in spawn order, so index 1 is the POST with its header,
  // looked up here in a different case.
  EXPECT_EQ(http.requests()[1].headers.get("content-type"), "text/plain");
  EXPECT_EQ(http.requestsTo("GET", "/a").size(), 1u);
}

TEST(FakeHttpClient, DelaysAnswersInVirtualTimeAndTimesOutAtTheLimit) {
  FakeLoop loop;
  FakeHttpClient http;
  http.on(
      "GET", "/slow", [](const HttpRequest&) { return FakeHttpClient::text(200, "late"); },
      Millis{5000});

  Outcome inTime, tooLate;
  engine::spawn(capture(http, {"GET", "http://h/slow"}, inTime));
  HttpRequest strict{"GET", "http://h/slow"};
  strict.timeout = Millis{1000};
  // Trace: at 999 ms the strict request is still pending, and at 1000 ms it times out. At 5000 ms
  // the request without its own timeout gets its answer, so the default limit is more than 5000
  // ms.
  engine::spawn(capture(http, strict, tooLate));
  loop.runUntilIdle();
  EXPECT_FALSE(inTime.done);

  loop.advance(Millis{999});
  EXPECT_FALSE(tooLate.done);
  loop.advance(Millis{1});
  EXPECT_TRUE(tooLate.timedOut);
  EXPECT_FALSE(inTime.done);
  loop.advance(Millis{4000});
  ASSERT_TRUE(inTime.response);
  EXPECT_EQ(inTime.response->body, "late");
}

TEST(FakeHttpClient, ScriptedFailuresComeFirstThenTheRouteAnswers) {
  FakeLoop loop;
  FakeHttpClient http;
  http.on("POST", "/token", [](const HttpRequest&) { return FakeHttpClient::text(200, "ok"); });
  // Scripted failures are used before the route answers, in the order they were added. The first
  // request loses its connection, the second hangs, and the third gets "ok".
  http.dropConnection("POST", "/token");
  http.hang("POST", "/token");

  Outcome dropped, hung, answered;
  engine::spawn(capture(http, {"POST", "http://h/token?grant_type=refresh_token"}, dropped));
  engine::spawn(capture(http, {"POST", "http://h/token"}, hung));
  engine::spawn(capture(http, {"POST", "http://h/token"}, answered));
  loop.runUntilIdle();
  EXPECT_TRUE(dropped.transport);
  // The failure names the request but not its query.
  EXPECT_NE(dropped.error.find("POST http://h/token"), std::string::npos);
  EXPECT_EQ(dropped.error.find("grant_type"), std::string::npos);
  ASSERT_TRUE(answered.response);
  // The hung request ends only when the default limit has passed in virtual time.
  loop.advance(engine::kDefaultHttpTimeout);
  EXPECT_TRUE(hung.timedOut);
}

#else  // HTTP_INTEGRATION

namespace {

// A libsoup server on 127.0.0.1 with an echo path, a path that never answers and a large body.
class LocalServer {
 public:
  // Eight MiB plus 17 bytes, so the last byte does not start a 4096-byte block and keeps its 'x'.
  // The last index is 8388624, and 8388624 % 4096 = 16.
  static constexpr size_t kLargeSize = 8 * 1024 * 1024 + 17;

  // Port 0 lets the system pick a free port. base_ comes from the first listening URI with its
  // trailing slash removed, so tests append paths such as "/echo". A failed listen throws
  // runtime_error with the GLib message.
  LocalServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, "/echo", &LocalServer::echo, nullptr, nullptr);
    soup_server_add_handler(server_, "/never", &LocalServer::never, this, nullptr);
    soup_server_add_handler(server_, "/large", &LocalServer::large, nullptr, nullptr);
    GError* err = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
      std::string why = err->message;
      g_error_free(err);
      throw std::runtime_error("listen: " + why);
    }
    GSList* uris = soup_server_get_uris(server_);
    char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    base_ = text;
    if (base_.ends_with('/')) base_.pop_back();
    g_free(text);
    // Frees the list and unrefs each GUri in it.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~LocalServer() {
    // Disconnecting closes the listener, along with any paused /never requests still open.
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  const std::string& base() const { return base_; }

 private:
  // Answers 207 with the request's method, query and body, and echoes X-Probe as two fields.
  static void echo(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
    GUri* uri = soup_server_message_get_uri(msg);
    const char* query = g_uri_get_query(uri);
    SoupMessageBody* in = soup_server_message_get_request_body(msg);
    // The reply body is METHOD|query|body. in->length bounds the copy, and an empty data pointer
    // falls back to "".
    std::string body = std::string(soup_server_message_get_method(msg)) + "|" +
                       (query ? query : "") + "|" +
                       std::string(in->data ? in->data : "", in->length);
    const char* probe =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "X-Probe");
    auto* out = soup_server_message_get_response_headers(msg);
    soup_message_headers_append(out, "X-Echo", probe ? probe : "");
    soup_message_headers_append(out, "X-Echo", "second");
    // The test expects this exact status to come back through the client unchanged.
    soup_server_message_set_status(msg, 207, nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, body.data(), body.size());
  }
  static void never(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
    soup_server_message_pause(msg);  // stays unanswered until the server goes away
  }
  static void large(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
    // Every 4096th byte is set to a letter chosen by its block index modulo 26. For example, block
    // 27 gets 27 % 26 = 1, which is 'b'.
    std::string body(kLargeSize, 'x');
    for (size_t i = 0; i < body.size(); i += 4096)
      body[i] = static_cast<char>('a' + (i / 4096) % 26);
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, body.data(),
                                     body.size());
  }

  SoupServer* server_ = nullptr;
  std::string base_;
};

// Binds a loopback socket to port 0 to get a port number from the system, then closes it without
// listening. A connect to that port is then expected to be refused.
int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class SoupClientTest : public ::testing::Test {
 protected:
  // SetUp runs after server_ and client_ are constructed. It installs the GLib loop before any
  // test spawns a task or pumps.
  void SetUp() override { engine::GLibLoop::install(); }
  LocalServer server_;
  engine::SoupHttpClient client_;
};

}  // namespace

TEST_F(SoupClientTest, RoundTripsMethodQueryHeadersBodyAndStatus) {
  Outcome out;
  // The query keeps its percent escapes and '+', and the echoed body shows they reached the server
  // as written.
  HttpRequest req{"PATCH", server_.base() + "/echo?a=%2B00%3A00&b=x+y", {}, R"({"k":"v"})"};
  req.headers.add("X-Probe", "probe-value");
  req.headers.add("Content-Type", "application/json");
  engine::spawn(capture(client_, req, out));
  // Runs the real main loop until capture finishes, giving up after 30 seconds.
  vantrel_test::pumpUntil([&] { return out.done; }, std::chrono::seconds(30));
  ASSERT_TRUE(out.response) << out.error;
  EXPECT_EQ(out.response->status, 207);
  EXPECT_EQ(out.response->body, R"(PATCH|a=%2B00%3A00&b=x+y|{"k":"v"})");
  EXPECT_EQ(out.response->headers.getAll("x-echo"),
            (std::vector<std::string>{"probe-value", "second"}));
  EXPECT_EQ(out.response->headers.get("CONTENT-TYPE"), "text/plain");
}

TEST_F(SoupClientTest, AnswerPastTheLimitRaisesTimeoutError) {
  Outcome out;
  HttpRequest req{"GET", server_.base() + "/never"};
  // /never does not answer, so this 300 ms limit must end the request as a TimeoutError with no
  // response.
  req.timeout = Millis{300};
  engine::spawn(capture(client_, req, out));
  vantrel_test::pumpUntil([&] { return out.done; }, std::chrono::seconds(30));
  EXPECT_TRUE(out.timedOut) << out.error;
  EXPECT_FALSE(out.response);
}

TEST_F(SoupClientTest, RefusedConnectionIsATransportErrorWithoutTheQuery) {
  Outcome out;
  const std::string url =
      "http://127.0.0.1:" + std::to_string(closedPort()) + "/token?refresh_token=secret-value";
  engine::spawn(capture(client_, {"POST", url}, out));
  vantrel_test::pumpUntil([&] { return out.done; }, std::chrono::seconds(30));
  ASSERT_TRUE(out.transport) << out.error;
  EXPECT_NE(out.error.find("POST http://127.0.0.1:"), std::string::npos) << out.error;
  // The message names the method and the address but leaves out the query that holds the token.
  EXPECT_EQ(out.error.find("secret-value"), std::string::npos) << out.error;
}

TEST_F(SoupClientTest, LargeBodyArrivesComplete) {
  Outcome out;
  engine::spawn(capture(client_, {"GET", server_.base() + "/large"}, out));
  vantrel_test::pumpUntil([&] { return out.done; }, std::chrono::seconds(30));
  ASSERT_TRUE(out.response) << out.error;
  ASSERT_EQ(out.response->body.size(), LocalServer::kLargeSize);
  EXPECT_EQ(out.response->body[0], 'a');
  // Index 4096 * 27 starts block 27, which holds 'b'. The last byte is not a block start, so it
  // stays 'x'.
  EXPECT_EQ(out.response->body[4096 * 27], 'b');
  EXPECT_EQ(out.response->body.back(), 'x');
}

TEST_F(SoupClientTest, NonHttpUrlFailsAsTransportError) {
  Outcome out;
  engine::spawn(capture(client_, {"GET", "vantrel://login-callback?code=x"}, out));
  vantrel_test::pumpUntil([&] { return out.done; }, std::chrono::seconds(30));
  // A custom-scheme URL fails as a transport error, and its query does not appear in the message.
  EXPECT_TRUE(out.transport);
  EXPECT_EQ(out.error.find("code=x"), std::string::npos);
}

#endif
