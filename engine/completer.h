/*
 * Completer and Future share one heap CompletionState. The completer is its only writer and each
 * Future is a read handle. Awaiting suspends only while the state is incomplete, and the
 * suspending awaiter registers its coroutine handle together with its own alive flag. finish()
 * moves the waiter list out and posts each resume to the current Loop, skipping waiters whose
 * awaiter was destroyed before its turn came.
 */
#pragma once
// Completer<T>: a one-shot result that many coroutines can wait for ("pending completion",
// "signal"). Completing twice is harmless (the first result stays). A completer destroyed without
// a result fails its waiters with BrokenPromise instead of leaving them suspended forever.
// Waiters are resumed at the next turn of the loop, never inside complete().

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/loop.h"

namespace engine {

class BrokenPromise : public std::runtime_error {
 public:
  BrokenPromise() : std::runtime_error("Bad state: the completer was dropped without a result") {}
};

namespace detail {

template <class T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct CompletionState {
  struct Waiter {
    std::coroutine_handle<> handle;
    std::shared_ptr<bool> alive;
  };
  std::optional<StoredValue<T>> value;
  std::exception_ptr error;
  bool completed = false;
  std::vector<Waiter> waiters;

  void finish() {
    completed = true;
    auto ws = std::move(waiters);
    waiters.clear();
    if (ws.empty()) return;
    auto& loop = Loop::current();
    for (auto& w : ws) {
      // Each waiter is copied into its lambda, so the flag can still be read after the awaiter
      // itself is gone.
      loop.post([w] {
        if (*w.alive) w.handle.resume();
      });
    }
  }
};

}  // namespace detail

template <class T = void>
class Future {
 public:
  using State = detail::CompletionState<T>;
  Future() = default;
  explicit Future(std::shared_ptr<State> s) : state_(std::move(s)) {}

  bool isCompleted() const { return state_ && state_->completed; }

  struct Awaiter {
    std::shared_ptr<State> state;
    std::shared_ptr<bool> alive;
    Awaiter(std::shared_ptr<State> s) : state(std::move(s)) {}
    Awaiter(Awaiter&&) = default;
    ~Awaiter() {
      if (alive) *alive = false;  // the waiting frame went away: never resume it
    }
    // A default-constructed Future is ready at once and then throws logic_error from await_resume.
    bool await_ready() const noexcept { return !state || state->completed; }
    void await_suspend(std::coroutine_handle<> h) {
      // The flag is created only on suspension, so an awaiter that never suspended keeps a null
      // alive and its destructor does nothing.
      alive = std::make_shared<bool>(true);
      state->waiters.push_back({h, alive});
    }
    T await_resume() {
      if (!state) throw std::logic_error("awaiting an empty Future");
      if (state->error) std::rethrow_exception(state->error);
      // The value is returned by copy from the shared state, so every waiter gets its own copy and
      // the stored one remains for later awaits.
      if constexpr (!std::is_void_v<T>) return *state->value;
    }
  };
  Awaiter operator co_await() const { return Awaiter(state_); }

 private:
  std::shared_ptr<State> state_;
};

template <class T = void>
class Completer {
 public:
  using State = detail::CompletionState<T>;
  Completer() : state_(std::make_shared<State>()) {}
  Completer(Completer&&) noexcept = default;
  // Assigning over a pending completer breaks its old waiters before taking the other's state. The
  // moved-from completer is left with a null state, so its destructor and its complete calls do
  // nothing.
  Completer& operator=(Completer&& o) noexcept {
    if (this != &o) {
      breakIfPending();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  Completer(const Completer&) = delete;
  Completer& operator=(const Completer&) = delete;
  ~Completer() { breakIfPending(); }

  Future<T> future() const { return Future<T>(state_); }
  bool isCompleted() const { return state_ && state_->completed; }

  template <class U = T>
    requires(!std::is_void_v<U>)
  void complete(U value) {
    if (!state_ || state_->completed) return;
    state_->value.emplace(std::move(value));
    state_->finish();
  }
  void complete()
    requires std::is_void_v<T>
  {
    if (!state_ || state_->completed) return;
    state_->value.emplace();
    state_->finish();
  }
  void completeError(std::exception_ptr error) {
    if (!state_ || state_->completed) return;
    state_->error = std::move(error);
    state_->finish();
  }

 private:
  void breakIfPending() {
    if (state_ && !state_->completed) completeError(std::make_exception_ptr(BrokenPromise()));
  }
  std::shared_ptr<State> state_;
};

}  // namespace engine
