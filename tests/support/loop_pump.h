#pragma once
// Running the default GLib main context from a test: everything due now, until a condition holds
// (always with a limit, so a lost answer fails the test instead of hanging it), or for a while.

#include <glib.h>

#include <chrono>

namespace vantrel_test {

// Runs what is ready now (posted callbacks, finished I/O) without waiting for anything new.
inline void pumpPending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Iterates the default main context until done() holds; false when `limit` passes first.
template <class Pred>
bool pumpUntil(Pred&& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limit.count()} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Lets what falls due within `time` run (timers, animations, finished writes). The last turn
// starts after the time is up, so a late wake-up on a loaded machine still runs what fell due.
inline void pumpFor(std::chrono::milliseconds time) {
  const gint64 until = g_get_monotonic_time() + gint64{time.count()} * 1000;
  for (;;) {
    const bool last = g_get_monotonic_time() >= until;
    pumpPending();
    if (last) return;
    g_usleep(1000);
  }
}

}  // namespace vantrel_test
