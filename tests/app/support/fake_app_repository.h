/*
 * Queues scripted replies for the content reads and records every call made through the fake.
 * ScriptedCall<T> keeps a FIFO of replies, and answer() consumes one reply per call.
 * FakeAppRepository owns one ScriptedCall per content read; each override appends a Call record
 * and then returns that ScriptedCall's task. A held reply parks a Completer in held_, so the test
 * has to release it after the controller has reached that call. Profile reads answer an empty
 * optional by default. Every other interface method records its name and then fails with
 * std::logic_error.
 */
#pragma once
// A scriptable AppRepositoryInterface for the content controller tests (feed, originals,
// segments, feed radio). The account-side tests record calls with RecordingAppRepository instead.
//
// Each backend read the controllers use is a ScriptedCall: replies are queued in call order and can
// answer at once, after a virtual delay, with an error, or be held until the test releases them (in
// any order, to make answers overtake each other). Every call is recorded with its arguments.
// Operations no script covers fail loudly, so a controller that reaches for them is noticed.

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/repositories/app_repository.h"
#include "engine/completer.h"
#include "engine/timing.h"

namespace vantrel::testing {

// Replies are consumed strictly in queue order, whatever their kind:
// thenReturn(a).thenHold().thenFail("x") gives a to the first call, makes the second wait and
// fails the third.
template <class T>
class ScriptedCall {
 public:
  // The next call answers `value`, after `delayMs` of virtual time.
  ScriptedCall& thenReturn(T value, int delayMs = 0) {
    // A present value is what answer() treats as success, so the error text stays empty here.
    replies_.push_back(Reply{std::move(value), {}, delayMs, false});
    return *this;
  }
  // The next call fails with std::runtime_error(message).
  ScriptedCall& thenFail(std::string message, int delayMs = 0) {
    // Leaving the value empty is what makes answer() throw this message once any delay has passed.
    replies_.push_back(Reply{std::nullopt, std::move(message), delayMs, false});
    return *this;
  }
  // The next call waits until release(i, …) or releaseError(i, …), i counting held calls from 0.
  ScriptedCall& thenHold() {
    // The delay is irrelevant for a held reply, because answer() returns from the hold branch
    // before it reaches the delay step.
    replies_.push_back(Reply{std::nullopt, {}, 0, true});
    return *this;
  }
  // What calls get once the queued replies are used up (without it they fail).
  void otherwise(T value) { fallback_ = std::move(value); }

  // The index counts held calls only. With thenReturn, thenHold, thenHold queued, the third call
  // is held index 1. at() throws std::out_of_range if the controller has not reached that held
  // call yet.
  void release(size_t heldIndex, T value) { held_.at(heldIndex)->complete(std::move(value)); }
  void releaseError(size_t heldIndex, const std::string& message) {
    held_.at(heldIndex)->completeError(std::make_exception_ptr(std::runtime_error(message)));
  }
  size_t heldCount() const { return held_.size(); }
  int callCount() const { return calls_; }

  // calls_ counts every call, including ones that are held, fail, or find no script.
  engine::Task<T> answer() {
    ++calls_;
    if (replies_.empty()) {
      // With the queue empty and no otherwise() value, the call fails instead of answering a
      // default.
      if (!fallback_) throw std::runtime_error("unscripted call");
      // The fallback is copied, not moved, so it serves every later call.
      co_return *fallback_;
    }
    // The reply is popped before any await, so a second call that arrives while this one waits
    // takes the next reply rather than this one.
    Reply reply = std::move(replies_.front());
    replies_.pop_front();
    if (reply.hold) {
      // held_ keeps the completer alive until the test releases it, while this coroutine waits on
      // its future.
      auto completer = std::make_shared<engine::Completer<T>>();
      held_.push_back(completer);
      co_return co_await completer->future();
    }
    // With 0 the delay step is skipped entirely, so the answer does not wait for virtual time to
    // advance.
    if (reply.delayMs > 0) co_await engine::delay(engine::Millis(reply.delayMs));
    // Held replies have already returned, so a reply with no value here can only be a thenFail
    // reply.
    if (!reply.value) throw std::runtime_error(reply.error);
    co_return std::move(*reply.value);
  }

 private:
  struct Reply {
    std::optional<T> value;
    std::string error;
    int delayMs = 0;
    bool hold = false;
  };
  std::deque<Reply> replies_;
  std::optional<T> fallback_;
  std::vector<std::shared_ptr<engine::Completer<T>>> held_;
  int calls_ = 0;
};

// Each content read records its arguments first and then hands off to its ScriptedCall. Fields
// that do not apply to an operation stay empty.
class FakeAppRepository : public AppRepositoryInterface {
 public:
  // One recorded backend read.
  struct Call {
    std::string operation;
    // region is filled only by getUserFeed and isHot only by getArticles.
    std::optional<std::vector<std::string>> categories;
    std::string languageCode;
    std::optional<std::string> region;
    std::optional<bool> isHot;
  };

  ScriptedCall<std::vector<Article>> userFeed;
  ScriptedCall<std::vector<Article>> articles;
  ScriptedCall<std::vector<Article>> originals;
  ScriptedCall<std::vector<DailySegment>> segments;
  ScriptedCall<std::optional<LegacyProfileMap>> profile;
  // Records calls to all operations in one list, in call order.
  std::vector<Call> calls;
  std::optional<User> user;

  // A profile lookup answers "no profile" unless the test queues replies, so controllers that read
  // the profile incidentally need no script.
  FakeAppRepository() { profile.otherwise(std::nullopt); }

  // Matches the operation name exactly and returns copies in call order.
  std::vector<Call> callsTo(const std::string& operation) const {
    std::vector<Call> out;
    for (const auto& c : calls) {
      if (c.operation == operation) out.push_back(c);
    }
    return out;
  }

  std::optional<User> currentUser() const override { return user; }

  engine::Task<std::vector<Article>> getUserFeed(std::optional<std::vector<std::string>> categories,
                                                 std::string languageCode,
                                                 std::optional<std::string> region) override {
    // The record is pushed before answer(), so a call is logged even when its reply fails or is
    // held.
    calls.push_back(
        {"getUserFeed", std::move(categories), std::move(languageCode), std::move(region), {}});
    return userFeed.answer();
  }
  engine::Task<std::vector<Article>> getArticles(std::optional<std::vector<std::string>> categories,
                                                 std::string languageCode,
                                                 std::optional<bool> isHot) override {
    calls.push_back({"getArticles", std::move(categories), std::move(languageCode), {}, isHot});
    return articles.answer();
  }
  engine::Task<std::vector<Article>> fetchOriginalArticles(std::string languageCode) override {
    calls.push_back({"fetchOriginalArticles", {}, std::move(languageCode), {}, {}});
    return originals.answer();
  }
  engine::Task<std::vector<DailySegment>> getDailySegments(std::string languageCode) override {
    calls.push_back({"getDailySegments", {}, std::move(languageCode), {}, {}});
    return segments.answer();
  }
  engine::Task<std::optional<LegacyProfileMap>> getProfile(
      std::optional<std::string> userId) override {
    // The user id is stored in the languageCode field. An absent id is recorded as an empty
    // string, so a missing id and an empty id look the same.
    calls.push_back({"getProfile", {}, userId.value_or(""), {}, {}});
    return profile.answer();
  }

  engine::Task<bool> isArticleSaved(std::string) override {
    return unscripted<bool>("isArticleSaved");
  }
  engine::Task<void> saveArticle(std::string) override { return unscripted<void>("saveArticle"); }
  engine::Task<void> removeSavedArticle(std::string) override {
    return unscripted<void>("removeSavedArticle");
  }
  engine::Task<std::vector<Article>> fetchSavedArticles() override {
    return unscripted<std::vector<Article>>("fetchSavedArticles");
  }
  engine::Task<LegacyProfileMap> ensureProfile(std::optional<User>) override {
    return unscripted<LegacyProfileMap>("ensureProfile");
  }
  engine::Task<void> upsertProfile(nlohmann::ordered_json) override {
    return unscripted<void>("upsertProfile");
  }
  engine::Task<void> persistAppLanguage(std::string) override {
    return unscripted<void>("persistAppLanguage");
  }
  engine::Task<AuthResponse> signInWithEmail(std::string, std::string) override {
    return unscripted<AuthResponse>("signInWithEmail");
  }
  engine::Task<AuthResponse> signUpWithEmail(std::string, std::optional<std::string>,
                                             std::string) override {
    return unscripted<AuthResponse>("signUpWithEmail");
  }
  engine::Task<void> resetPassword(std::string) override {
    return unscripted<void>("resetPassword");
  }
  engine::Task<void> signInWithGoogle() override { return unscripted<void>("signInWithGoogle"); }
  engine::Task<void> signInWithApple() override { return unscripted<void>("signInWithApple"); }
  engine::Task<void> signOut() override { return unscripted<void>("signOut"); }
  engine::Task<AccountAuthMethods> fetchAccountAuthMethods() override {
    return unscripted<AccountAuthMethods>("fetchAccountAuthMethods");
  }
  engine::Task<void> updateEmail(std::optional<std::string>, std::string) override {
    return unscripted<void>("updateEmail");
  }
  engine::Task<void> updatePassword(std::optional<std::string>, std::string) override {
    return unscripted<void>("updatePassword");
  }
  engine::Task<void> unlinkOAuthProvider(std::string) override {
    return unscripted<void>("unlinkOAuthProvider");
  }

 private:
  // Records only the operation name and then throws std::logic_error, a different type from the
  // runtime_error of scripted failures. The co_await on suspend_never never pauses; it is what
  // makes this function a coroutine returning Task<T>.
  template <class T>
  engine::Task<T> unscripted(std::string operation) {
    calls.push_back({operation, {}, {}, {}, {}});
    co_await std::suspend_never{};
    throw std::logic_error("FakeAppRepository: " + operation + " is not scripted");
  }
};

}  // namespace vantrel::testing
