#pragma once
// For tests that run against real I/O on the GLib main loop (the local backend, D-Bus): run the
// default main context until a condition holds or a task has finished, always with a time limit,
// so a lost answer fails the test instead of hanging it.

#include <glib.h>
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "engine/task.h"

namespace loop_test {

// Runs the default main context until done() holds; false when `seconds` pass first.
template <class Pred>
bool pumpUntil(Pred&& done, int seconds = 60) {
  const gint64 deadline = g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Lets what is already due (finished writes, posted callbacks) run for `ms` milliseconds.
inline void settle(int ms = 200) {
  const gint64 until = g_get_monotonic_time() + gint64{ms} * 1000;
  while (g_get_monotonic_time() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

// What a task ended with: its value or its error; done stays false when it never finished.
template <class T>
struct Result {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  std::string message() const { return error ? engine::describeException(error) : ""; }
};

template <class T>
engine::Task<void> into(engine::Task<T> task, Result<T>* out) {
  try {
    out->value.emplace(co_await std::move(task));
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

// Starts the task and runs the loop until it has finished; a task still running after `seconds`
// fails the test.
template <class T>
Result<T> await(engine::Task<T> task, int seconds = 60) {
  Result<T> out;
  engine::spawn(into(std::move(task), &out));
  if (!pumpUntil([&] { return out.done; }, seconds)) ADD_FAILURE() << "the task did not finish";
  return out;
}

// A task without a value, as one whose value is true once it has finished.
inline engine::Task<bool> asBool(engine::Task<void> task) {
  co_await std::move(task);
  co_return true;
}

inline Result<bool> awaitVoid(engine::Task<void> task, int seconds = 60) {
  return await(asBool(std::move(task)), seconds);
}

}  // namespace loop_test
