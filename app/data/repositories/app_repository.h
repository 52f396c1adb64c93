#pragma once
// The controllers' one gateway to the hosted backend: REST queries on the four tables, the
// get_user_feed procedure and the authentication service. Each need becomes one or two backend
// calls, every call is logged in one "[Supabase] …" line, and the calls whose failure would leave a
// screen empty carry a fallback.
//
// The repository keeps no state of its own: who is signed in is read from the backend client's
// session at the moment of each call. Tokens, codes and passwords never reach the log.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/backend/auth_session.h"
#include "app/data/models/account_auth_methods.h"
#include "app/data/models/article.h"
#include "app/data/models/daily_segment.h"
#include "app/data/models/user.h"
#include "engine/preferences.h"
#include "engine/task.h"

namespace vantrel {

class BackendClient;

// Removing the only way left to sign in is refused; the caller explains it to the listener.
class LastLoginMethodException : public std::runtime_error {
 public:
  LastLoginMethodException()
      : std::runtime_error("At least one sign-in method must stay linked to the account") {}
};

// Waits for the session that the browser's OAuth redirect brings back (the redirect listener
// implements it). Completes when a session exists; fails with the redirect's error or on time-out.
class OAuthWaiter {
 public:
  virtual ~OAuthWaiter() = default;
  virtual engine::Task<void> waitForSession() = 0;
};

// The redirect every browser-side flow (OAuth, password reset, e-mail change) comes back to.
inline constexpr const char* kLoginCallbackUrl = "vantrel://login-callback";

// The profile map the controllers consume (ProfileModel::toLegacyMap()).
using LegacyProfileMap = nlohmann::ordered_json;

// What controllers depend on, so their tests can hand them a fake. The repository answers two
// kinds of need: the content side (articles, originals, segments, the saved digest) and the
// account side (who is signed in, the profile row, authentication and linked identities). A
// controller takes the side it uses, and a test double implements only that side.

// Feed, articles, originals, daily segments and the saved digest.
class ContentRepositoryInterface {
 public:
  virtual ~ContentRepositoryInterface() = default;

  // Feed: the procedure get_user_feed, falling back to getArticles when it fails.
  virtual engine::Task<std::vector<Article>> getUserFeed(
      std::optional<std::vector<std::string>> categories, std::string languageCode,
      std::optional<std::string> region) = 0;
  virtual engine::Task<std::vector<Article>> getArticles(
      std::optional<std::vector<std::string>> categories, std::string languageCode,
      std::optional<bool> isHot) = 0;
  virtual engine::Task<std::vector<Article>> fetchOriginalArticles(std::string languageCode) = 0;
  virtual engine::Task<std::vector<DailySegment>> getDailySegments(std::string languageCode) = 0;

  // Saved articles; with nobody signed in these do nothing (isArticleSaved gives false).
  virtual engine::Task<bool> isArticleSaved(std::string articleId) = 0;
  virtual engine::Task<void> saveArticle(std::string articleId) = 0;
  virtual engine::Task<void> removeSavedArticle(std::string articleId) = 0;
  virtual engine::Task<std::vector<Article>> fetchSavedArticles() = 0;
};

// The signed-in user, the profile row, authentication and linked identities.
class AccountRepositoryInterface {
 public:
  virtual ~AccountRepositoryInterface() = default;

  virtual std::optional<User> currentUser() const = 0;

  // Profiles. getProfile never fails (none on failure). ensureProfile gives the row, creating a
  // missing one; a failed read fails it (nothing is written then).
  virtual engine::Task<std::optional<LegacyProfileMap>> getProfile(
      std::optional<std::string> userId) = 0;
  virtual engine::Task<LegacyProfileMap> ensureProfile(std::optional<User> user) = 0;
  virtual engine::Task<void> upsertProfile(nlohmann::ordered_json fields) = 0;
  virtual engine::Task<void> persistAppLanguage(std::string languageCode) = 0;

  // Authentication.
  virtual engine::Task<AuthResponse> signInWithEmail(std::string email, std::string password) = 0;
  virtual engine::Task<AuthResponse> signUpWithEmail(std::string email,
                                                     std::optional<std::string> name,
                                                     std::string password) = 0;
  virtual engine::Task<void> resetPassword(std::string email) = 0;
  virtual engine::Task<void> signInWithGoogle() = 0;
  virtual engine::Task<void> signInWithApple() = 0;
  virtual engine::Task<void> signOut() = 0;
  virtual engine::Task<AccountAuthMethods> fetchAccountAuthMethods() = 0;
  virtual engine::Task<void> updateEmail(std::optional<std::string> currentPassword,
                                         std::string newEmail) = 0;
  virtual engine::Task<void> updatePassword(std::optional<std::string> currentPassword,
                                            std::string newPassword) = 0;
  // Throws LastLoginMethodException when fewer than two identities are linked.
  virtual engine::Task<void> unlinkOAuthProvider(std::string provider) = 0;
};

// Both sides, for a controller that needs both (the feed reads the profile's filters).
class AppRepositoryInterface : public ContentRepositoryInterface,
                               public AccountRepositoryInterface {};

// Everything the repository reaches outside itself; the defaults are the process-wide pieces.
struct AppRepositoryDependencies {
  // Default: BackendClient::instance() (throws BackendNotInitialized before start-up made it).
  std::function<BackendClient&()> backend;
  // Default: engine::PreferenceStore::instance().
  std::function<engine::Task<std::shared_ptr<engine::PreferenceStore>>()> preferences;
  // Opens an address in the external browser; true when it could. Default: the URL opener facility
  // (false when none is registered).
  std::function<engine::Task<bool>(std::string)> openBrowser;
  // The OAuth redirect listener. Without one, a provider sign-in fails before opening the browser.
  std::shared_ptr<OAuthWaiter> oauthWaiter;
};

class AppRepository final : public AppRepositoryInterface {
 public:
  // The length of the digest: saves older than this are not listed.
  static constexpr int64_t kSavedWindowSeconds = 14 * 24 * 60 * 60;
  static constexpr int kFeedLimit = 100;
  static constexpr int kOriginalsLimit = 40;

  explicit AppRepository(AppRepositoryDependencies dependencies = {});

  // The process-wide repository, made on first use.
  static AppRepository& instance();

  // The OAuth redirect listener registers itself here once it exists.
  void setOAuthWaiter(std::shared_ptr<OAuthWaiter> waiter);

  std::optional<User> currentUser() const override;

  engine::Task<std::vector<Article>> getUserFeed(std::optional<std::vector<std::string>> categories,
                                                 std::string languageCode,
                                                 std::optional<std::string> region) override;
  engine::Task<std::vector<Article>> getArticles(std::optional<std::vector<std::string>> categories,
                                                 std::string languageCode,
                                                 std::optional<bool> isHot) override;
  engine::Task<std::vector<Article>> fetchOriginalArticles(std::string languageCode) override;
  engine::Task<std::vector<DailySegment>> getDailySegments(std::string languageCode) override;

  engine::Task<bool> isArticleSaved(std::string articleId) override;
  engine::Task<void> saveArticle(std::string articleId) override;
  engine::Task<void> removeSavedArticle(std::string articleId) override;
  engine::Task<std::vector<Article>> fetchSavedArticles() override;

  engine::Task<std::optional<LegacyProfileMap>> getProfile(
      std::optional<std::string> userId) override;
  engine::Task<LegacyProfileMap> ensureProfile(std::optional<User> user) override;
  engine::Task<void> upsertProfile(nlohmann::ordered_json fields) override;
  engine::Task<void> persistAppLanguage(std::string languageCode) override;

  engine::Task<AuthResponse> signInWithEmail(std::string email, std::string password) override;
  engine::Task<AuthResponse> signUpWithEmail(std::string email, std::optional<std::string> name,
                                             std::string password) override;
  engine::Task<void> resetPassword(std::string email) override;
  engine::Task<void> signInWithGoogle() override;
  engine::Task<void> signInWithApple() override;
  engine::Task<void> signOut() override;
  engine::Task<AccountAuthMethods> fetchAccountAuthMethods() override;
  engine::Task<void> updateEmail(std::optional<std::string> currentPassword,
                                 std::string newEmail) override;
  engine::Task<void> updatePassword(std::optional<std::string> currentPassword,
                                    std::string newPassword) override;
  engine::Task<void> unlinkOAuthProvider(std::string provider) override;

 private:
  BackendClient& backend() const;
  std::optional<std::string> currentUserId() const;
  // The same, logging a failure to read the session as the failure of that call.
  std::optional<User> userFor(const char* method, const std::string& path) const;
  std::optional<std::string> userIdFor(const char* method, const std::string& path) const;

  // The guarded work of each operation (run inside guarded()).
  engine::Task<std::vector<Article>> feedOrFallback(std::optional<std::vector<std::string>> cats,
                                                    std::string languageCode, std::string lang,
                                                    std::string region);
  engine::Task<std::vector<Article>> queryArticles(std::vector<std::string> cats,
                                                   std::string languageCode,
                                                   std::optional<bool> isHot);
  engine::Task<std::vector<Article>> queryOriginals(std::string languageCode);
  engine::Task<std::vector<DailySegment>> segmentsOf(std::string date, std::string lang);
  engine::Task<std::vector<DailySegment>> querySegments(std::string date, std::string lang,
                                                        bool ordered);
  engine::Task<std::optional<std::string>> queryLatestSegmentDate(std::string lang);
  engine::Task<std::vector<nlohmann::json>> querySavedRows(std::string userId);
  engine::Task<std::vector<Article>> queryArticlesById(std::vector<std::string> ids);
  engine::Task<void> writeProfile(nlohmann::ordered_json row);
  // getProfile that passes its failure on (logged) instead of giving none.
  engine::Task<std::optional<LegacyProfileMap>> readProfile(std::optional<std::string> userId);
  engine::Task<void> signInWithProvider(std::string provider);
  engine::Task<void> providerFlow(std::string provider);
  engine::Task<void> recheckPassword(std::optional<std::string> currentPassword);
  engine::Task<void> ensureProfileQuietly(std::optional<User> user);
  engine::Task<bool> querySaved(std::string userId, std::string articleId);
  engine::Task<void> insertSaved(nlohmann::json row);
  engine::Task<void> deleteSaved(std::string userId, std::string articleId);
  engine::Task<AccountAuthMethods> queryAuthMethods();
  engine::Task<void> changeUser(std::optional<std::string> currentPassword,
                                std::optional<std::string> newEmail,
                                std::optional<std::string> newPassword);
  engine::Task<void> unlinkIdentityOf(std::string provider);

  AppRepositoryDependencies deps_;
};

namespace app_repository_detail {
// The category filter of the feed calls: keys trimmed, empty keys and "all" (any case) dropped.
std::vector<std::string> categoryFilter(const std::optional<std::vector<std::string>>& categories);
// The narration column of a language: audio_url_uk, audio_url_es or audio_url_en.
std::string narrationColumn(std::string_view languageCode);
// The column list every article query selects, in the table's order.
const std::string& articleColumns();
}  // namespace app_repository_detail

}  // namespace vantrel
