// The main of every test program: GoogleTest's, plus a hook that turns an exception escaping a
// detached task into a failure. Without it such an exception only prints a line on stderr while
// the test goes on and passes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "engine/task.h"
#include "uncaught_errors.h"

namespace vantrel_test {
namespace {

std::atomic<bool> escapedOutsideTests{false};

// Puts the failing hook back before each test, so a test that replaced it (and did not restore it)
// leaves the next one covered.
class UncaughtErrorListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    engine::setUncaughtErrorHook(failingUncaughtErrorHook());
  }
};

}  // namespace

engine::UncaughtErrorHook failingUncaughtErrorHook() {
  return [](std::exception_ptr error) {
    const std::string what = engine::describeException(error);
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
      ADD_FAILURE() << "an exception escaped a detached task: " << what;
      return;
    }
    // Between tests (an environment's set-up or tear-down, a static's destructor) there is no test
    // to blame; the program fails instead.
    std::fprintf(stderr, "an exception escaped a detached task outside any test: %s\n",
                 what.c_str());
    escapedOutsideTests = true;
  };
}

}  // namespace vantrel_test

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  engine::setUncaughtErrorHook(vantrel_test::failingUncaughtErrorHook());
  ::testing::UnitTest::GetInstance()->listeners().Append(new vantrel_test::UncaughtErrorListener);
  int result = RUN_ALL_TESTS();
  if (vantrel_test::escapedOutsideTests) result = 1;
  return result;
}
