#pragma once
// Task<T>: a lazy coroutine that starts when awaited and hands its result or exception to the
// awaiter. It owns its frame; destroying an unfinished task destroys the suspended frame, which in
// turn cancels whatever that frame was waiting on (timers, completers, child tasks).
//
// Awaiting uses symmetric transfer, so long chains of tasks that finish without suspending do not
// grow the stack.

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

template <class T = void>
class Task;

namespace detail {

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;
  using value_type = T;

  Task() = default;
  explicit Task(Handle h) noexcept : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const noexcept { return static_cast<bool>(h_); }
  bool done() const noexcept { return h_ && h_.done(); }

  struct Awaiter {
    Handle h;
    bool await_ready() const noexcept { return !h || h.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
      h.promise().continuation = awaiting;
      return h;
    }
    T await_resume() {
      if (!h) throw std::logic_error("awaiting an empty Task");
      return h.promise().take();
    }
  };
  Awaiter operator co_await() && noexcept { return Awaiter{h_}; }
  Awaiter operator co_await() & noexcept { return Awaiter{h_}; }

  // For the runners in this library only: starts or resumes the frame directly.
  Handle handle() const noexcept { return h_; }

 private:
  void reset() noexcept {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

// ---- errors that escape detached work -------------------------------------------------------

using UncaughtErrorHook = std::function<void(std::exception_ptr)>;
// Replaces the hook that receives exceptions escaping detached tasks; returns the previous one.
UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook);
void reportUncaught(std::exception_ptr error);
// The text of an exception: what() for std::exception, otherwise a generic description.
std::string describeException(std::exception_ptr error);

// ---- detached tasks -------------------------------------------------------------------------

// A set of detached tasks owned by one object. The tasks run on their own; destroying the scope
// (or cancelAll) destroys the ones still suspended, so nothing outlives its owner.
class TaskScope {
 public:
  TaskScope() = default;
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  ~TaskScope();

  // Starts the task now; it runs until its first suspension before spawn returns.
  void spawn(Task<void> task);
  void cancelAll();
  size_t size() const noexcept { return count_; }

  struct Node;

 private:
  friend struct RunnerAccess;
  Node* head_ = nullptr;
  size_t count_ = 0;
};

// Starts a task without waiting for it, in the process-wide scope. An exception that escapes it
// goes to the uncaught-error hook and nothing else happens.
void spawn(Task<void> task);
// Cancels every task started by spawn() (at shutdown, and between tests).
void cancelDetachedTasks();
size_t detachedTaskCount();

}  // namespace engine
