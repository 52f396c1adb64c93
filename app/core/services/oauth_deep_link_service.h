#pragma once
// OAuthDeepLinkService: brings the browser's OAuth redirect ("vantrel://login-callback?code=…")
// back into the program. It listens for links opened with the program's URL scheme, recognises the
// ones that carry an OAuth result, lets the auth service turn them into a session, and wakes the
// provider sign-in that waits for it — or fails that sign-in after two minutes.
//
// Links are logged by scheme, host and path only: their query and fragment carry one-time codes
// and tokens.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/backend/auth_session.h"
#include "app/data/repositories/app_repository.h"
#include "engine/completer.h"
#include "engine/facilities/app_links.h"
#include "engine/loop.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

// The auth service as the redirect listener uses it.
class OAuthSessionSource {
 public:
  virtual ~OAuthSessionSource() = default;
  virtual bool hasSession() const = 0;
  // The auth state-change stream (the latest event first, then each new one).
  [[nodiscard]] virtual engine::Subscription listen(
      std::function<void(const AuthState&)> listener) = 0;
  // Builds a session from a redirect link (code exchange or tokens); throws the service's error.
  virtual engine::Task<void> sessionFromLink(std::string link) = 0;
};

// The process-wide backend client's auth service, looked up at every call.
std::shared_ptr<OAuthSessionSource> backendOAuthSessionSource();

// A redirect link split into its parts (still percent-encoded, scheme and host lower-cased).
struct ParsedLink {
  std::string scheme;
  std::string host;
  std::string path;
  std::string query;
  std::string fragment;

  // scheme://host/path, ending before an escaped "?" or "#" — what may be logged of a link.
  std::string withoutQuery() const;
};

namespace oauth_links {
// A link whose "?", "=" or "&" arrived escaped ("%3F", "%3D", "%26", upper case only) is
// percent-decoded once; when that decoding fails the text stays as it was.
std::string normalize(std::string_view link);
// Throws std::invalid_argument (without repeating the link) when the text is not a URI.
ParsedLink parse(std::string_view link);
// Our redirect (scheme "vantrel", host "login-callback", or a path with "login-callback") whose
// query or fragment has "code", "access_token", "error" or "error_description".
bool isAuthCallback(const ParsedLink& link);
}  // namespace oauth_links

class OAuthDeepLinkService final : public OAuthWaiter,
                                   public std::enable_shared_from_this<OAuthDeepLinkService> {
 public:
  static constexpr engine::Millis kWaitLimit{120'000};
  // Lets a session the auth service is already building (from the same redirect) land first.
  static constexpr engine::Millis kLinkPause{80};
  static constexpr const char* kTimeoutMessage = "Sign-in timed out. Please try again.";

  using LinksLookup = std::function<std::shared_ptr<engine::AppLinks>()>;

  // The shared instance, made on first use over the backend client and the registered
  // deep-link facility.
  static std::shared_ptr<OAuthDeepLinkService> instance();

  OAuthDeepLinkService(std::shared_ptr<OAuthSessionSource> auth, LinksLookup links);
  ~OAuthDeepLinkService() override;

  // Starts listening: session events, later links, then the link the program was started with
  // (handled before this completes). Doing it twice does nothing. Throws when there is no
  // deep-link facility.
  engine::Task<void> initialize();
  // Completes once a session exists; fails with the redirect's error or, after two minutes, with
  // AuthException(kTimeoutMessage, "timeout"). A new wait replaces the stored one; a replaced
  // wait keeps its own time limit and also ends with the next redirect's outcome.
  engine::Task<void> waitForSession() override;

  // The listener stopped waiting for the browser: every open wait fails with
  // AuthException("Sign-in cancelled.", kAuthCancelledStatus). A redirect that still arrives later
  // is turned into a session as usual.
  void cancelWait();

  bool isListening() const { return linkSubscription_.active(); }
  bool hasPendingWait() const { return pending_ != nullptr; }

 private:
  static engine::Task<void> handleLink(std::shared_ptr<OAuthDeepLinkService> self,
                                       std::string link);
  // The stored wait and the unfinished ones it replaced; forgets the replaced ones.
  std::vector<std::shared_ptr<engine::Completer<void>>> openWaits();
  void finishPending();
  void failPending(std::exception_ptr error);

  std::shared_ptr<OAuthSessionSource> auth_;
  LinksLookup links_;
  engine::Subscription authSubscription_;
  engine::Subscription linkSubscription_;
  std::shared_ptr<engine::Completer<void>> pending_;
  // Earlier waits replaced by pending_ that have not ended yet.
  std::vector<std::weak_ptr<engine::Completer<void>>> superseded_;
};

}  // namespace vantrel
