#pragma once
// Throw-away local backends for integration tests and benchmarks (library vantrel_test_backend).
// Each is `local_backend/run --data-dir <0711 tmp dir> --port 0 [--no-media]` with the gateway of
// this build, started at most once per binary and stopped when the binary ends: one with
// --autoconfirm ("confirming") and one that mails confirmation links ("mailing"). Ask only for the
// ones a binary uses; each takes about twenty seconds to come up. HTTP goes through libsoup's
// synchronous client with redirects left unfollowed, so callers see every Location header.

#include <libpq-fe.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace local_backend::testing {

struct HttpResult {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names lower-cased
  nlohmann::json json() const;
  std::string header(const std::string& name) const;
};

inline constexpr char kDemoEmail[] = "demo@vantrel.app";

struct Gateway {
  std::string baseUrl;  // http://127.0.0.1:<port>
  std::string anonKey;
  std::string serviceKey;  // bypasses row-level security; for fixtures only
  std::string jwtSecret;
  std::string dataDir;
  std::string demoPassword;         // of kDemoEmail, the seeded account with a finished profile
  int pid = -1;                     // of local_backend/run
  int stdoutFd = -1;                // its settings lines arrive here
  mutable PGconn* admin = nullptr;  // opened on first use
};

// How the backends of this binary are started; takes effect only before the first instance().
struct BackendSettings {
  // The gateway keeps answers to read-only REST requests this long (its default is 1000 ms);
  // 0 turns the cache off, negative keeps the gateway's default.
  int cacheMs = -1;
  bool media = false;      // false passes --no-media
  std::string contentDir;  // --content-dir when not empty
};

class LocalBackend {
 public:
  enum Which : unsigned { kConfirming = 1, kMailing = 2, kBoth = 3 };

  static void configure(const BackendSettings& settings);
  // Starts (in parallel) those of the asked-for backends that are not running yet and returns the
  // binary's instance; nullptr (with the reason in error()) when one could not start. A gateway
  // that was not asked for is left empty.
  static LocalBackend* instance(unsigned which = kBoth);
  static const std::string& error();
  static void shutdown();

  const Gateway& confirming() const { return confirming_; }  // --autoconfirm
  const Gateway& mailing() const { return mailing_; }        // confirmation by mail

 private:
  bool launch(Gateway& gw, bool autoconfirm, const BackendSettings& settings, std::string& error);
  bool awaitReady(Gateway& gw, std::string& error);
  void stop(Gateway& gw);

  Gateway confirming_;
  Gateway mailing_;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

HttpResult request(const std::string& method, const std::string& url, const Headers& headers = {},
                   const std::optional<std::string>& body = std::nullopt,
                   const std::string& contentType = "application/json");

// Runs a parameterised query on a backend's database as its admin role (for checks the API cannot
// make and for fixtures); rows of text values. A failing statement fails the current test.
std::vector<std::vector<std::optional<std::string>>> adminQuery(
    const Gateway& gw, const std::string& sql, const std::vector<std::string>& params = {});

// Runs one or more statements without parameters as the admin role (schema changes in fixtures);
// the server's error message, empty on success. Does not fail the test by itself.
std::string adminExec(const Gateway& gw, const std::string& sql);

// The mails the backend "sent" to an address (all when empty), newest first, as the gateway lists
// them (id, recipient, subject, kind, body_text, body_html, link, ...).
nlohmann::json outbox(const Gateway& gw, const std::string& email = "");

}  // namespace local_backend::testing
