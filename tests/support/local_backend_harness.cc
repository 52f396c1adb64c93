/*
 * Starts, waits for and tears down the local backend processes for a test binary, and gives tests
 * HTTP and database access to them. instance() lazily creates the single LocalBackend; launch()
 * forks `run` for each requested gateway with its stdout on a pipe, and awaitReady() reads that
 * pipe until the settings lines arrive, then loads the secrets from the data directory. Both
 * launches happen before either wait, so the two backends come up side by side. The instance, a
 * sticky failure flag with its message, and the configured settings are file-global. A gtest
 * environment calls shutdown() after the last test; adminQuery/adminExec share one lazily opened
 * libpq connection per gateway, and request() uses one process-wide libsoup session.
 */
#include "local_backend_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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

// A missing file just fails the stream and yields an empty string, which awaitReady() treats as
// absent. Trailing newlines and spaces are stripped, e.g. "abc \n" becomes "abc".
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// pid <= 0 means never started or already reaped, so a second call does nothing.
void stopProcess(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Polls every 100 ms, 300 times, before escalating to SIGKILL and a blocking wait.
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
// Sticky: after one failed start, every later instance() returns nullptr at once with the same
// gError instead of retrying.
bool gFailed = false;
std::string gError;
BackendSettings gSettings;

class Teardown : public ::testing::Environment {
 public:
  void TearDown() override { LocalBackend::shutdown(); }
};
// Registered during static initialisation; gtest takes ownership and runs TearDown after all
// tests.
[[maybe_unused]] const auto* const kTeardown = ::testing::AddGlobalTestEnvironment(new Teardown);

}  // namespace

nlohmann::json HttpResult::json() const {
  // With exceptions off, an unparsable body yields a discarded value rather than throwing, so
  // callers must check its type.
  return nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
}

std::string HttpResult::header(const std::string& name) const {
  const auto it = headers.find(name);
  // Lookup is exact and names are stored lower-cased, so callers must pass lower-case names.
  return it == headers.end() ? std::string() : it->second;
}

void LocalBackend::configure(const BackendSettings& settings) {
  gSettings = settings;
}

LocalBackend* LocalBackend::instance(unsigned which) {
  if (gFailed) return nullptr;
  if (gInstance == nullptr) gInstance = new LocalBackend();
  LocalBackend* backend = gInstance;
  // A gateway whose process is already running is skipped, e.g. instance(kMailing) then
  // instance(kBoth) launches only the confirming one.
  const bool wantConfirming = (which & kConfirming) != 0 && backend->confirming_.pid <= 0;
  const bool wantMailing = (which & kMailing) != 0 && backend->mailing_.pid <= 0;
  // Those asked for start at once; each brings up its own cluster, migrations and seed.
  bool ok = (!wantConfirming || backend->launch(backend->confirming_, true, gSettings, gError)) &&
            (!wantMailing || backend->launch(backend->mailing_, false, gSettings, gError));
  // Short-circuiting skips the waits once anything failed; shutdown() then stops whatever was
  // launched.
  ok = ok && (!wantConfirming || backend->awaitReady(backend->confirming_, gError));
  ok = ok && (!wantMailing || backend->awaitReady(backend->mailing_, gError));
  if (!ok) {
    gFailed = true;
    shutdown();
    return nullptr;
  }
  return backend;
}

const std::string& LocalBackend::error() {
  return gError;
}

void LocalBackend::shutdown() {
  if (gInstance != nullptr) {
    gInstance->stop(gInstance->confirming_);
    gInstance->stop(gInstance->mailing_);
    delete gInstance;
    gInstance = nullptr;
  }
}

bool LocalBackend::launch(Gateway& gw, bool autoconfirm, const BackendSettings& settings,
                          std::string& error) {
  // mkdtemp replaces the XXXXXX in place, so tmpl then names the created directory.
  char tmpl[] = "/tmp/vantrel-test-backend-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    error = "mkdtemp failed";
    return false;
  }
  // Let the database's system user pass through, so the cluster stays inside this directory.
  chmod(tmpl, 0711);
  // The data directory is a child of the temporary one; stop() removes the parent, taking the
  // wrapper script with it.
  gw.dataDir = std::string(tmpl) + "/data";

  int out[2];
  if (pipe(out) != 0) {
    error = "pipe failed";
    return false;
  }
  const std::string script = std::string(VANTREL_SOURCE_DIR) + "/local_backend/run";
  std::string gatewayBin = VANTREL_GATEWAY_BIN;
  if (settings.cacheMs >= 0) {
    // `run` starts the gateway itself; a small wrapper adds the cache setting to its arguments.
    const std::string wrapper = std::string(tmpl) + "/gateway-wrapper";
    // With cacheMs 0 the script runs the real binary with the original arguments followed by
    // "--cache-ms 0".
    std::ofstream(wrapper) << "#!/bin/sh\nexec '" << VANTREL_GATEWAY_BIN << "' \"$@\" --cache-ms "
                           << settings.cacheMs << "\n";
    chmod(wrapper.c_str(), 0755);
    gatewayBin = wrapper;
  }
  // Port 0 leaves the choice to `run`; the real URL is read from its output.
  std::vector<std::string> args = {"bash", script, "--data-dir", gw.dataDir, "--port", "0"};
  if (!settings.media) args.emplace_back("--no-media");
  if (autoconfirm) args.emplace_back("--autoconfirm");
  if (!settings.contentDir.empty()) {
    args.emplace_back("--content-dir");
    args.push_back(settings.contentDir);
  }
  std::vector<char*> argv;
  // argv points into the strings in args, which stay alive through execv in the child.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gw.pid = fork();
  if (gw.pid == 0) {
    // Only stdout goes to the pipe; stderr is inherited, so `run`'s messages appear in the test
    // output.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // If the test binary is killed, `run` still gets its SIGTERM and stops its database.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setenv("VANTREL_GATEWAY_BIN", gatewayBin.c_str(), 1);
    execv("/bin/bash", argv.data());
    // Reached only when execv fails; _exit keeps the child from running the test process's exit
    // handlers.
    _exit(127);
  }
  // The parent must drop its write end, or read() would never see end-of-file when `run` exits
  // early.
  close(out[1]);
  gw.stdoutFd = out[0];
  return true;
}

bool LocalBackend::awaitReady(Gateway& gw, std::string& error) {
  // `run` prints its two settings lines once the gateway answers.
  std::string buffer;
  // The key line counts only once its newline has arrived, so a partially read key is never taken.
  const auto complete = [&] {
    const auto key = buffer.find("VANTREL_BACKEND_KEY=");
    return key != std::string::npos && buffer.find('\n', key) != std::string::npos;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (!complete()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = "local_backend/run did not become ready within 240 s";
      return false;
    }
    pollfd pfd{gw.stdoutFd, POLLIN, 0};
    // A timeout or interrupted poll loops back to re-check the deadline.
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(gw.stdoutFd, chunk, sizeof chunk);
    if (n <= 0) {
      error = "local_backend/run ended before it was ready (see its messages above)";
      return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  std::istringstream lines(buffer);
  for (std::string line; std::getline(lines, line);) {
    // Both prefixes are 20 characters long, so substr(20) keeps just the value.
    if (line.rfind("VANTREL_BACKEND_URL=", 0) == 0) gw.baseUrl = line.substr(20);
    if (line.rfind("VANTREL_BACKEND_KEY=", 0) == 0) gw.anonKey = line.substr(20);
  }
  const fs::path secrets = fs::path(gw.dataDir) / "secrets";
  gw.jwtSecret = readFile(secrets / "jwt_secret");
  gw.serviceKey = readFile(secrets / "service_key");
  gw.demoPassword = readFile(secrets / "demo_password");
  // serviceKey and demoPassword may be empty without failing the start.
  if (gw.baseUrl.empty() || gw.anonKey.empty() || gw.jwtSecret.empty()) {
    error = "local_backend/run gave no URL, key or secret";
    return false;
  }
  return true;
}

void LocalBackend::stop(Gateway& gw) {
  // The admin connection is closed before its server is stopped.
  if (gw.admin != nullptr) {
    PQfinish(gw.admin);
    gw.admin = nullptr;
  }
  if (gw.stdoutFd >= 0) {
    close(gw.stdoutFd);
    gw.stdoutFd = -1;
  }
  stopProcess(gw.pid);
  if (!gw.dataDir.empty()) {
    std::error_code ec;
    // Where the cluster had to live elsewhere, pg/ and run/ are links into its own directory.
    for (const char* link : {"pg", "run"}) {
      const fs::path p = fs::path(gw.dataDir) / link;
      if (fs::is_symlink(p, ec)) {
        const fs::path target = fs::read_symlink(p, ec).parent_path();
        // Only targets under this prefix are deleted, so a link pointing elsewhere never removes
        // unrelated files.
        if (target.string().rfind("/var/lib/vantrel-local-backend/", 0) == 0) {
          fs::remove_all(target, ec);
        }
      }
    }
    fs::remove_all(fs::path(gw.dataDir).parent_path(), ec);
    gw.dataDir.clear();
  }
}

std::vector<std::vector<std::optional<std::string>>> adminQuery(
    const Gateway& gw, const std::string& sql, const std::vector<std::string>& params) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  if (gw.admin == nullptr) {
    // The connection goes through the Unix socket in the data directory's run/; Gateway::admin is
    // mutable, so a const gateway can cache it.
    const std::string conninfo =
        "host='" + gw.dataDir + "/run' port=5432 dbname=vantrel user=vantrel_admin";
    gw.admin = PQconnectdb(conninfo.c_str());
  }
  PGconn* conn = gw.admin;
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  // Parameters go as text with no declared types, so the server infers them for $1, $2 and so on.
  PGresult* res = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
  const auto status = PQresultStatus(res);
  // EXPECT rather than ASSERT: the test continues and receives whatever rows the result has.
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

std::string adminExec(const Gateway& gw, const std::string& sql) {
  // Reuses adminQuery's connection setup by running a trivial query first.
  if (gw.admin == nullptr) adminQuery(gw, "select 1");
  // PQexec accepts several statements in one string; the status checked is that of the last
  // result.
  PGresult* res = PQexec(gw.admin, sql.c_str());
  const auto status = PQresultStatus(res);
  std::string error;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    error = PQerrorMessage(gw.admin);
    if (error.empty()) error = "statement failed";
  }
  PQclear(res);
  return error;
}

nlohmann::json outbox(const Gateway& gw, const std::string& email) {
  // An empty email gives "email=", which lists every mail.
  char* escaped = g_uri_escape_string(email.c_str(), nullptr, FALSE);
  const auto res = request("GET", gw.baseUrl + "/auth/v1/outbox?email=" + escaped);
  g_free(escaped);
  EXPECT_EQ(res.status, 200) << res.body;
  nlohmann::json list = res.json();
  // Any non-array answer, including an unparsable one, becomes an empty array.
  return list.is_array() ? list : nlohmann::json::array();
}

HttpResult request(const std::string& method, const std::string& url, const Headers& headers,
                   const std::optional<std::string>& body, const std::string& contentType) {
  // Created once on first use with a 30 s timeout and shared by all later calls.
  static SoupSession* session = [] {
    SoupSession* s = soup_session_new();
    soup_session_set_timeout(s, 30);
    return s;
  }();
  HttpResult result;
  SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
  // An unparsable URL returns status 0 with an empty body.
  if (msg == nullptr) return result;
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
  // A transport error leaves status 0, but any body and response headers are still collected.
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
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A repeated header name keeps only its last value.
    result.headers[key] = value;
  }
  g_object_unref(msg);
  return result;
}

}  // namespace local_backend::testing
