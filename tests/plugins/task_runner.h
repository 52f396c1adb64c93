#pragma once
// Runs one engine task on the GLib main context until it finishes (or a generous limit passes,
// which counts as a hang).

#include <glib.h>

#include <chrono>
#include <exception>
#include <optional>

#include "engine/glib_loop.h"
#include "engine/task.h"

namespace plugins_test {

template <class T>
struct Outcome {
  bool finished = false;
  std::optional<T> value;
  std::exception_ptr error;
};

template <class T>
engine::Task<void> capture(engine::Task<T> task, Outcome<T>* out) {
  try {
    out->value = co_await task;
  } catch (...) {
    out->error = std::current_exception();
  }
  out->finished = true;
}

inline engine::Task<void> captureVoid(engine::Task<void> task, Outcome<bool>* out) {
  try {
    co_await task;
    out->value = true;
  } catch (...) {
    out->error = std::current_exception();
  }
  out->finished = true;
}

// Iterates the default main context until `done()` or the limit.
template <class Pred>
bool pumpUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  gint64 deadline =
      g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

template <class T>
Outcome<T> runTask(engine::Task<T> task) {
  engine::GLibLoop::install();
  Outcome<T> out;
  engine::TaskScope scope;
  scope.spawn(capture(std::move(task), &out));
  pumpUntil([&] { return out.finished; });
  return out;
}

}  // namespace plugins_test
