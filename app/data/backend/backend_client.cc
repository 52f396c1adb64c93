/*
 * Builds and holds the process-wide backend client, with one HTTP client and one session store
 * shared by the auth client and the REST context. The REST side reaches the auth client only
 * through weak pointers. Queries keep the REST context alive on their own, so they can outlive
 * this client; their token callbacks then find no auth client and fall back to the publishable
 * key. initialize replaces the single instance, which instance() returns or refuses with
 * BackendNotInitialized.
 */
#include "app/data/backend/backend_client.h"

#include "app/core/app_config.h"

namespace vantrel {

namespace {
std::unique_ptr<BackendClient>& processClient() {
  static std::unique_ptr<BackendClient> client;
  return client;
}
// The locked pointer is held across the await, so the auth client stays alive until the token is
// ready even if the backend client is replaced meanwhile.
engine::Task<std::optional<std::string>> tokenForRequest(std::weak_ptr<AuthClient> weak) {
  auto auth = weak.lock();
  if (!auth) co_return std::nullopt;
  co_return co_await auth->accessTokenForRequest();
}

engine::Task<std::optional<std::string>> tokenAfterRejection(std::weak_ptr<AuthClient> weak,
                                                             std::string rejected) {
  auto auth = weak.lock();
  if (!auth) co_return std::nullopt;
  co_return co_await auth->accessTokenAfterRejection(std::move(rejected));
}

}  // namespace

// Trailing slashes are stripped first, so a project URL ending in "/" still yields /auth/v1 and
// /rest/v1 without a doubled slash; the session key built from it is the same either way.
BackendClient::BackendClient(std::string projectUrl, std::string publishableKey,
                             BackendClientOptions options)
    : projectUrl_(std::move(projectUrl)) {
  while (projectUrl_.ends_with('/')) projectUrl_.pop_back();
  auto http = options.http ? options.http : std::make_shared<engine::SoupHttpClient>();
  auto storage = options.storage ? options.storage : makeDefaultSessionStorage();

  AuthClientOptions authOptions;
  authOptions.authUrl = projectUrl_ + "/auth/v1";
  authOptions.apiKey = publishableKey;
  authOptions.http = http;
  authOptions.storage = storage;
  // One stored session per backend: the local stand-in and the hosted project never mix.
  authOptions.storageKey = "session@" + projectUrl_;
  authOptions.autoRefresh = options.autoRefresh;
  auth_ = std::make_shared<AuthClient>(std::move(authOptions));

  rest_ = std::make_shared<RestContext>();
  rest_->restUrl = projectUrl_ + "/rest/v1";
  rest_->apiKey = std::move(publishableKey);
  rest_->http = http;
  // Weak, so a query that outlives this client does not keep the auth client alive; once the auth
  // client is gone, every token callback answers none.
  std::weak_ptr<AuthClient> weakAuth = auth_;
  rest_->accessToken = [weakAuth]() -> std::optional<std::string> {
    auto auth = weakAuth.lock();
    if (!auth) return std::nullopt;
    auto session = auth->currentSession();
    if (!session) return std::nullopt;
    return session->accessToken;
  };
  rest_->accessTokenForRequest = [weakAuth] { return tokenForRequest(weakAuth); };
  rest_->accessTokenAfterRejection = [weakAuth](std::string rejected) {
    return tokenAfterRejection(weakAuth, std::move(rejected));
  };

  // With restoreSession off, nothing here calls start(), so no stored session is restored and the
  // auth stream stays without initialSession until the caller calls start().
  if (options.restoreSession) auth_->start();
}

BackendClient::~BackendClient() = default;

BackendClient& BackendClient::initialize(std::string projectUrl, std::string publishableKey,
                                         BackendClientOptions options) {
  auto& client = processClient();
  // The old client is destroyed before the new one is built, so two auth clients never exist at
  // once.
  client.reset();
  client = std::make_unique<BackendClient>(std::move(projectUrl), std::move(publishableKey),
                                           std::move(options));
  return *client;
}

BackendClient& BackendClient::initializeFromConfig(BackendClientOptions options) {
  return initialize(AppConfig::backendUrl(), AppConfig::publishableKey(), std::move(options));
}

BackendClient& BackendClient::instance() {
  auto& client = processClient();
  if (!client) throw BackendNotInitialized();
  return *client;
}

bool BackendClient::isInitialized() {
  return processClient() != nullptr;
}

void BackendClient::reset() {
  processClient().reset();
}

PostgrestQuery BackendClient::from(std::string table) const {
  return PostgrestQuery(rest_, std::move(table));
}

PostgrestQuery BackendClient::rpc(std::string function, nlohmann::json args) const {
  return PostgrestQuery::rpc(rest_, std::move(function), std::move(args));
}

}  // namespace vantrel
