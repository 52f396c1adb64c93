// The shared test helpers: task outcomes on a FakeLoop and on the GLib main context, the bounded
// pumps, and the main's hook that fails a test when a spawned task's exception escapes.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/completer.h"
#include "engine/task.h"
#include "engine/testing/fake_loop.h"
#include "engine/timing.h"
#include "tests/support/loop_pump.h"
#include "tests/support/task_outcome.h"
#include "tests/support/uncaught_errors.h"

namespace {

using namespace std::chrono_literals;
using engine::Task;
using engine::testing::FakeLoop;
using vantrel_test::TaskOutcome;

// NotFound carries a code so a test can tell the thrown object from a copy: errorAs below must
// reach the GoneForGood itself, which a dynamic_cast confirms.
class NotFound : public std::runtime_error {
 public:
  explicit NotFound(std::string what, int code) : std::runtime_error(std::move(what)), code(code) {}
  int code;
};
// Always has the message "gone" and the code 410, which the tests below check.
class GoneForGood : public NotFound {
 public:
  GoneForGood() : NotFound("gone", 410) {}
};

Task<int> answerAfter(engine::Millis wait, int value) {
  co_await engine::delay(wait);
  co_return value;
}
// Throws only after the delay, so the failure appears only once the loop's time reaches it.
Task<int> failAfter(engine::Millis wait) {
  co_await engine::delay(wait);
  throw GoneForGood();
}
Task<int> answerNow(int value) {
  co_return value;
}
// The unreachable co_return makes this a coroutine, so the throw lands in the task's outcome
// instead of leaving the call to failNow.
Task<int> failNow() {
  throw GoneForGood();
  co_return 0;
}
Task<void> nothingNow() {
  co_return;
}
Task<void> failingVoid() {
  throw std::runtime_error("no disk");
  co_return;
}

// ---- outcomes in virtual time --------------------------------------------------------------

TEST(TaskOutcomeOnFakeLoop, KeepsTheValueTheErrorOrThatTheTaskHasNotFinished) {
  FakeLoop loop;
  // answerNow never suspends, so the outcome is already done when runOn returns.
  auto now = vantrel_test::runOn(loop, answerNow(7));
  EXPECT_TRUE(now.done);
  EXPECT_EQ(now.value, 7);
  EXPECT_EQ(now.get(), 7);
  EXPECT_EQ(now.message(), "");

  // runUntilIdle fires no timer: the task is still waiting.
  auto later = vantrel_test::start(answerAfter(5s, 8));
  loop.runUntilIdle();
  EXPECT_FALSE(later->finished());
  // get() on an unfinished outcome throws std::runtime_error.
  EXPECT_THROW(later->get(), std::runtime_error);
  // Advancing virtual time by exactly the 5s delay is enough to fire its timer.
  loop.advance(5s);
  EXPECT_TRUE(later->finished());
  EXPECT_EQ(later->get(), 8);

  auto failed = vantrel_test::start(failAfter(1s));
  loop.advance(1s);
  ASSERT_TRUE(failed->done);
  // A failed outcome holds no value; message() gives the exception's what() and get() rethrows it
  // with its own type.
  EXPECT_FALSE(failed->value);
  EXPECT_EQ(failed->message(), "gone");
  EXPECT_THROW(failed->get(), GoneForGood);
}

TEST(TaskOutcomeOnFakeLoop, AVoidTaskHoldsTrueOnceItSucceeded) {
  FakeLoop loop;
  auto ok = vantrel_test::runOn(loop, nothingNow());
  EXPECT_TRUE(ok.done);
  // A void task's value is true once it succeeded and false after it failed.
  EXPECT_EQ(ok.value, true);
  auto failed = vantrel_test::runOn(loop, failingVoid());
  EXPECT_TRUE(failed.done);
  EXPECT_FALSE(failed.value);
  EXPECT_EQ(failed.message(), "no disk");
  EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(TaskOutcomeOnFakeLoop, ErrorAsSeesTheThrownObjectThroughItsBaseAndNothingElse) {
  FakeLoop loop;
  auto failed = vantrel_test::runOn(loop, failNow());
  const NotFound* base = failed.errorAs<NotFound>();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->code, 410) << "the thrown object, not a sliced copy";
  EXPECT_NE(dynamic_cast<const GoneForGood*>(base), nullptr);
  EXPECT_TRUE(failed.failedWith<GoneForGood>());
  // GoneForGood derives from std::runtime_error only, so asking for std::logic_error finds
  // nothing.
  EXPECT_FALSE(failed.failedWith<std::logic_error>());
  auto ok = vantrel_test::runOn(loop, answerNow(1));
  // A successful outcome has no error, so errorAs gives null even for std::exception.
  EXPECT_EQ(ok.errorAs<std::exception>(), nullptr);
}

// ---- the GLib main context -----------------------------------------------------------------

TEST(TaskOutcomeOnMainLoop, RunsTheTaskOnGLibTimersToItsEnd) {
  // await runs the real GLib main context, so these delays take real milliseconds, bounded by the
  // 5s limit.
  auto out = vantrel_test::await(answerAfter(20ms, 3), 5s);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.value, 3);
  auto failed = vantrel_test::await(failAfter(10ms), 5s);
  EXPECT_TRUE(failed.failedWith<GoneForGood>());
}

// Notes whether a waiting frame was resumed or destroyed.
struct FrameMarks {
  bool resumed = false;
  bool destroyed = false;
};
struct MarkDestroyed {
  FrameMarks* marks;
  ~MarkDestroyed() { marks->destroyed = true; }
};
// mark lives in the frame, so its destructor records destruction whether the frame ends by
// returning or by being destroyed while it waits; resumed is set only if the co_await returns.
Task<int> waitForGate(std::shared_ptr<engine::Completer<int>> gate, FrameMarks* marks) {
  MarkDestroyed mark{marks};
  const int value = co_await gate->future();
  marks->resumed = true;
  co_return value;
}

TEST(TaskOutcomeOnMainLoop, ATaskPastTheLimitFailsTheTestAndIsDestroyedWhereItWaits) {
  auto gate = std::make_shared<engine::Completer<int>>();
  FrameMarks marks;
  TaskOutcome<int> out;
  // The gate is never completed within 30ms, so await reports a nonfatal failure with this text.
  EXPECT_NONFATAL_FAILURE(out = vantrel_test::await(waitForGate(gate, &marks), 30ms),
                          "the task did not finish");
  EXPECT_FALSE(out.done);
  EXPECT_TRUE(marks.destroyed) << "the frame went with await's scope";
  // Completing the gate after the frame is gone and pumping 20ms shows that nothing resumes the
  // destroyed frame.
  gate->complete(1);
  vantrel_test::pumpFor(20ms);
  EXPECT_FALSE(marks.resumed);
}

TEST(LoopPump, PumpUntilStopsWhenTheConditionHoldsOrAtTheLimit) {
  bool fired = false;
  g_timeout_add(
      10,
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  EXPECT_TRUE(vantrel_test::pumpUntil([&] { return fired; }, 5s));
  // A condition that never holds makes pumpUntil return false once the 30ms limit passes.
  EXPECT_FALSE(vantrel_test::pumpUntil([] { return false; }, 30ms));
}

TEST(LoopPump, PumpForRunsWhatFallsDueWithinTheTime) {
  int fired = 0;
  auto count = [](gpointer data) {
    ++*static_cast<int*>(data);
    return G_SOURCE_REMOVE;
  };
  g_timeout_add(5, count, &fired);
  // A one-minute timer cannot fall due within 40ms; it is removed afterwards so it never fires
  // into `fired` after this test ends.
  const guint late = g_timeout_add(60 * 1000, count, &fired);
  vantrel_test::pumpFor(40ms);
  EXPECT_EQ(fired, 1);
  g_source_remove(late);
}

// ---- escaped exceptions --------------------------------------------------------------------

void spawnFailingTask() {
  engine::spawn(failingVoid());
}
void spawnFailingTaskOnAScope() {
  // The scope ends when this function returns; failingVoid throws before any suspension.
  engine::TaskScope scope;
  scope.spawn(failingVoid());
}

TEST(UncaughtErrors, AnExceptionEscapingASpawnedTaskFailsTheRunningTest) {
  // The failing hook's message carries the exception's what(), which these patterns match.
  EXPECT_NONFATAL_FAILURE(spawnFailingTask(), "an exception escaped a detached task: no disk");
  EXPECT_NONFATAL_FAILURE(spawnFailingTaskOnAScope(),
                          "an exception escaped a detached task: no disk");
}

TEST(UncaughtErrors, ATestThatSwapsTheHookGetsTheFailingOneBack) {
  std::string seen;
  {
    // keep holds the failing hook and puts it back when the block ends, so the spawn after it
    // fails the test again.
    vantrel_test::KeepUncaughtErrorHook keep;
    engine::setUncaughtErrorHook(
        [&](std::exception_ptr e) { seen = engine::describeException(e); });
    spawnFailingTask();
  }
  EXPECT_EQ(seen, "no disk");
  EXPECT_NONFATAL_FAILURE(spawnFailingTask(), "no disk");
}

}  // namespace
