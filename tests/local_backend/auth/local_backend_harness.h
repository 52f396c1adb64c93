#pragma once
// Starts two throw-away local backends for the auth integration tests, each with
// `local_backend/run --data-dir <tmp> --port 0 --no-media` and the gateway of this build: one with
// --autoconfirm and one that mails confirmation links. HTTP goes through libsoup's synchronous
// client with redirects left unfollowed, so the tests see every Location header the service sends.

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

struct Gateway {
  std::string baseUrl;  // http://127.0.0.1:<port>
  std::string anonKey;
  std::string jwtSecret;
  std::string dataDir;
  int pid = -1;                     // of local_backend/run
  int stdoutFd = -1;                // its settings lines arrive here
  mutable PGconn* admin = nullptr;  // opened on first use
};

class LocalBackend {
 public:
  // Started once per test binary; nullptr (with the reason in error()) when it could not start.
  static LocalBackend* instance();
  static const std::string& error();
  static void shutdown();

  const Gateway& confirming() const { return confirming_; }  // --autoconfirm
  const Gateway& mailing() const { return mailing_; }        // confirmation by mail

 private:
  bool launch(Gateway& gw, bool autoconfirm, std::string& error);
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
// make); rows of text values.
std::vector<std::vector<std::optional<std::string>>> adminQuery(
    const Gateway& gw, const std::string& sql, const std::vector<std::string>& params = {});

}  // namespace local_backend::testing
