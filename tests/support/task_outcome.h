#pragma once
// How a task ended, for tests: its value or its exception, and whether it finished at all. Two
// ways to run one: on a FakeLoop in virtual time, or on the real GLib main context with a bounded
// wait (for tests against real I/O: the local backend, D-Bus, GStreamer).

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/glib_loop.h"
#include "engine/outcome.h"
#include "engine/task.h"
#include "engine/testing/fake_loop.h"
#include "loop_pump.h"

namespace vantrel_test {

template <class T>
struct TaskOutcome {
  // A Task<void> has no value; its outcome holds true once it succeeded.
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

  bool done = false;           // the task finished, one way or the other
  std::optional<Value> value;  // what it returned
  std::exception_ptr error;    // what it failed with

  bool finished() const { return done; }

  void take(engine::Outcome<T> outcome) {
    done = true;
    if (!outcome) {
      error = outcome.error();
    } else if constexpr (std::is_void_v<T>) {
      value.emplace(true);
    } else {
      value.emplace(std::move(outcome).value());
    }
  }

  // The error's text, empty when there is none (for assertion messages).
  std::string message() const { return error ? engine::describeException(error) : ""; }

  // The error as an E, or null when it is something else (or there is none). The object is the
  // one `error` holds, so the pointer stays valid as long as this outcome.
  template <class E>
  const E* errorAs() const {
    if (!error) return nullptr;
    try {
      std::rethrow_exception(error);
    } catch (const E& e) {
      return &e;
    } catch (...) {
      return nullptr;
    }
  }
  template <class E>
  bool failedWith() const {
    return errorAs<E>() != nullptr;
  }

  // What the task returned (nothing for a Task<void>); rethrows the task's exception, and throws
  // when the task has not finished.
  auto get() const {
    if (error) std::rethrow_exception(error);
    if (!done) throw std::runtime_error("the task has not finished");
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return *value;
    }
  }
};

// The task without its value, for a table of calls whose outcomes differ only in their type.
template <class T>
engine::Task<void> discardValue(engine::Task<T> task) {
  co_await std::move(task);
}

// Awaits the task and keeps how it ended in *out, which must outlive the task (spawn it on a
// scope that dies first).
template <class T>
engine::Task<void> record(engine::Task<T> task, TaskOutcome<T>* out) {
  out->take(co_await engine::attempt(std::move(task)));
}

namespace detail {
template <class T>
engine::Task<void> recordShared(engine::Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
  out->take(co_await engine::attempt(std::move(task)));
}
}  // namespace detail

// Starts the task now (it runs to its first wait); the outcome fills in as the loop runs.
template <class T>
std::shared_ptr<TaskOutcome<T>> start(engine::Task<T> task) {
  auto out = std::make_shared<TaskOutcome<T>>();
  engine::spawn(detail::recordShared(std::move(task), out));
  return out;
}

// Starts the task and runs the virtual-time loop until nothing is left to do at the current time.
template <class T>
TaskOutcome<T> runOn(engine::testing::FakeLoop& loop, engine::Task<T> task) {
  auto out = start(std::move(task));
  loop.runUntilIdle();
  return std::move(*out);
}

// Starts the task on the GLib main context and runs it until the task has finished; a task still
// running after `limit` fails the test and is destroyed where it waits.
template <class T>
TaskOutcome<T> await(engine::Task<T> task,
                     std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  engine::GLibLoop::install();
  TaskOutcome<T> out;
  engine::TaskScope scope;
  scope.spawn(record(std::move(task), &out));
  if (!pumpUntil([&] { return out.done; }, limit)) ADD_FAILURE() << "the task did not finish";
  return out;
}

}  // namespace vantrel_test
