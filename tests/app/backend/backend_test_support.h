#pragma once
// Shared pieces of the backend client tests: canned service answers, and a harness that wires a
// client to the fake HTTP client (tasks run to completion on its FakeLoop with runOn).

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/data/backend/auth_client.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "app/data/backend/url_encoding.h"
#include "engine/task.h"
#include "engine/testing/fake_http_client.h"
#include "engine/testing/fake_loop.h"
#include "engine/timing.h"
#include "tests/support/task_outcome.h"

namespace backend_test {

using engine::testing::FakeHttpClient;
using engine::testing::FakeLoop;
using nlohmann::json;

using vantrel_test::discardValue;
using vantrel_test::runOn;
using vantrel_test::TaskOutcome;

inline int64_t unixSeconds(engine::WallTime t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

inline json userJson(const std::string& id = "user-1",
                     const std::string& email = "ann@example.com") {
  return {{"id", id},
          {"aud", "authenticated"},
          {"role", "authenticated"},
          {"email", email},
          {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
          {"user_metadata", json::object()},
          {"identities",
           {{{"identity_id", "ident-email"},
             {"id", id},
             {"user_id", id},
             {"provider", "email"},
             {"identity_data", {{"email", email}}}}}}};
}

inline json sessionJson(const std::string& access, const std::string& refresh, int64_t expiresAt,
                        json user = userJson()) {
  return {{"access_token", access},  {"token_type", "bearer"},   {"expires_in", 3600},
          {"expires_at", expiresAt}, {"refresh_token", refresh}, {"user", std::move(user)}};
}

inline const std::string kApiKey = "anon-key-for-tests";

// The query string of a URL as decoded pairs.
inline vantrel::url_encoding::QueryPairs queryOf(const std::string& url) {
  return vantrel::url_encoding::parseQuery(engine::splitUrl(url).query);
}

// An AuthClient on the fake HTTP client with storage in memory, plus the events it announced.
struct AuthHarness {
  FakeLoop loop;
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<vantrel::SessionStorage> storage;
  std::unique_ptr<vantrel::AuthClient> auth;
  std::vector<vantrel::AuthState> events;
  engine::Subscription subscription;

  explicit AuthHarness(std::shared_ptr<vantrel::SessionStorage> store = nullptr)
      : storage(store ? store : std::make_shared<vantrel::MemorySessionStorage>()) {
    auth = make();
  }
  ~AuthHarness() {
    subscription.cancel();
    auth.reset();
    engine::cancelDetachedTasks();
  }

  std::unique_ptr<vantrel::AuthClient> make() {
    vantrel::AuthClientOptions options;
    options.authUrl = "http://backend.test/auth/v1";
    options.apiKey = kApiKey;
    options.http = http;
    options.storage = storage;
    auto client = std::make_unique<vantrel::AuthClient>(std::move(options));
    subscription = client->onAuthStateChange().listen(
        [this](const vantrel::AuthState& s) { events.push_back(s); });
    return client;
  }

  // A new client over the same storage, as after a restart of the app.
  void restart() {
    subscription.cancel();
    auth.reset();
    events.clear();
    auth = make();
  }

  vantrel::MemorySessionStorage& memory() {
    return static_cast<vantrel::MemorySessionStorage&>(*storage);
  }

  int64_t now() const { return unixSeconds(loop.now()); }

  // Signs in through the password endpoint with a session that expires in `lifetime` seconds.
  void signIn(const std::string& access = "AT-1", const std::string& refresh = "RT-1",
              int64_t lifetime = 3600) {
    const int64_t expiresAt = now() + lifetime;
    http->on("POST", "/auth/v1/token", [=](const engine::HttpRequest&) {
      return FakeHttpClient::json(200, sessionJson(access, refresh, expiresAt));
    });
    auto out = runOn(loop, auth->signInWithPassword("ann@example.com", "pw"));
    if (!out.value) throw std::runtime_error("sign-in failed in the harness: " + out.message());
  }

  std::vector<vantrel::AuthChangeEvent> kinds() const {
    std::vector<vantrel::AuthChangeEvent> out;
    for (const auto& e : events) out.push_back(e.event);
    return out;
  }
};

}  // namespace backend_test
