// The gateway over HTTP against a private database made by `local_backend/run --db-only`, with a
// small fixture of our own instead of the demo content. The whole suite shares one database and
// one gateway process, and ends by stopping the gateway with SIGTERM.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_jwt.h"

extern char** environ;

namespace local_backend {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::signToken;

constexpr const char* kAlice = "11111111-1111-4111-8111-111111111111";
constexpr const char* kBob = "22222222-2222-4222-8222-222222222222";
constexpr const char* kA1 = "a0000000-0000-4000-8000-000000000001";
constexpr const char* kA2 = "a0000000-0000-4000-8000-000000000002";
constexpr const char* kA3 = "a0000000-0000-4000-8000-000000000003";
constexpr const char* kA4 = "a0000000-0000-4000-8000-000000000004";
constexpr const char* kA5 = "a0000000-0000-4000-8000-000000000005";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits up to `limit` for the process to end; returns its wait status, or -1 on time-out.
int waitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Short, so the idle-connection check below does not hold the suite up.
constexpr int kReadTimeoutSeconds = 2;
// Short as well, so a stalled database is given up on quickly.
constexpr int kStatementTimeoutMs = 1000;

// A plain TCP client for what an HTTP library will not send: oversized heads, bodies that stop
// short, connections left idle.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }
  // Sends what it can; false once the peer stops taking bytes.
  bool send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Everything until the peer closes (or 10 s pass without a byte).
  std::string readAll() {
    std::string out;
    char buf[4096];
    while (true) {
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

struct Reply {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;
  json parsed() const { return json::parse(body, nullptr, false); }
};

class Backend {
 public:
  fs::path base;
  fs::path dataDir;
  std::string socketDir;
  std::string secret;
  std::string anonKey;
  std::string serviceKey;
  int port = 0;
  pid_t runPid = -1;
  pid_t gatewayPid = -1;
  fs::path gatewayLog;
  SoupSession* session = nullptr;

  bool start(std::string& why) {
    char tmpl[] = "/tmp/vantrel-gateway-it-XXXXXX";
    if (!mkdtemp(tmpl)) return fail(why, "mkdtemp");
    base = tmpl;
    dataDir = base / "data";
    const fs::path content = base / "content";
    fs::create_directories(content / "articles");
    fs::create_directories(content / "segments");
    std::ofstream(content / "users.json") << "[]";

    // The database: local_backend/run prints its settings on stdout once it is ready.
    int out[2];
    if (pipe(out) != 0) return fail(why, "pipe");
    const int runErr = open((base / "run.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    runPid = spawn({VANTREL_LOCAL_BACKEND_RUN, "--db-only", "--data-dir", dataDir.string(),
                    "--content-dir", content.string()},
                   out[1], runErr);
    close(out[1]);
    close(runErr);
    if (runPid < 0) return fail(why, "cannot start local_backend/run");
    FILE* runOut = fdopen(out[0], "r");
    char line[4096];
    while (fgets(line, sizeof line, runOut)) {
      std::string l(line);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      if (l.starts_with("VANTREL_DB_HOST=")) socketDir = l.substr(16);
      if (l.starts_with("VANTREL_DB_ADMIN=")) break;
    }
    fclose(runOut);
    if (socketDir.empty()) return fail(why, "run gave no database:\n" + readFile(base / "run.log"));

    secret = readFile(dataDir / "secrets" / "jwt_secret");
    while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.back())))
      secret.pop_back();
    anonKey = readFile(dataDir / "secrets" / "anon_key");
    serviceKey = readFile(dataDir / "secrets" / "service_key");

    if (!psql(R"sql(
      insert into auth.users (id, email) values
        ('11111111-1111-4111-8111-111111111111', 'alice@example.test'),
        ('22222222-2222-4222-8222-222222222222', 'bob@example.test');
      insert into public.articles (id, title, categories, tags, created_at, published_at,
                                   audio_url_en, audio_url_es, is_hot, regions) values
        ('a0000000-0000-4000-8000-000000000001', 'Rights "quoted", here',
         array['Society & Human Rights', 'World News'], 'original,explainer',
         now() - interval '1 hour', now() - interval '1 hour', 'e1', null, false, array['Global']),
        ('a0000000-0000-4000-8000-000000000002', 'Two', array['a,b', 'Technology & AI'], 'news',
         now() - interval '2 hours', null, 'e2', 's2', false, array['Europe']),
        ('a0000000-0000-4000-8000-000000000003', 'Three', array['World News'], 'Original',
         now() - interval '3 hours', now() - interval '3 hours', 'e3', null, false, '{}'),
        ('a0000000-0000-4000-8000-000000000004', 'Four', '{}', '',
         now() - interval '4 hours', null, null, null, true, '{}'),
        ('a0000000-0000-4000-8000-000000000005', 'Five', array['back\slash'], 'x',
         now() - interval '5 hours', now() - interval '5 hours', 'e5', null, false, '{}');
      insert into public.daily_segments (publish_date, language, title, audio_url)
        values ('2026-03-07', 'en', 'Segment', 'seg');
    )sql")) {
      return fail(why, "fixture rows could not be inserted");
    }

    // Media for the storage checks, and a symlink that points out of the media directory.
    fs::create_directories(dataDir / "media" / "narration" / "t");
    std::string audio;
    for (int i = 0; i < 1000; ++i) audio += static_cast<char>('A' + i % 26);
    std::ofstream(dataDir / "media" / "narration" / "t" / "en.m4a", std::ios::binary) << audio;
    std::ofstream(base / "outside.txt") << "outside";
    fs::create_symlink(base / "outside.txt", dataDir / "media" / "narration" / "t" / "out.m4a");

    // The gateway under test, with a configuration of the documented shape.
    json cfg = {{"port", 0},
                {"siteUrl", "http://127.0.0.1:0"},
                {"jwtSecretFile", (dataDir / "secrets" / "jwt_secret").string()},
                {"anonKey", anonKey},
                {"serviceKey", serviceKey},
                {"redirectAllowList", {"vantrel://login-callback"}},
                {"autoconfirm", true},
                {"dataDir", dataDir.string()},
                {"mediaDir", (dataDir / "media").string()},
                {"databaseConnInfo",
                 "host=" + socketDir + " port=5432 dbname=vantrel user=vantrel_gateway passfile=" +
                     (dataDir / "secrets" / "pgpass").string()}};
    std::ofstream(base / "gateway.json") << cfg.dump();
    gatewayLog = base / "gateway.log";
    const int logFd = open(gatewayLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    gatewayPid = spawn({VANTREL_GATEWAY_BIN, "--config", (base / "gateway.json").string(),
                        "--read-timeout", std::to_string(kReadTimeoutSeconds),
                        "--statement-timeout-ms", std::to_string(kStatementTimeoutMs)},
                       -1, logFd);
    close(logFd);
    if (gatewayPid < 0) return fail(why, "cannot start the gateway");
    const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
    for (int i = 0; i < 300 && port == 0; ++i) {
      std::smatch m;
      const std::string log = readFile(gatewayLog);
      if (std::regex_search(log, m, listening)) port = std::stoi(m[1]);
      if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (port == 0) return fail(why, "the gateway did not listen:\n" + readFile(gatewayLog));
    session = soup_session_new();
    return true;
  }

  void stop() {
    if (session) g_object_unref(session);
    if (gatewayPid > 0) {
      kill(gatewayPid, SIGTERM);
      if (waitFor(gatewayPid, std::chrono::seconds(10)) < 0) {
        kill(gatewayPid, SIGKILL);
        waitFor(gatewayPid, std::chrono::seconds(5));
      }
    }
    if (runPid > 0) {
      kill(runPid, SIGTERM);
      if (waitFor(runPid, std::chrono::seconds(90)) < 0) {
        kill(runPid, SIGKILL);
        waitFor(runPid, std::chrono::seconds(5));
      }
    }
    if (!base.empty()) {
      std::error_code ec;
      fs::remove_all(base, ec);
    }
  }

  bool psql(const std::string& sql) {
    const fs::path file = base / "fixture.sql";
    std::ofstream(file) << sql;
    const std::string command = "psql -X -q -v ON_ERROR_STOP=1 -h '" + socketDir +
                                "' -U vantrel_admin -d vantrel -f '" + file.string() + "' >>'" +
                                (base / "psql.log").string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
  }

  std::string userToken(const std::string& id, long long lifetime = 3600) const {
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return signToken({{"sub", id},
                      {"role", "authenticated"},
                      {"aud", "authenticated"},
                      {"iat", now},
                      {"exp", now + lifetime}},
                     secret);
  }

  // `via`: another session, for calls made from a second thread.
  Reply request(const std::string& method, const std::string& pathAndQuery,
                const std::map<std::string, std::string>& headers = {},
                const std::string& body = "", SoupSession* via = nullptr) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + pathAndQuery;
    SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
    Reply reply;
    if (!msg) {
      reply.status = -1;
      return reply;
    }
    SoupMessageHeaders* h = soup_message_get_request_headers(msg);
    for (const auto& [k, v] : headers) soup_message_headers_replace(h, k.c_str(), v.c_str());
    if (!body.empty() || method == "POST" || method == "PATCH") {
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
      g_bytes_unref(bytes);
    }
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(via ? via : session, msg, nullptr, &error);
    if (error) {
      reply.status = -1;
      reply.body = error->message;
      g_error_free(error);
    } else {
      reply.status = static_cast<int>(soup_message_get_status(msg));
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
      reply.body.assign(data ? data : "", size);
      soup_message_headers_foreach(
          soup_message_get_response_headers(msg),
          [](const char* name, const char* value, gpointer out) {
            std::string key(name);
            for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            (*static_cast<std::map<std::string, std::string>*>(out))[key] = value;
          },
          &reply.headers);
    }
    if (answer) g_bytes_unref(answer);
    g_object_unref(msg);
    return reply;
  }

  // A REST call as the anon key, or as a user when a token is given.
  Reply rest(const std::string& method, const std::string& pathAndQuery,
             const std::string& token = "", std::map<std::string, std::string> headers = {},
             const std::string& body = "") {
    headers.emplace("apikey", anonKey);
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return request(method, "/rest/v1" + pathAndQuery, headers, body);
  }

 private:
  static bool fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
  }
};

Backend* backend = nullptr;
std::string startError;

class Gateway : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend = new Backend;
    if (!backend->start(startError)) {
      backend->stop();
      delete backend;
      backend = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (backend) backend->stop();
    delete backend;
    backend = nullptr;
  }
  void SetUp() override { ASSERT_NE(backend, nullptr) << startError; }
  Backend& b() { return *backend; }
};

std::vector<std::string> ids(const json& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.value("id", ""));
  return out;
}

TEST_F(Gateway, ReadsSelectOrderLimitOffsetWithTypedJson) {
  Reply r = b().rest("GET",
                     "/articles?select=id,title,categories,created_at,is_hot&"
                     "order=created_at.desc.nullslast,published_at.desc.nullslast&limit=3");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  const json rows = r.parsed();
  EXPECT_EQ(ids(rows), (std::vector<std::string>{kA1, kA2, kA3}));
  EXPECT_EQ(rows[0].size(), 5u);  // only the selected columns
  EXPECT_EQ(rows[0]["title"], "Rights \"quoted\", here");
  EXPECT_EQ(rows[0]["categories"], json({"Society & Human Rights", "World News"}));
  EXPECT_TRUE(rows[0]["is_hot"].is_boolean());
  EXPECT_TRUE(std::regex_match(rows[0]["created_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)")))
      << rows[0]["created_at"];

  r = b().rest("GET", "/articles?select=id&order=created_at.desc&limit=2&offset=1");
  EXPECT_EQ(ids(r.parsed()), (std::vector<std::string>{kA2, kA3}));
  r = b().rest("GET",
               "/articles?select=id,published_at&order=published_at.asc.nullsfirst,id&limit=2");
  EXPECT_EQ(ids(r.parsed()), (std::vector<std::string>{kA2, kA4}));  // the two without a date

  r = b().rest("GET", "/daily_segments?select=publish_date,title");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.parsed()[0]["publish_date"], "2026-03-07");  // a date stays a bare date
}

TEST_F(Gateway, FiltersAsClientsEncodeThem) {
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  } cases[] = {
      {"categories=ov.%7B%22Society+%26+Human+Rights%22%7D", {kA1}},
      {"categories=ov.%7B%22a%2Cb%22%7D", {kA2}},            // an element holding a comma
      {"categories=ov.%7B%22back%5C%5Cslash%22%7D", {kA5}},  // and one holding a backslash
      {"categories=ov.%7BWorld+News%2CTechnology+%26+AI%7D", {kA1, kA2, kA3}},
      {"id=in.(%22" + std::string(kA2) + "%22," + kA3 + ")", {kA2, kA3}},
      {"id=not.in.(" + std::string(kA1) + "," + kA2 + "," + kA3 + ")", {kA4, kA5}},
      {"tags=ilike.*original*", {kA1, kA3}},
      {"tags=ilike.%25original%25", {kA1, kA3}},
      {"tags=like.*original*", {kA1}},
      {"audio_url_es=not.is.null", {kA2}},
      {"audio_url_en=is.null", {kA4}},
      {"is_hot=is.true", {kA4}},
      {"is_hot=eq.true", {kA4}},
      {"title=eq.Two", {kA2}},
      {"title=neq.Two&audio_url_en=not.is.null", {kA1, kA3, kA5}},
      {"title=eq.Rights+%22quoted%22%2C+here", {kA1}},
      {"created_at=lt.2000-01-01T00%3A00%3A00%2B00%3A00", {}},
      {"created_at=gte.2000-01-01T00%3A00%3A00%2B00%3A00&created_at=lte.2999-01-01",
       {kA1, kA2, kA3, kA4, kA5}},
  };
  for (const auto& c : cases) {
    const Reply r = b().rest("GET", "/articles?select=id&order=created_at.desc&" + c.query);
    ASSERT_EQ(r.status, 200) << c.query << ": " << r.body;
    EXPECT_EQ(ids(r.parsed()), c.expected) << c.query;
  }
}

TEST_F(Gateway, SingleObjectAnswers) {
  const std::map<std::string, std::string> one = {{"Accept", "application/vnd.pgrst.object+json"}};
  Reply r = b().rest("GET", std::string("/articles?select=id,title&id=eq.") + kA2, "", one);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.parsed(), json({{"id", kA2}, {"title", "Two"}}));

  r = b().rest("GET", "/articles?select=id&id=eq.00000000-0000-4000-8000-000000000000", "", one);
  EXPECT_EQ(r.status, 406);
  EXPECT_EQ(r.parsed(), json::parse(R"({"code":"PGRST116","details":"The result contains 0 rows",
      "hint":null,"message":"Cannot coerce the result to a single JSON object"})"));
  r = b().rest("GET", "/articles?select=id", "", one);
  EXPECT_EQ(r.status, 406);
  EXPECT_EQ(r.parsed()["details"], "The result contains 5 rows");

  // "At most one": a plain limit=1 whose empty array means none.
  r = b().rest("GET", "/articles?select=id&title=eq.none&limit=1");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.parsed(), json::array());
}

TEST_F(Gateway, ErrorsHaveTheServiceCodesAndStatuses) {
  const std::string expired = b().userToken(kAlice, -10);
  std::string forged = b().userToken(kAlice);
  forged[forged.size() - 5] = forged[forged.size() - 5] == 'A' ? 'B' : 'A';
  const std::string foreign =
      signToken({{"sub", kAlice}, {"role", "authenticated"}, {"exp", 4102444800LL}},
                "not-this-backends-secret");
  struct Case {
    std::string method, path, token, body;
    int status;
    std::string code;
  } cases[] = {
      {"GET", "/no_such_table", "", "", 404, "PGRST205"},
      {"POST", "/rpc/no_such_function", "", "{}", 404, "PGRST202"},
      {"POST", "/rpc/get_user_feed", "", R"({"p_bogus":1})", 404, "PGRST202"},
      {"GET", "/articles?id=zz.1", "", "", 400, "PGRST100"},
      {"GET", "/articles?limit=ten", "", "", 400, "PGRST100"},
      {"GET", "/articles?order=id.sideways", "", "", 400, "PGRST100"},
      {"GET", "/articles?select=no_such_column", "", "", 400, "42703"},
      {"GET", "/articles?id=eq.not-a-uuid", "", "", 400, "22P02"},
      {"POST", "/rpc/get_user_feed", "", "[1,2]", 400, "PGRST102"},
      {"POST", "/saved_articles", b().userToken(kAlice), "{not json", 400, "PGRST102"},
      {"POST", "/saved_articles", b().userToken(kAlice), R"({"no_such_column":1})", 400,
       "PGRST204"},
      {"GET", "/articles", expired, "", 401, "PGRST303"},
      {"GET", "/articles", forged, "", 401, "PGRST301"},
      {"GET", "/articles", foreign, "", 401, "PGRST301"},
      {"PUT", "/articles", "", "{}", 405, "PGRST117"},
  };
  for (const auto& c : cases) {
    const Reply r = b().rest(c.method, c.path, c.token, {}, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << ": " << r.body;
    const json body = r.parsed();
    ASSERT_TRUE(body.is_object()) << r.body;
    EXPECT_EQ(body.value("code", ""), c.code) << c.method << " " << c.path;
    for (const char* key : {"code", "message", "details", "hint"}) {
      EXPECT_TRUE(body.contains(key)) << key << " in " << r.body;
    }
  }

  // The apikey header must be one of the project's keys.
  Reply r = b().request("GET", "/rest/v1/articles");
  EXPECT_EQ(r.status, 401);
  r = b().request("GET", "/rest/v1/articles", {{"apikey", b().userToken(kAlice)}});
  EXPECT_EQ(r.status, 401);
  r = b().request("GET", "/rest/v1/articles?select=id", {{"apikey", b().serviceKey}});
  EXPECT_EQ(r.status, 200);

  // Bodies over 1 MiB are refused before they reach a handler.
  r = b().rest("POST", "/rpc/get_user_feed", "", {}, std::string(1024 * 1024 + 10, ' '));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.parsed().value("code", ""), "PGRST413");
}

// A body nested a hundred thousand levels deep (about 200 KB) is refused with the service's error
// body, on every path that reads JSON, and the gateway keeps answering.
TEST_F(Gateway, DeeplyNestedBodiesAreRefusedAndTheGatewayKeepsAnswering) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepObject = "{\"p_limit\":" + deep + "}";
  struct Case {
    std::string method, path, body, code;
  } cases[] = {
      {"POST", "/rest/v1/saved_articles", deepObject, "PGRST102"},
      {"POST", "/rest/v1/saved_articles", deep, "PGRST102"},
      {"PATCH", "/rest/v1/profiles?id=eq." + std::string(kAlice), deepObject, "PGRST102"},
      {"POST", "/rest/v1/rpc/get_user_feed", deepObject, "PGRST102"},
      {"POST", "/auth/v1/signup", "{\"email\":\"deep@example.test\",\"data\":" + deep + "}",
       "bad_json"},
  };
  for (const auto& c : cases) {
    const Reply r = b().request(c.method, c.path,
                                {{"apikey", b().anonKey},
                                 {"Authorization", "Bearer " + b().userToken(kAlice)},
                                 {"X-Supabase-Api-Version", "2024-01-01"}},
                                c.body);
    EXPECT_EQ(r.status, 400) << c.method << " " << c.path << ": " << r.body;
    EXPECT_EQ(r.parsed().value("code", ""), c.code) << c.path << ": " << r.body;
    const Reply health = b().request("GET", "/auth/v1/health");
    ASSERT_EQ(health.status, 200) << "after " << c.method << " " << c.path;
  }
  EXPECT_EQ(waitpid(b().gatewayPid, nullptr, WNOHANG), 0) << "the gateway exited";
}

long gatewayRssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Limits are enforced from the request head: a declared body over 1 MiB is refused before any of
// it is read (the client is still sending when the answer comes), long URLs and header blocks
// get their own statuses, and none of it costs the gateway memory or its other clients.
TEST_F(Gateway, OversizedRequestsAreRefusedFromTheirHead) {
  const long rssBefore = gatewayRssKiB(b().gatewayPid);
  {
    RawClient client(b().port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(
        client.send("POST /rest/v1/saved_articles HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "apikey: " +
                    b().anonKey +
                    "\r\nContent-Type: application/json\r\n"
                    "Content-Length: 314572800\r\n\r\n"));
    // 64 MiB of the announced 300: the gateway hangs up long before.
    const std::string chunk(1024 * 1024, ' ');
    int chunksTaken = 0;
    while (chunksTaken < 64 && client.send(chunk)) ++chunksTaken;
    EXPECT_LT(chunksTaken, 64) << "the gateway kept reading a refused body";
    const std::string answer = client.readAll();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\"code\":\"PGRST413\""), std::string::npos) << answer;
  }
  const long rssAfter = gatewayRssKiB(b().gatewayPid);
  ASSERT_GT(rssBefore, 0);
  EXPECT_LT(rssAfter - rssBefore, 16 * 1024) << "KiB grown: " << rssAfter - rssBefore;

  struct Case {
    std::string head;
    std::string status;
  } cases[] = {
      {"GET /rest/v1/articles?select=" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 414 "},
      {"GET /rest/v1/articles HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(40000, 'a') +
           "\r\n\r\n",
       "HTTP/1.1 431 "},
      {"POST /rest/v1/rpc/get_user_feed HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 411 "},
  };
  for (const auto& c : cases) {
    RawClient client(b().port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(c.head));
    const std::string answer = client.readAll();
    EXPECT_TRUE(answer.starts_with(c.status))
        << c.status << " expected, got " << answer.substr(0, 120);
  }
  EXPECT_EQ(b().request("GET", "/auth/v1/health").status, 200);
}

// A connection that sends nothing, or its headers a byte at a time, is closed once the read
// time-out has passed, instead of holding a slot for ever.
TEST_F(Gateway, IdleAndSlowConnectionsAreClosed) {
  RawClient idle(b().port);
  RawClient slow(b().port);
  ASSERT_TRUE(idle.connected());
  ASSERT_TRUE(slow.connected());
  const auto start = std::chrono::steady_clock::now();
  bool slowClosed = false;
  ASSERT_TRUE(slow.send("GET /auth/v1/health HTTP/1.1\r\n"));
  for (int i = 0; i < 4 * kReadTimeoutSeconds && !slowClosed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    slowClosed = !slow.send("X");
  }
  EXPECT_TRUE(slowClosed) << "a header trickling in kept its connection open";
  EXPECT_EQ(idle.readAll(), "");  // closed without an answer
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(4 * kReadTimeoutSeconds));
  EXPECT_EQ(b().request("GET", "/auth/v1/health").status, 200);
}

TEST_F(Gateway, FeedProcedureWithNamedArguments) {
  const json args = {{"p_user_id", nullptr},
                     {"p_user_lang", "en"},
                     {"p_user_region", ""},
                     {"p_categories", json::array()},
                     {"p_limit", 100}};
  Reply r = b().rest("POST", "/rpc/get_user_feed", "", {}, args.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  const json rows = r.parsed();
  ASSERT_TRUE(rows.is_array());
  EXPECT_EQ(rows.size(), 4u);  // every article narrated in English
  EXPECT_TRUE(rows[0]["categories"].is_array());

  json filtered = args;
  filtered["p_categories"] = {"Society & Human Rights"};
  filtered["p_user_id"] = kAlice;
  r = b().rest("POST", "/rpc/get_user_feed", b().userToken(kAlice), {}, filtered.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(ids(r.parsed()), std::vector<std::string>{kA1});

  json limited = args;
  limited["p_limit"] = 1;
  r = b().rest("POST", "/rpc/get_user_feed", "", {{"Accept", "application/vnd.pgrst.object+json"}},
               limited.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(r.parsed().is_object());
}

TEST_F(Gateway, RowLevelSecurityThroughTheGateway) {
  const std::string alice = b().userToken(kAlice);
  const std::string bob = b().userToken(kBob);
  const std::string row = json{{"profile_id", kAlice},
                               {"user_id", kAlice},
                               {"article_id", kA1},
                               {"saved_at", "2026-03-07T10:00:00.000Z"},
                               {"created_at", "2026-03-07T10:00:00.000Z"}}
                              .dump();
  const std::string mine =
      std::string("/saved_articles?select=article_id,created_at&profile_id=eq.") + kAlice +
      "&article_id=eq." + kA1;

  // Read first, so that a cached answer would show if a write did not invalidate it.
  Reply r = b().rest("GET", mine, alice);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.parsed(), json::array());

  r = b().rest("POST", "/saved_articles", alice, {}, row);
  EXPECT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.body, "");  // return=minimal is the default
  r = b().rest("POST", "/saved_articles", alice, {}, row);
  EXPECT_EQ(r.status, 409) << r.body;
  EXPECT_EQ(r.parsed()["code"], "23505");

  r = b().rest("GET", mine, alice);
  ASSERT_EQ(r.parsed().size(), 1u) << r.body;
  EXPECT_EQ(r.parsed()[0]["created_at"], "2026-03-07T10:00:00+00:00");
  r = b().rest("GET", "/saved_articles?select=id", bob);
  EXPECT_EQ(r.parsed(), json::array()) << "bob must not see alice's rows";

  // Bob's delete finds nothing to delete; that is not an error.
  r = b().rest("DELETE", std::string("/saved_articles?article_id=eq.") + kA1, bob);
  EXPECT_EQ(r.status, 204) << r.body;
  EXPECT_EQ(b().rest("GET", mine, alice).parsed().size(), 1u);

  // Bob cannot save in alice's name; anonymous callers cannot save at all.
  r = b().rest("POST", "/saved_articles", bob, {}, row);
  EXPECT_EQ(r.status, 403) << r.body;
  EXPECT_EQ(r.parsed()["code"], "42501");
  r = b().rest("POST", "/saved_articles", "", {}, row);
  EXPECT_EQ(r.status, 401) << r.body;

  // Alice deletes hers and gets the row back when she asks for it.
  r = b().rest("DELETE",
               std::string("/saved_articles?profile_id=eq.") + kAlice + "&article_id=eq." + kA1,
               alice, {{"Prefer", "return=representation"}});
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(r.parsed().size(), 1u);
  EXPECT_EQ(r.parsed()[0]["article_id"], kA1);
  EXPECT_EQ(b().rest("GET", mine, alice).parsed(), json::array());

  // Several rows in one insert, with the rows returned.
  const json two = {{{"profile_id", kBob}, {"user_id", kBob}, {"article_id", kA2}},
                    {{"profile_id", kBob}, {"user_id", kBob}, {"article_id", kA3}}};
  r = b().rest("POST", "/saved_articles?select=article_id", bob,
               {{"Prefer", "return=representation"}}, two.dump());
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.parsed(), json::parse(std::string(R"([{"article_id":")") + kA2 +
                                    R"("},{"article_id":")" + kA3 + R"("}])"));
}

TEST_F(Gateway, ProfileUpsertMergesWithTheExistingRow) {
  const std::string alice = b().userToken(kAlice);
  const std::map<std::string, std::string> merge = {
      {"Prefer", "resolution=merge-duplicates,return=representation"}};
  Reply r = b().rest("POST", "/profiles", alice, merge,
                     json{{"id", kAlice},
                          {"email", "alice@example.test"},
                          {"name", "Alice"},
                          {"selected_categories", {"Society & Human Rights", "a,b"}},
                          {"updated_at", "2026-03-07T10:00:00Z"}}
                         .dump());
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.parsed()[0]["selected_categories"], json({"Society & Human Rights", "a,b"}));

  r = b().rest("POST", "/profiles", alice, {{"Prefer", "resolution=merge-duplicates"}},
               json{{"id", kAlice}, {"preferred_language", "es"}}.dump());
  EXPECT_EQ(r.status, 201) << r.body;
  r = b().rest(
      "GET",
      std::string("/profiles?select=name,preferred_language,selected_categories&id=eq.") + kAlice,
      alice, {{"Accept", "application/vnd.pgrst.object+json"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.parsed(), json({{"name", "Alice"},
                              {"preferred_language", "es"},
                              {"selected_categories", {"Society & Human Rights", "a,b"}}}));

  // PATCH changes the filtered rows only; with return=representation it answers them.
  r = b().rest("PATCH", std::string("/profiles?id=eq.") + kAlice, alice, {},
               json{{"name", "Alice B"}}.dump());
  EXPECT_EQ(r.status, 204) << r.body;
  r = b().rest("PATCH", std::string("/profiles?select=name,selected_categories&id=eq.") + kAlice,
               alice, {{"Prefer", "return=representation"}},
               json{{"selected_categories", {"x"}}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.parsed(), json::parse(R"([{"name":"Alice B","selected_categories":["x"]}])"));

  // Bob neither sees nor overwrites alice's profile.
  const std::string bob = b().userToken(kBob);
  r = b().rest("GET", std::string("/profiles?id=eq.") + kAlice, bob);
  EXPECT_EQ(r.parsed(), json::array());
  r = b().rest("POST", "/profiles", bob, {{"Prefer", "resolution=merge-duplicates"}},
               json{{"id", kAlice}, {"name", "Mallory"}}.dump());
  EXPECT_EQ(r.status, 403) << r.body;
  r = b().rest("PATCH", std::string("/profiles?id=eq.") + kAlice, bob,
               {{"Prefer", "return=representation"}}, json{{"name", "Mallory"}}.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.parsed(), json::array());  // no row of alice's is visible to bob's update
  r = b().rest("GET", std::string("/profiles?select=name&id=eq.") + kAlice, alice);
  EXPECT_EQ(r.parsed()[0]["name"], "Alice B");
}

TEST_F(Gateway, StorageServesRangesAndStaysInsideTheMediaDirectory) {
  const std::string file = "/storage/v1/object/public/narration/t/en.m4a";
  Reply r = b().request("GET", file);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body.size(), 1000u);
  EXPECT_EQ(r.headers["content-type"], "audio/mp4");
  EXPECT_EQ(r.headers["accept-ranges"], "bytes");

  r = b().request("GET", file, {{"Range", "bytes=26-51"}});
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(r.headers["content-range"], "bytes 26-51/1000");
  EXPECT_EQ(r.headers["content-length"], "26");
  r = b().request("GET", file, {{"Range", "bytes=-4"}});
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.headers["content-range"], "bytes 996-999/1000");
  r = b().request("GET", file, {{"Range", "bytes=1000-"}});
  EXPECT_EQ(r.status, 416);
  EXPECT_EQ(r.headers["content-range"], "bytes */1000");

  EXPECT_EQ(b().request("GET", "/storage/v1/object/public/narration/t/out.m4a").status, 404);
  EXPECT_EQ(b().request("GET", "/storage/v1/object/public/narration/t/missing.m4a").status, 404);
  const int escaped =
      b().request("GET", "/storage/v1/object/public/narration/%2e%2e/%2e%2e/gateway.json").status;
  EXPECT_TRUE(escaped == 400 || escaped == 404) << escaped;
}

// The postmaster and every process it started (the gateway's sessions among them).
std::vector<pid_t> databaseProcesses(const fs::path& dataDir) {
  std::ifstream pidFile(dataDir / "pg" / "postmaster.pid");
  pid_t postmaster = 0;
  pidFile >> postmaster;
  std::vector<pid_t> pids;
  if (postmaster <= 0) return pids;
  pids.push_back(postmaster);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("PPid:")) {
        if (std::stol(line.substr(5)) == postmaster) pids.push_back(std::stoi(name));
        break;
      }
    }
  }
  return pids;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The database stops answering (every Postgres process frozen) for three times the statement
// time-out: the health check and files keep answering at once, and REST and auth requests end in
// an error within a few seconds instead of hanging; once the database is back, so is REST.
TEST_F(Gateway, StalledDatabaseFailsRequestsPromptlyAndSparesFilesAndHealth) {
  ASSERT_EQ(b().rest("GET", "/articles?select=id&limit=1").status, 200);
  const std::vector<pid_t> frozen = databaseProcesses(b().dataDir);
  ASSERT_GE(frozen.size(), 2U) << "no database processes found";
  for (const pid_t pid : frozen) kill(pid, SIGSTOP);
  const auto stoppedAt = std::chrono::steady_clock::now();

  struct Outcome {
    int status = 0;
    double seconds = 0;
    std::string body;
  };
  Outcome restOutcome, authOutcome;
  // The REST call waits on the frozen database while files and health are asked for beside it;
  // it has a session of its own, as libsoup sessions belong to one thread.
  std::thread restCall([&] {
    SoupSession* own = soup_session_new();
    const auto start = std::chrono::steady_clock::now();
    const Reply r =
        b().request("GET", "/rest/v1/articles?select=id,title&limit=2&title=neq.stalled",
                    {{"apikey", b().anonKey}}, "", own);
    restOutcome = {r.status, secondsSince(start), r.body};
    g_object_unref(own);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto healthStart = std::chrono::steady_clock::now();
  const Reply health = b().request("GET", "/auth/v1/health");
  const double healthSeconds = secondsSince(healthStart);
  const auto fileStart = std::chrono::steady_clock::now();
  const Reply file = b().request("GET", "/storage/v1/object/public/narration/t/en.m4a");
  const double fileSeconds = secondsSince(fileStart);
  {
    const auto start = std::chrono::steady_clock::now();
    const Reply r = b().request("POST", "/auth/v1/token?grant_type=password",
                                {{"apikey", b().anonKey}, {"X-Supabase-Api-Version", "2024-01-01"}},
                                R"({"email":"alice@example.test","password":"not her password"})");
    authOutcome = {r.status, secondsSince(start), r.body};
  }
  restCall.join();

  // Keep the database stopped well past the statement time-out before letting it go on.
  while (secondsSince(stoppedAt) < 3.0 * kStatementTimeoutMs / 1000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const pid_t pid : frozen) kill(pid, SIGCONT);

  EXPECT_TRUE(restOutcome.status == 503 || restOutcome.status == 504)
      << restOutcome.status << " " << restOutcome.body;
  EXPECT_LT(restOutcome.seconds, 8.0);
  const json restError = json::parse(restOutcome.body, nullptr, false);
  EXPECT_TRUE(restError.contains("code") && restError.contains("message")) << restOutcome.body;
  EXPECT_TRUE(authOutcome.status == 503 || authOutcome.status == 504)
      << authOutcome.status << " " << authOutcome.body;
  EXPECT_LT(authOutcome.seconds, 8.0);
  EXPECT_EQ(health.status, 200);
  EXPECT_LT(healthSeconds, 1.0);
  EXPECT_EQ(file.status, 200);
  EXPECT_LT(fileSeconds, 1.0);

  int after = 0;
  for (int i = 0; i < 40 && after != 200; ++i) {
    after = b().rest("GET", "/articles?select=id&limit=3&title=neq.recovered").status;
    if (after != 200) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(after, 200) << "REST did not recover once the database answered again";
}

// Last: SIGTERM drains. An answer still being written (a large file to a client that reads slowly)
// is finished, a request that arrives meanwhile is turned away with 503, and then the gateway exits
// with status 0.
TEST_F(Gateway, ZzDrainsInFlightAnswersOnSigterm) {
  const std::string big(8 * 1024 * 1024, 'b');
  std::ofstream(b().dataDir / "media" / "narration" / "t" / "big.m4a", std::ios::binary) << big;
  RawClient slow(b().port);
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(
      slow.send("GET /storage/v1/object/public/narration/t/big.m4a HTTP/1.1\r\n"
                "Host: 127.0.0.1\r\n\r\n"));
  // Let the answer start: the gateway is now writing into a full socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(b().gatewayPid, SIGTERM), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    RawClient late(b().port);
    ASSERT_TRUE(late.connected());
    ASSERT_TRUE(late.send("GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const std::string answer = late.readAll();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 ")) << answer.substr(0, 120);
  }
  EXPECT_EQ(waitpid(b().gatewayPid, nullptr, WNOHANG), 0) << "exited with an answer unfinished";
  const std::string answer = slow.readAll();
  const auto bodyStart = answer.find("\r\n\r\n");
  ASSERT_NE(bodyStart, std::string::npos) << answer.substr(0, 200);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer.substr(0, 200);
  EXPECT_EQ(answer.size() - bodyStart - 4, big.size()) << "the file was cut short";

  const int status = waitFor(b().gatewayPid, std::chrono::seconds(10));
  ASSERT_NE(status, -1) << "still running 10 s after SIGTERM";
  b().gatewayPid = -1;
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(readFile(b().gatewayLog).find("stopped"), std::string::npos);
}

}  // namespace
}  // namespace local_backend
