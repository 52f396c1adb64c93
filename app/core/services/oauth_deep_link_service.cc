#include "app/core/services/oauth_deep_link_service.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "app/core/utils/text.h"
#include "app/data/backend/auth_exception.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/url_encoding.h"
#include "engine/log.h"
#include "engine/outcome.h"
#include "engine/plugin_registry.h"
#include "engine/timing.h"

namespace vantrel {
namespace {

bool hasResultKey(const std::string& query) {
  static constexpr std::array<std::string_view, 4> kKeys{"code", "access_token", "error",
                                                         "error_description"};
  for (const auto& [key, value] : url_encoding::parseQuery(query)) {
    for (auto k : kKeys) {
      if (key == k) return true;
    }
  }
  return false;
}

class BackendSessionSource final : public OAuthSessionSource {
 public:
  bool hasSession() const override {
    return BackendClient::instance().auth().currentSession().has_value();
  }
  engine::Subscription listen(std::function<void(const AuthState&)> listener) override {
    return BackendClient::instance().auth().onAuthStateChange().listen(std::move(listener));
  }
  engine::Task<void> sessionFromLink(std::string link) override {
    co_await BackendClient::instance().auth().getSessionFromUrl(std::move(link));
  }
};

}  // namespace

std::shared_ptr<OAuthSessionSource> backendOAuthSessionSource() {
  return std::make_shared<BackendSessionSource>();
}

std::string ParsedLink::withoutQuery() const {
  // A "?" or "#" that arrived escaped in lower case is not decoded, so the code it introduces
  // would sit in the host or path: the logged form ends before it.
  std::string shown = scheme + "://" + host + path;
  const std::string lower = text::asciiLower(shown);
  size_t cut = std::min(lower.find("%3f"), lower.find("%23"));
  if (cut != std::string::npos) shown.resize(cut);
  return shown;
}

namespace oauth_links {

std::string normalize(std::string_view link) {
  const bool escaped = link.find("%3F") != std::string_view::npos ||
                       link.find("%3D") != std::string_view::npos ||
                       link.find("%26") != std::string_view::npos;
  if (!escaped) return std::string(link);
  if (auto decoded = url_encoding::decodeStrict(link)) return *decoded;
  return std::string(link);
}

ParsedLink parse(std::string_view link) {
  const std::string text(link);
  char* scheme = nullptr;
  char* host = nullptr;
  char* path = nullptr;
  char* query = nullptr;
  char* fragment = nullptr;
  GError* error = nullptr;
  const gboolean ok =
      g_uri_split(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS),
                  &scheme, nullptr, &host, nullptr, &path, &query, &fragment, &error);
  g_clear_error(&error);  // its message may quote parts of the link
  ParsedLink out;
  if (ok) {
    out.scheme = text::asciiLower(scheme ? scheme : "");
    out.host = text::asciiLower(host ? host : "");
    out.path = path ? path : "";
    out.query = query ? query : "";
    out.fragment = fragment ? fragment : "";
  }
  g_free(scheme);
  g_free(host);
  g_free(path);
  g_free(query);
  g_free(fragment);
  if (!ok) throw std::invalid_argument("the link is not a valid URI");
  return out;
}

bool isAuthCallback(const ParsedLink& link) {
  const bool ours = link.scheme == "vantrel" || link.host == "login-callback" ||
                    link.path.find("login-callback") != std::string::npos;
  if (!ours) return false;
  return hasResultKey(link.query) || hasResultKey(link.fragment);
}

}  // namespace oauth_links

std::shared_ptr<OAuthDeepLinkService> OAuthDeepLinkService::instance() {
  static std::shared_ptr<OAuthDeepLinkService> shared =
      std::make_shared<OAuthDeepLinkService>(backendOAuthSessionSource(), [] {
        return engine::PluginRegistry::instance().find<engine::AppLinks>(engine::AppLinks::kName);
      });
  return shared;
}

OAuthDeepLinkService::OAuthDeepLinkService(std::shared_ptr<OAuthSessionSource> auth,
                                           LinksLookup links)
    : auth_(std::move(auth)), links_(std::move(links)) {}

OAuthDeepLinkService::~OAuthDeepLinkService() = default;

std::vector<std::shared_ptr<engine::Completer<void>>> OAuthDeepLinkService::openWaits() {
  std::vector<std::shared_ptr<engine::Completer<void>>> open;
  if (pending_ && !pending_->isCompleted()) open.push_back(pending_);
  for (auto& weak : superseded_) {
    if (auto wait = weak.lock(); wait && !wait->isCompleted()) open.push_back(wait);
  }
  superseded_.clear();
  return open;
}

void OAuthDeepLinkService::finishPending() {
  for (auto& wait : openWaits()) wait->complete();
}

void OAuthDeepLinkService::failPending(std::exception_ptr error) {
  for (auto& wait : openWaits()) wait->completeError(error);
}

void OAuthDeepLinkService::cancelWait() {
  failPending(std::make_exception_ptr(AuthException("Sign-in cancelled.", kAuthCancelledStatus)));
}

engine::Task<void> OAuthDeepLinkService::initialize() {
  if (linkSubscription_.active()) co_return;
  std::shared_ptr<engine::AppLinks> links = links_ ? links_() : nullptr;
  if (!links) throw std::runtime_error("no deep-link facility is registered");

  std::weak_ptr<OAuthDeepLinkService> weak = weak_from_this();
  // The auth state stream carries no errors of its own; a failed exchange reaches the wait from
  // the link handler instead.
  authSubscription_ = auth_->listen([weak](const AuthState& change) {
    auto self = weak.lock();
    if (!self) return;
    if (change.event == AuthChangeEvent::signedIn && change.session) self->finishPending();
  });
  linkSubscription_ = links->links().listen([weak](const std::string& link) {
    auto self = weak.lock();
    if (!self) return;
    // Each link on its own: a slow exchange never holds up the next redirect. A link that cannot
    // be read at all goes to the process-wide error hook.
    engine::spawn(handleLink(self, link));
  });

  std::exception_ptr error;
  try {
    if (auto initial = links->initialLink()) co_await handleLink(shared_from_this(), *initial);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    engine::log("[OAuth] Failed to read the initial link: " + engine::describeException(error));
  }
}

engine::Task<void> OAuthDeepLinkService::handleLink(std::shared_ptr<OAuthDeepLinkService> self,
                                                    std::string link) {
  const std::string normalized = oauth_links::normalize(link);
  const ParsedLink parsed = oauth_links::parse(normalized);
  engine::log("[OAuth] incoming link: " + parsed.withoutQuery());
  if (!oauth_links::isAuthCallback(parsed)) co_return;

  co_await engine::delay(kLinkPause);
  if (self->auth_->hasSession()) {
    self->finishPending();
    co_return;
  }
  std::exception_ptr error =
      (co_await engine::attempt(self->auth_->sessionFromLink(normalized))).error();
  if (!error) {
    self->finishPending();
    co_return;
  }
  engine::logWithStack(
      "[OAuth] Failed to get a session from the link: " + engine::describeException(error),
      engine::StackPlacement::below);
  self->failPending(error);
}

engine::Task<void> OAuthDeepLinkService::waitForSession() {
  if (auth_->hasSession()) co_return;
  auto mine = std::make_shared<engine::Completer<void>>();
  // A sign-in started again (the first browser tab abandoned) replaces the stored wait. The
  // earlier one still ends with the outcome the next redirect brings, so that its sign-in does not
  // report a time-out minutes after the listener has signed in.
  if (pending_ && !pending_->isCompleted()) superseded_.push_back(pending_);
  std::erase_if(superseded_, [](const auto& weak) { return weak.expired(); });
  pending_ = mine;
  engine::Timer limit = engine::Loop::current().schedule(
      kWaitLimit, [weak = std::weak_ptr<engine::Completer<void>>(mine)] {
        if (auto wait = weak.lock()) {
          wait->completeError(std::make_exception_ptr(AuthException(kTimeoutMessage, "timeout")));
        }
      });
  // Keeps the service alive while this wait is outstanding.
  auto self = shared_from_this();
  std::exception_ptr error = (co_await engine::attempt(mine->future())).error();
  limit.cancel();
  // Only our own wait is cleared: a newer sign-in that replaced it keeps its wait, or a redirect
  // arriving for it would find nothing to finish.
  if (self->pending_ == mine) self->pending_.reset();
  if (error) std::rethrow_exception(error);
}

}  // namespace vantrel
