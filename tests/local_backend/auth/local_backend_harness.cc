/*
 * Starts one throwaway backend for the whole test binary: a database launched by the run script in
 * a temporary directory, and two gateway processes, one with autoconfirm on and one with it off.
 * instance() makes a single start attempt and caches either the object or the error text. A global
 * gtest environment tears the backend down after all tests. Tests reach the gateways through
 * request(), a blocking libsoup client that never follows redirects, and reach the database
 * through adminQuery(), which reuses one lazily opened admin connection. start() relies on the
 * script printing KEY=value settings lines on stdout and on key files it leaves under secrets/.
 */
#include "local_backend_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace local_backend::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Binds to port 0 so the kernel picks an unused loopback port, then reads the number back; returns
// -1 if bind or getsockname fails.
int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// Sends SIGTERM and polls every 100 ms, up to 300 times; only then does it send SIGKILL and wait
// blocking. pid ends at -1, so calling it again is a no-op.
void stopProcess(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {  // up to 30 s for the database to shut down cleanly
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

LocalBackend* gInstance = nullptr;
// Makes the start one-shot: after a failure, instance() keeps returning null and error() keeps the
// reason, instead of retrying in every test.
bool gTried = false;
std::string gError;

class Teardown : public ::testing::Environment {
 public:
  void TearDown() override { LocalBackend::shutdown(); }
};
// Registering at static initialisation makes gtest call shutdown() once after all tests, so child
// processes and the temporary directory go away even when tests fail.
[[maybe_unused]] const auto* const kTeardown = ::testing::AddGlobalTestEnvironment(new Teardown);

}  // namespace

nlohmann::json HttpResult::json() const {
  // With exceptions off, a body that is not JSON yields a discarded value instead of throwing.
  return nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
}

std::string HttpResult::header(const std::string& name) const {
  // The lookup is exact; request() stores names lower-cased, so callers must pass lower-case
  // names, and a missing header gives an empty string.
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

LocalBackend* LocalBackend::instance() {
  if (!gTried) {
    gTried = true;
    auto* backend = new LocalBackend();
    if (backend->start(gError)) {
      gInstance = backend;
    } else {
      // stop() cleans up whatever start() had already launched or created before it failed.
      backend->stop();
      delete backend;
    }
  }
  return gInstance;
}

const std::string& LocalBackend::error() {
  return gError;
}

void LocalBackend::shutdown() {
  if (gInstance != nullptr) {
    gInstance->stop();
    delete gInstance;
    gInstance = nullptr;
  }
}

bool LocalBackend::start(std::string& error) {
  // mkdtemp fills in the X's in place. The data lives one level below, so stop() can remove the
  // whole temporary parent.
  char tmpl[] = "/tmp/vantrel-auth-test-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    error = "mkdtemp failed";
    return false;
  }
  dataDir_ = std::string(tmpl) + "/data";
  // Let the database's system user pass through, so the cluster stays inside this directory.
  chmod(tmpl, 0711);

  int out[2];
  if (pipe(out) != 0) {
    error = "pipe failed";
    return false;
  }
  const std::string script = std::string(VANTREL_SOURCE_DIR) + "/local_backend/run";
  runPid_ = fork();
  // Child: stdout goes to the pipe while stderr stays inherited; if exec fails, it exits with 127.
  if (runPid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/bin/bash", "bash", script.c_str(), "--data-dir", dataDir_.c_str(), "--db-only",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent keeps only the read end, so read() returns 0 once the script's side closes, instead
  // of blocking.
  close(out[1]);

  // Read the two settings lines; the database start includes initdb and the seed.
  std::string buffer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  // Waits until the admin line has its terminating newline; the host line is taken from whatever
  // has arrived by then.
  while (buffer.find("VANTREL_DB_ADMIN=") == std::string::npos ||
         buffer.find('\n', buffer.find("VANTREL_DB_ADMIN=")) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = "the database did not start within 180 s";
      close(out[0]);
      return false;
    }
    pollfd pfd{out[0], POLLIN, 0};
    // A timeout or interrupted poll just loops back to recheck the deadline.
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) {
      error = "local_backend/run --db-only ended before it was ready";
      close(out[0]);
      return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  close(out[0]);
  std::istringstream lines(buffer);
  for (std::string line; std::getline(lines, line);) {
    // rfind(prefix, 0) is a starts-with test, and 16 and 17 are the prefix lengths, so
    // "VANTREL_DB_ADMIN=x" gives "x".
    if (line.rfind("VANTREL_DB_HOST=", 0) == 0) socketDir_ = line.substr(16);
    if (line.rfind("VANTREL_DB_ADMIN=", 0) == 0) adminRole_ = line.substr(17);
  }

  const fs::path secrets = fs::path(dataDir_) / "secrets";
  anonKey_ = readFile(secrets / "anon_key");
  serviceKey_ = readFile(secrets / "service_key");
  jwtSecret_ = readFile(secrets / "jwt_secret");
  // Only the anon key and JWT secret are required here; an empty service key is passed through to
  // the gateway config.
  if (anonKey_.empty() || jwtSecret_.empty()) {
    error = "the data directory has no keys";
    return false;
  }
  // The autoconfirm gateway starts first; if it fails, the second is never started and instance()
  // stops what is running.
  return startGateway(confirming_, true, error) && startGateway(mailing_, false, error);
}

bool LocalBackend::startGateway(Gateway& gw, bool autoconfirm, std::string& error) {
  const int port = freeLoopbackPort();
  // baseUrl serves as siteUrl and also as the prefix of a redirect allow-list pattern.
  gw.baseUrl = "http://127.0.0.1:" + std::to_string(port);
  const fs::path secrets = fs::path(dataDir_) / "secrets";
  const nlohmann::json config = {
      {"port", port},
      {"siteUrl", gw.baseUrl},
      {"jwtSecretFile", (secrets / "jwt_secret").string()},
      {"anonKey", anonKey_},
      {"serviceKey", serviceKey_},
      {"redirectAllowList", {"vantrel://login-callback", gw.baseUrl + "/*"}},
      {"autoconfirm", autoconfirm},
      {"dataDir", dataDir_},
      {"mediaDir", dataDir_ + "/media"},
      {"databaseConnInfo", "host=" + socketDir_ +
                               " port=5432 dbname=vantrel user=vantrel_gateway passfile=" +
                               (secrets / "pgpass").string()}};
  const std::string configPath =
      dataDir_ + "/gateway-" + (autoconfirm ? "confirming" : "mailing") + ".json";
  {
    std::ofstream f(configPath);
    f << config.dump(2);
  }
  // Owner-only access, because the file holds the anon and service keys.
  fs::permissions(configPath, fs::perms::owner_read | fs::perms::owner_write);
  const std::string logPath = configPath + ".log";
  gw.pid = fork();
  if (gw.pid == 0) {
    // Gateway output goes to a log named after its config; if the file cannot be opened, output
    // stays inherited.
    const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (logFd >= 0) {
      dup2(logFd, STDOUT_FILENO);
      dup2(logFd, STDERR_FILENO);
    }
    execl(VANTREL_GATEWAY_BIN, VANTREL_GATEWAY_BIN, "--config", configPath.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Polls health every 50 ms, up to 200 times (about 10 s), and gives up early if the child has
  // already exited.
  for (int i = 0; i < 200; ++i) {
    if (request("GET", gw.baseUrl + "/auth/v1/health").status == 200) return true;
    if (waitpid(gw.pid, nullptr, WNOHANG) == gw.pid) {
      gw.pid = -1;
      error = "the gateway exited at start-up; see " + logPath;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error = "the gateway did not answer within 10 s";
  return false;
}

void LocalBackend::stop() {
  // The admin connection is closed before the database process is stopped.
  if (admin_ != nullptr) {
    PQfinish(admin_);
    admin_ = nullptr;
  }
  // Gateways stop before the database they connect to.
  stopProcess(confirming_.pid);
  stopProcess(mailing_.pid);
  stopProcess(runPid_);
  if (!dataDir_.empty()) {
    std::error_code ec;
    // Where the cluster had to live elsewhere, pg/ and run/ are links into its own directory.
    for (const char* link : {"pg", "run"}) {
      const fs::path p = fs::path(dataDir_) / link;
      if (fs::is_symlink(p, ec)) {
        // The link target's parent is the cluster's own directory; it is removed only when it lies
        // under the fixed prefix.
        const fs::path target = fs::read_symlink(p, ec).parent_path();
        if (target.string().rfind("/var/lib/vantrel-local-backend/", 0) == 0) {
          fs::remove_all(target, ec);
        }
      }
    }
    // Removes the mkdtemp directory, which is the parent of dataDir_.
    fs::remove_all(fs::path(dataDir_).parent_path(), ec);
  }
}

PGconn* LocalBackend::admin() {
  // Connects once over the socket directory as the role the script printed, and the connection is
  // reused afterwards.
  if (admin_ == nullptr) {
    const std::string conninfo =
        "host=" + socketDir_ + " port=5432 dbname=vantrel user=" + adminRole_;
    admin_ = PQconnectdb(conninfo.c_str());
  }
  return admin_;
}

// Returns each row as text values, with nullopt for SQL NULL, or no rows when the backend never
// started. Parameters go in as text with server-inferred types and are referenced as $1, $2, and
// so on.
std::vector<std::vector<std::optional<std::string>>> adminQuery(
    const std::string& sql, const std::vector<std::string>& params) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  auto* backend = LocalBackend::instance();
  if (backend == nullptr) return rows;
  PGconn* conn = backend->admin();
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* res = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
  const auto status = PQresultStatus(res);
  // A non-fatal check: a failing statement marks the test failed but still returns whatever rows
  // exist.
  EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
      << PQerrorMessage(conn) << " in " << sql;
  for (int r = 0; r < PQntuples(res); ++r) {
    std::vector<std::optional<std::string>> row;
    for (int c = 0; c < PQnfields(res); ++c) {
      if (PQgetisnull(res, r, c)) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(PQgetvalue(res, r, c));
      }
    }
    rows.push_back(std::move(row));
  }
  PQclear(res);
  return rows;
}

HttpResult request(const std::string& method, const std::string& url, const Headers& headers,
                   const std::optional<std::string>& body, const std::string& contentType) {
  // Created on first call and shared by every request, with a 30 s timeout.
  static SoupSession* session = [] {
    SoupSession* s = soup_session_new();
    soup_session_set_timeout(s, 30);
    return s;
  }();
  HttpResult result;
  SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
  if (msg == nullptr) return result;
  // Redirects are returned as-is, so tests can inspect the status and Location header.
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* reqHeaders = soup_message_get_request_headers(msg);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(reqHeaders, name.c_str(), value.c_str());
  }
  if (body) {
    GBytes* bytes = g_bytes_new(body->data(), body->size());
    soup_message_set_request_body_from_bytes(msg, contentType.c_str(), bytes);
    g_bytes_unref(bytes);
  }
  GError* err = nullptr;
  GBytes* response = soup_session_send_and_read(session, msg, nullptr, &err);
  // On a transport error, status is not set and only the body and headers gathered so far are
  // kept.
  if (err != nullptr) {
    g_error_free(err);
  } else {
    result.status = static_cast<int>(soup_message_get_status(msg));
  }
  if (response != nullptr) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(response, &size));
    result.body.assign(data == nullptr ? "" : data, size);
    g_bytes_unref(response);
  }
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(msg));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    // Names are lower-cased; a repeated header keeps only its last value.
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    result.headers[key] = value;
  }
  g_object_unref(msg);
  return result;
}

}  // namespace local_backend::testing
