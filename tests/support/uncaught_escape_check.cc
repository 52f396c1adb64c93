// Run by CTest with WILL_FAIL: each way an exception escapes a detached task must make this
// program fail. Escape.FromASpawnedTask fails its test; with VANTREL_ESCAPE_BETWEEN_TESTS set, an
// environment's tear-down lets one escape after the last test, which must fail the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "engine/task.h"

namespace {

engine::Task<void> failing() {
  throw std::runtime_error("escaped on purpose");
  co_return;
}

class EscapeBetweenTests : public ::testing::Environment {
 public:
  void TearDown() override {
    if (std::getenv("VANTREL_ESCAPE_BETWEEN_TESTS")) engine::spawn(failing());
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EscapeBetweenTests);

TEST(Escape, FromASpawnedTask) {
  engine::spawn(failing());
}

TEST(Escape, Nothing) {
  SUCCEED();
}

}  // namespace
