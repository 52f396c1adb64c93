#pragma once
// What a task ended with, taken without rethrowing. A coroutine cannot co_await inside a catch
// block, so work that must wait before it reacts to a failure (log, emit, retry) awaits
// attempt(task) and decides on the outcome afterwards:
//
//   auto loaded = co_await engine::attempt(fetch());
//   if (!loaded) co_await report(loaded.error());
//
// ignoreFailure drops a failure that nobody needs to hear about, and forwardInto hands a task's
// outcome to a completer that someone else awaits.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/completer.h"
#include "engine/task.h"

namespace engine {

namespace detail {
// What every outcome answers: did it succeed, and if not, with which exception.
class OutcomeBase {
 public:
  bool ok() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return ok(); }
  std::exception_ptr error() const noexcept { return error_; }

 protected:
  void rethrowIfFailed() const {
    if (error_) std::rethrow_exception(error_);
  }
  std::exception_ptr error_;
};
}  // namespace detail

// The value a task returned, or the exception it ended with.
template <class T>
class Outcome : public detail::OutcomeBase {
 public:
  static Outcome success(T value) {
    Outcome o;
    o.value_.emplace(std::move(value));
    return o;
  }
  static Outcome failure(std::exception_ptr error) {
    Outcome o;
    o.error_ = std::move(error);
    return o;
  }
  // The value; rethrows the task's exception when it failed.
  T& value() & {
    rethrowIfFailed();
    return *value_;
  }
  T&& value() && {
    rethrowIfFailed();
    return std::move(*value_);
  }

 private:
  Outcome() = default;
  std::optional<T> value_;
};

template <>
class Outcome<void> : public detail::OutcomeBase {
 public:
  static Outcome success() { return Outcome(); }
  static Outcome failure(std::exception_ptr error) {
    Outcome o;
    o.error_ = std::move(error);
    return o;
  }
  void value() const { rethrowIfFailed(); }
};

namespace detail {
template <class T, class Awaitable>
Task<Outcome<T>> attemptAwait(Awaitable awaitable) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(awaitable);
      co_return Outcome<void>::success();
    } else {
      co_return Outcome<T>::success(co_await std::move(awaitable));
    }
  } catch (...) {
    co_return Outcome<T>::failure(std::current_exception());
  }
}
}  // namespace detail

// Waits for the task (or a completer's future) to its end and returns how it ended; never throws
// what it ended with.
template <class T>
Task<Outcome<T>> attempt(Task<T> task) {
  return detail::attemptAwait<T>(std::move(task));
}
template <class T>
Task<Outcome<T>> attempt(Future<T> future) {
  return detail::attemptAwait<T>(std::move(future));
}

// Runs the task to its end; a failure is dropped (for clean-up whose failure changes nothing).
template <class T>
Task<void> ignoreFailure(Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// Runs the task to its end and completes `out` with its value or its exception.
template <class T>
Task<void> forwardInto(Task<T> task, std::shared_ptr<Completer<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->complete();
    } else {
      out->complete(co_await std::move(task));
    }
  } catch (...) {
    out->completeError(std::current_exception());
  }
}

}  // namespace engine
