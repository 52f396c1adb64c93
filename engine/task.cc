/*
 * Runs detached tasks and reports the exceptions that escape them. TaskScope::spawn wraps each
 * Task in a Runner coroutine whose promise holds a Node; the Node is linked into the scope's
 * intrusive list before the runner is first resumed. When the task ends, the runner frame frees
 * itself and its promise destructor unlinks the Node. cancelAll destroys the still-suspended
 * frames. Escaping exceptions go to the installed hook, or else to stderr.
 */
#include "engine/task.h"

#include <cstdio>
#include <typeinfo>

namespace engine {
namespace {

UncaughtErrorHook& hookSlot() {
  static UncaughtErrorHook hook;
  return hook;
}

}  // namespace

UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook) {
  // Hands back the previous hook so a caller, such as a test, can restore it afterwards.
  auto old = std::move(hookSlot());
  hookSlot() = std::move(hook);
  return old;
}

std::string describeException(std::exception_ptr error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "unknown error";
  }
}

void reportUncaught(std::exception_ptr error) {
  auto& hook = hookSlot();
  if (hook) {
    hook(error);
    return;
  }
  std::fprintf(stderr, "Unhandled error in detached task: %s\n", describeException(error).c_str());
}

// ---- the runner coroutine that owns a detached task ---------------------------------------

struct TaskScope::Node {
  std::coroutine_handle<> handle;
  TaskScope* scope = nullptr;
  Node* prev = nullptr;
  Node* next = nullptr;
};

struct RunnerAccess {
  static void link(TaskScope& s, TaskScope::Node* n) {
    n->scope = &s;
    n->next = s.head_;
    if (s.head_) s.head_->prev = n;
    s.head_ = n;
    ++s.count_;
  }
  static void unlink(TaskScope::Node* n) {
    auto* s = n->scope;
    if (!s) return;
    if (n->prev)
      n->prev->next = n->next;
    else
      s->head_ = n->next;
    if (n->next) n->next->prev = n->prev;
    n->prev = n->next = nullptr;
    n->scope = nullptr;
    --s->count_;
  }
  static TaskScope::Node* head(TaskScope& s) { return s.head_; }
};

namespace {

struct Runner {
  struct promise_type {
    TaskScope::Node node;
    Runner get_return_object() noexcept {
      node.handle = std::coroutine_handle<promise_type>::from_promise(*this);
      return Runner{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    // The frame frees itself when the task ends.
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { reportUncaught(std::current_exception()); }
    // Runs both when the task finishes and when cancelAll destroys the frame; in the second case
    // the node is already unlinked, so scope is null and this returns at once.
    ~promise_type() { RunnerAccess::unlink(&node); }
  };
  std::coroutine_handle<promise_type> h;
};

Runner run(Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportUncaught(std::current_exception());
  }
}

TaskScope& globalScope() {
  static auto* scope = new TaskScope();  // never destroyed: detached work may run until exit
  return *scope;
}

}  // namespace

TaskScope::~TaskScope() {
  cancelAll();
}

void TaskScope::spawn(Task<void> task) {
  if (!task.valid()) return;
  auto runner = run(std::move(task));
  // Linked before resuming, since the task may finish during resume(), which frees the frame and
  // unlinks the node; linking afterwards would touch freed memory.
  RunnerAccess::link(*this, &runner.h.promise().node);
  runner.h.resume();
}

void TaskScope::cancelAll() {
  // Destroying one frame may start or cancel others; take them one at a time from the head.
  while (auto* n = RunnerAccess::head(*this)) {
    auto h = n->handle;
    // Unlinked before destroy so the promise destructor sees no scope and does not decrement
    // count_ a second time.
    RunnerAccess::unlink(n);
    h.destroy();
  }
}

void spawn(Task<void> task) {
  globalScope().spawn(std::move(task));
}

void cancelDetachedTasks() {
  globalScope().cancelAll();
}

size_t detachedTaskCount() {
  return globalScope().size();
}

}  // namespace engine
