/*
 * Records each call in calls as "name" or "name:argument" through pass(). Every asynchronous
 * override awaits pass() before returning the canned data kept in the public fields. pass() first
 * waits at the oldest gate queued for that name, then applies a one-shot failure, then a standing
 * one, so a held call can still fail once its gate opens. Some overrides also push their arguments
 * into dedicated vectors before pass() runs, so those are kept even when the call fails.
 * currentUser is synchronous and fails by throwing directly.
 */
#pragma once
// A recording AppRepositoryInterface for the account-side controller tests (profile, language,
// saved): every call is recorded ("name:argument"), any call can be made to fail with a message,
// and any call can be held at a gate until the test opens it, so a test decides how calls
// interleave.

#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/repositories/app_repository.h"
#include "engine/completer.h"
#include "engine/task.h"

namespace vantrel::testing {

class RecordingAppRepository : public AppRepositoryInterface {
 public:
  std::optional<User> user;
  // Starts as an empty JSON object. getProfile returns it wrapped and never empty, and
  // ensureProfile returns it as well.
  LegacyProfileMap profile = LegacyProfileMap::object();
  std::vector<Article> savedArticles;

  std::vector<std::string> calls;
  // upserts, persistedLanguages and ensuredFor are filled before pass() runs, so they hold entries
  // even for calls that then fail or are still held.
  std::vector<nlohmann::ordered_json> upserts;
  std::vector<std::string> persistedLanguages;
  std::vector<std::optional<User>> ensuredFor;

  // The next call of `name` fails with `message` (each entry is used once).
  void failNext(const std::string& name, const std::string& message) {
    // Messages queue per name and are used first in, first out. failNext("x","a") then
    // failNext("x","b") fails the next two calls with a, then b.
    failures_[name].push_back(message);
  }
  // Every call of `name` from now on fails with `message` until clearFailures().
  void failAlways(const std::string& name, const std::string& message) { always_[name] = message; }
  // Clears only the failure rules. Queued gates and the currentUser failure stay in place.
  void clearFailures() {
    failures_.clear();
    always_.clear();
  }
  // The next call of `name` waits until the returned gate is opened (gate->complete()).
  std::shared_ptr<engine::Completer<void>> hold(const std::string& name) {
    // Gates queue per name and each one holds exactly one call, so hold("x") twice holds the next
    // two calls, which can be opened separately.
    auto gate = std::make_shared<engine::Completer<void>>();
    gates_[name].push_back(gate);
    return gate;
  }
  int count(const std::string& prefix) const {
    int n = 0;
    // Matches by prefix through rfind(prefix, 0). count("getProfile") therefore counts every
    // getProfile call whatever its argument, and a short prefix also counts other names that start
    // with it.
    for (auto& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  std::optional<User> currentUser() const override {
    // Throws synchronously at the call site, not through a task.
    if (currentUserFails_) throw std::runtime_error(*currentUserFails_);
    return user;
  }
  void failCurrentUser(std::optional<std::string> message) {
    // Passing std::nullopt makes currentUser succeed again.
    currentUserFails_ = std::move(message);
  }

  engine::Task<std::vector<Article>> getUserFeed(std::optional<std::vector<std::string>>,
                                                 std::string, std::optional<std::string>) override {
    co_await pass("getUserFeed", "");
    co_return std::vector<Article>{};
  }
  engine::Task<std::vector<Article>> getArticles(std::optional<std::vector<std::string>>,
                                                 std::string, std::optional<bool>) override {
    co_await pass("getArticles", "");
    co_return std::vector<Article>{};
  }
  engine::Task<std::vector<Article>> fetchOriginalArticles(std::string) override {
    co_await pass("fetchOriginalArticles", "");
    co_return std::vector<Article>{};
  }
  engine::Task<std::vector<DailySegment>> getDailySegments(std::string) override {
    co_await pass("getDailySegments", "");
    co_return std::vector<DailySegment>{};
  }

  engine::Task<bool> isArticleSaved(std::string id) override {
    co_await pass("isArticleSaved", id);
    co_return false;
  }
  engine::Task<void> saveArticle(std::string id) override { co_await pass("saveArticle", id); }
  engine::Task<void> removeSavedArticle(std::string id) override {
    co_await pass("removeSavedArticle", id);
  }
  engine::Task<std::vector<Article>> fetchSavedArticles() override {
    co_await pass("fetchSavedArticles", "");
    co_return savedArticles;
  }

  engine::Task<std::optional<LegacyProfileMap>> getProfile(std::optional<std::string> id) override {
    co_await pass("getProfile", id.value_or(""));
    co_return profile;
  }
  engine::Task<LegacyProfileMap> ensureProfile(std::optional<User> u) override {
    ensuredFor.push_back(u);
    // With no user the argument is empty, so the call is recorded as a bare "ensureProfile".
    co_await pass("ensureProfile", u ? u->id : "");
    co_return profile;
  }
  engine::Task<void> upsertProfile(nlohmann::ordered_json fields) override {
    upserts.push_back(fields);
    // The argument is the dumped JSON, so {"name":"A"} is recorded as upsertProfile:{"name":"A"}.
    co_await pass("upsertProfile", fields.dump());
  }
  engine::Task<void> persistAppLanguage(std::string code) override {
    persistedLanguages.push_back(code);
    co_await pass("persistAppLanguage", code);
  }

  engine::Task<AuthResponse> signInWithEmail(std::string email, std::string) override {
    co_await pass("signInWithEmail", email);
    co_return AuthResponse{};
  }
  engine::Task<AuthResponse> signUpWithEmail(std::string email, std::optional<std::string>,
                                             std::string) override {
    co_await pass("signUpWithEmail", email);
    co_return AuthResponse{};
  }
  engine::Task<void> resetPassword(std::string email) override {
    co_await pass("resetPassword", email);
  }
  engine::Task<void> signInWithGoogle() override { co_await pass("signInWithGoogle", ""); }
  engine::Task<void> signInWithApple() override { co_await pass("signInWithApple", ""); }
  engine::Task<void> signOut() override { co_await pass("signOut", ""); }
  engine::Task<AccountAuthMethods> fetchAccountAuthMethods() override {
    co_await pass("fetchAccountAuthMethods", "");
    co_return AccountAuthMethods{};
  }
  engine::Task<void> updateEmail(std::optional<std::string>, std::string e) override {
    co_await pass("updateEmail", e);
  }
  engine::Task<void> updatePassword(std::optional<std::string>, std::string) override {
    // Only the name is recorded for this call.
    co_await pass("updatePassword", "");
  }
  engine::Task<void> unlinkOAuthProvider(std::string p) override {
    co_await pass("unlinkOAuthProvider", p);
  }

 private:
  engine::Task<void> pass(std::string name, std::string argument) {
    // The call is recorded before waiting at the gate, so the test can see a call that is still
    // held.
    calls.push_back(argument.empty() ? name : name + ":" + argument);
    auto g = gates_.find(name);
    if (g != gates_.end() && !g->second.empty()) {
      auto gate = g->second.front();
      // The gate is removed from the queue before the await, so the next call of the same name
      // meets the following gate, if there is one.
      g->second.pop_front();
      co_await gate->future();
    }
    auto f = failures_.find(name);
    // A queued one-shot failure wins over failAlways. With failNext("x","a") and
    // failAlways("x","b"), the calls fail with a, then b, then b.
    if (f != failures_.end() && !f->second.empty()) {
      std::string message = f->second.front();
      f->second.pop_front();
      throw std::runtime_error(message);
    }
    if (auto a = always_.find(name); a != always_.end()) throw std::runtime_error(a->second);
  }

  std::map<std::string, std::deque<std::string>> failures_;
  std::map<std::string, std::string> always_;
  std::map<std::string, std::deque<std::shared_ptr<engine::Completer<void>>>> gates_;
  std::optional<std::string> currentUserFails_;
};

}  // namespace vantrel::testing
