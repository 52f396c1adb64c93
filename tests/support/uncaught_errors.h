#pragma once
// Every test program's main (test_main.cc) installs a hook under which an exception that escapes
// a detached task (engine::spawn, a TaskScope) fails the running test. A test that swaps the hook
// (to look at what escapes, or because the code under test installs its own) keeps the one it
// found with this guard, which puts it back when the test ends.

#include "engine/task.h"

namespace vantrel_test {

// The hook that fails the running test (or, outside any test, the program).
engine::UncaughtErrorHook failingUncaughtErrorHook();

class KeepUncaughtErrorHook {
 public:
  KeepUncaughtErrorHook() : saved_(engine::setUncaughtErrorHook(nullptr)) {
    engine::setUncaughtErrorHook(saved_);
  }
  ~KeepUncaughtErrorHook() { engine::setUncaughtErrorHook(std::move(saved_)); }
  KeepUncaughtErrorHook(const KeepUncaughtErrorHook&) = delete;
  KeepUncaughtErrorHook& operator=(const KeepUncaughtErrorHook&) = delete;

 private:
  engine::UncaughtErrorHook saved_;
};

}  // namespace vantrel_test
