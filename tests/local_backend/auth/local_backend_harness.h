#pragma once
// Starts a throw-away local backend for the auth integration tests: one database from
// `local_backend/run --db-only` in a temporary data directory, and two gateways on free loopback
// ports over it — one that confirms sign-ups at once and one that mails a confirmation link.
// HTTP goes through libsoup's synchronous client with redirects left unfollowed, so the tests see
// every Location header the service sends.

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
  int pid = -1;
};

class LocalBackend {
 public:
  // Started once per test binary; nullptr (with the reason in error()) when it could not start.
  static LocalBackend* instance();
  static const std::string& error();
  static void shutdown();

  const Gateway& confirming() const { return confirming_; }  // --autoconfirm
  const Gateway& mailing() const { return mailing_; }        // confirmation by mail
  const std::string& anonKey() const { return anonKey_; }
  const std::string& jwtSecret() const { return jwtSecret_; }
  // A superuser-free admin connection to the database, for checks the API cannot make.
  PGconn* admin();

 private:
  bool start(std::string& error);
  bool startGateway(Gateway& gw, bool autoconfirm, std::string& error);
  void stop();

  std::string dataDir_;
  std::string socketDir_;
  std::string adminRole_;
  int runPid_ = -1;
  Gateway confirming_;
  Gateway mailing_;
  std::string anonKey_;
  std::string serviceKey_;
  std::string jwtSecret_;
  PGconn* admin_ = nullptr;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

HttpResult request(const std::string& method, const std::string& url, const Headers& headers = {},
                   const std::optional<std::string>& body = std::nullopt,
                   const std::string& contentType = "application/json");

// Runs a parameterised query as the admin role; rows of text values.
std::vector<std::vector<std::optional<std::string>>> adminQuery(
    const std::string& sql, const std::vector<std::string>& params = {});

}  // namespace local_backend::testing
