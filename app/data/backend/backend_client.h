#pragma once
// The app's client of the hosted backend: REST queries and remote procedures on /rest/v1 and the
// authentication service on /auth/v1, both with the project's publishable key and, once someone is
// signed in, their access token.
//
// One process-wide instance is made at start-up with initialize(); AppRepository and the auth
// listeners reach it through instance().

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "app/data/backend/auth_client.h"
#include "app/data/backend/postgrest_query.h"
#include "app/data/backend/session_storage.h"
#include "engine/http_client.h"

namespace vantrel {

// instance() before initialize().
class BackendNotInitialized : public std::logic_error {
 public:
  BackendNotInitialized()
      : std::logic_error("The backend client has not been initialised; call initialize first") {}
};

struct BackendClientOptions {
  std::shared_ptr<engine::HttpClient> http;  // default: a SoupHttpClient
  std::shared_ptr<SessionStorage> storage;   // default: keyring, else session.json
  bool autoRefresh = true;
  // Restore the stored session right away (initialSession follows in the background).
  bool restoreSession = true;
};

class BackendClient {
 public:
  BackendClient(std::string projectUrl, std::string publishableKey,
                BackendClientOptions options = {});
  ~BackendClient();
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  // Makes the process-wide client (replacing an earlier one) and returns it.
  static BackendClient& initialize(std::string projectUrl, std::string publishableKey,
                                   BackendClientOptions options = {});
  // initialize() with the configured backend (AppConfig: build settings, environment overrides).
  static BackendClient& initializeFromConfig(BackendClientOptions options = {});
  // Throws BackendNotInitialized before initialize().
  static BackendClient& instance();
  static bool isInitialized();
  // Tests: forget the process-wide client.
  static void reset();

  PostgrestQuery from(std::string table) const;
  PostgrestQuery rpc(std::string function, nlohmann::json args = nlohmann::json::object()) const;
  AuthClient& auth() const { return *auth_; }

  const std::string& projectUrl() const { return projectUrl_; }

 private:
  std::string projectUrl_;
  std::shared_ptr<AuthClient> auth_;
  std::shared_ptr<RestContext> rest_;
};

}  // namespace vantrel
