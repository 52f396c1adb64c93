#pragma once
// Waiting on the loop: delay, a time limit on any task, and blocking work on a worker thread.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/completer.h"
#include "engine/loop.h"
#include "engine/outcome.h"
#include "engine/task.h"

namespace engine {

class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(Millis limit);
  Millis limit() const { return limit_; }

 private:
  Millis limit_;
};

// Resumes the awaiting coroutine after d on the current loop. If the waiting frame is destroyed
// first, the timer goes with it.
struct DelayAwaiter {
  Millis d;
  Timer timer;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    timer = Loop::current().schedule(d, [h] { h.resume(); });
  }
  void await_resume() noexcept {}
};

inline DelayAwaiter delay(Millis d) {
  return DelayAwaiter{d, {}};
}

// Waits for task at most `limit`; past that the awaiter gets TimeoutError while the task itself
// goes on in the background (its late result is dropped).
template <class T>
Task<T> withTimeout(Task<T> task, Millis limit) {
  auto out = std::make_shared<Completer<T>>();
  auto result = out->future();
  spawn(forwardInto<T>(std::move(task), out));
  Timer timer = Loop::current().schedule(limit, [weak = std::weak_ptr<Completer<T>>(out), limit] {
    if (auto c = weak.lock()) c->completeError(std::make_exception_ptr(TimeoutError(limit)));
  });
  out.reset();  // the forwarding task and nothing else keeps the completer now
  co_return co_await result;
}

namespace detail {
template <class R>
struct BackgroundState {
  std::optional<StoredValue<R>> value;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  bool alive = true;
};

template <class R, class Fn>
struct BackgroundAwaiter {
  Fn fn;
  std::shared_ptr<BackgroundState<R>> state = std::make_shared<BackgroundState<R>>();

  BackgroundAwaiter(Fn f) : fn(std::move(f)) {}
  BackgroundAwaiter(BackgroundAwaiter&&) = default;
  ~BackgroundAwaiter() {
    if (state) state->alive = false;
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    state->waiter = h;
    auto s = state;
    Loop::current().runOnWorker(
        [s, f = std::move(fn)]() mutable {
          try {
            if constexpr (std::is_void_v<R>) {
              f();
              s->value.emplace();
            } else {
              s->value.emplace(f());
            }
          } catch (...) {
            s->error = std::current_exception();
          }
        },
        [s] {
          if (s->alive) s->waiter.resume();
        });
  }
  R await_resume() {
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<R>) return std::move(*state->value);
  }
};
}  // namespace detail

// Runs fn on a worker thread and resumes the awaiter on the loop thread with its result.
// fn must not touch app state: hand it copies, take its result.
template <class Fn>
auto runInBackground(Fn fn) {
  using R = std::invoke_result_t<Fn&>;
  return detail::BackgroundAwaiter<R, Fn>(std::move(fn));
}

}  // namespace engine
