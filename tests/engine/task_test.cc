/*
 * Checks the coroutine Task machinery: lazy start, exceptions reaching the awaiter, long or deep
 * synchronous chains, detached spawning with its error hook and cancellation, Completer and Future
 * fan-out, virtual-time delay and withTimeout, background work, the Outcome helpers and FakeLoop's
 * timer order. A spawned body runs inside spawn() up to its first real suspension, and whatever
 * resumes later runs on FakeLoop turns driven by runUntilIdle or advance. HookRecorder swaps in an
 * error hook for one test, and drive() wraps a task in a spawned awaiter to collect its result.
 */
#include "engine/task.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/completer.h"
#include "engine/outcome.h"
#include "engine/testing/fake_loop.h"
#include "engine/timing.h"

using engine::Completer;
using engine::Millis;
using engine::Task;
using engine::testing::FakeLoop;

namespace {

// Records escaped exceptions for the duration of a test.
struct HookRecorder {
  std::vector<std::string> errors;
  engine::UncaughtErrorHook previous;
  // The hook captures this, so the recorder has to outlive every task that might fail while it is
  // installed; the destructor puts the earlier hook back.
  HookRecorder() {
    previous = engine::setUncaughtErrorHook(
        [this](std::exception_ptr e) { errors.push_back(engine::describeException(e)); });
  }
  ~HookRecorder() { engine::setUncaughtErrorHook(std::move(previous)); }
};

Task<int> immediate(int v) {
  co_return v;
}

Task<int> sumOfImmediates(int n) {
  int total = 0;
  // 100000 awaits in one frame, each on a task that finishes without suspending.
  for (int i = 0; i < n; ++i) total += co_await immediate(1);
  co_return total;
}

Task<int> nested(int depth) {
  if (depth == 0) co_return 0;
  // Each level adds 1 to the level below it, so depth 100000 gives 100000.
  co_return 1 + co_await nested(depth - 1);
}

Task<void> thrower() {
  // The throw comes before the co_return, so the exception is stored in the task and rethrown
  // where it is awaited.
  throw std::runtime_error("boom");
  co_return;
}

template <class T>
std::optional<T> drive(FakeLoop& loop, Task<T> task) {
  std::optional<T> out;
  engine::spawn([](Task<T> t, std::optional<T>& o) -> Task<void> { o = co_await std::move(t); }(
                                                       std::move(task), out));
  // A task still waiting on a timer after this returns nullopt, since runUntilIdle does not
  // advance virtual time.
  loop.runUntilIdle();
  return out;
}

}  // namespace

TEST(Task, IsLazyUntilAwaited) {
  FakeLoop loop;
  bool started = false;
  auto t = [](bool& s) -> Task<void> {
    s = true;
    co_return;
  }(started);
  // Calling the lambda only creates the task; spawn() runs the body, which here ends before spawn
  // returns.
  EXPECT_FALSE(started);
  engine::spawn(std::move(t));
  EXPECT_TRUE(started);
}

TEST(Task, ExceptionsReachTheAwaiter) {
  FakeLoop loop;
  std::string caught;
  engine::spawn([](std::string& out) -> Task<void> {
    try {
      co_await thrower();
    } catch (const std::runtime_error& e) {
      out = e.what();
    }
  }(caught));
  // thrower fails without suspending, so the catch has already run when spawn returns.
  EXPECT_EQ(caught, "boom");
}

TEST(Task, LongSynchronousChainsDoNotGrowTheStack) {
  FakeLoop loop;
  // Both shapes: many sequential awaits in one frame, and a deep chain of nested awaits.
  EXPECT_EQ(drive(loop, sumOfImmediates(100000)), 100000);
  EXPECT_EQ(drive(loop, nested(100000)), 100000);
}

TEST(Spawn, EscapingExceptionReachesHookAndLoopGoesOn) {
  FakeLoop loop;
  HookRecorder hook;
  engine::spawn([]() -> Task<void> {
    co_await engine::delay(Millis(10));
    throw std::runtime_error("late failure");
  }());
  bool later = false;
  auto timer = loop.schedule(Millis(20), [&] { later = true; });
  // At 10 ms the task throws and the hook records it; at 20 ms the timer still fires, and the
  // failed task no longer counts as detached.
  loop.advance(Millis(30));
  ASSERT_EQ(hook.errors, std::vector<std::string>{"late failure"});
  EXPECT_TRUE(later);
  EXPECT_EQ(engine::detachedTaskCount(), 0u);
}

TEST(Spawn, CancelDestroysSuspendedTasksAndTheirTimers) {
  FakeLoop loop;
  bool resumed = false;
  engine::spawn([](bool& r) -> Task<void> {
    co_await engine::delay(Millis(100));
    r = true;
  }(resumed));
  EXPECT_EQ(engine::detachedTaskCount(), 1u);
  // The delay is the only pending timer; cancelling destroys the frame together with its timer.
  EXPECT_EQ(loop.pendingTimers(), 1u);
  engine::cancelDetachedTasks();
  EXPECT_EQ(loop.pendingTimers(), 0u);
  loop.advance(Millis(200));
  EXPECT_FALSE(resumed);
}

TEST(Completer, ManyAwaitersGetTheOneResultAndSecondCompletionIsIgnored) {
  FakeLoop loop;
  Completer<int> c;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    engine::spawn([](engine::Future<int> f, std::vector<int>& s) -> Task<void> {
      s.push_back(co_await f);
    }(c.future(), seen));
  }
  EXPECT_TRUE(seen.empty());
  c.complete(7);
  c.complete(8);
  // Only the first completion counts; the later value and the error are both ignored.
  c.completeError(std::make_exception_ptr(std::runtime_error("ignored")));
  EXPECT_TRUE(seen.empty()) << "waiters resume at the next turn, not inside complete()";
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<int>{7, 7, 7}));
  // A late awaiter sees the same value without suspending.
  EXPECT_EQ(
      drive(loop, [](engine::Future<int> f) -> Task<int> { co_return co_await f; }(c.future())), 7);
}

TEST(Completer, DroppedWithoutValueFailsAwaitersWithBrokenPromise) {
  FakeLoop loop;
  std::string error;
  {
    Completer<void> c;
    engine::spawn([](engine::Future<void> f, std::string& e) -> Task<void> {
      try {
        co_await f;
        e = "completed";
      } catch (const engine::BrokenPromise&) {
        e = "broken";
      }
    }(c.future(), error));
  }
  // Destroying the completer with no value fails its future with BrokenPromise, and the waiter
  // sees it on the next turn.
  loop.runUntilIdle();
  EXPECT_EQ(error, "broken");
}

TEST(Completer, DestroyedWaiterIsNeverResumed) {
  FakeLoop loop;
  Completer<int> c;
  engine::TaskScope scope;
  int resumed = 0;
  scope.spawn([](engine::Future<int> f, int& r) -> Task<void> {
    co_await f;
    ++r;
  }(c.future(), resumed));
  // The waiter's frame is destroyed before the completion arrives, so nothing is left to resume.
  scope.cancelAll();
  c.complete(1);
  loop.runUntilIdle();
  EXPECT_EQ(resumed, 0);
}

TEST(Timing, DelayResumesAtItsVirtualTime) {
  FakeLoop loop;
  auto start = loop.monotonicNow();
  std::optional<Millis> at;
  engine::spawn([](FakeLoop& l, engine::MonoTime s, std::optional<Millis>& out) -> Task<void> {
    co_await engine::delay(Millis(1750));
    out = std::chrono::duration_cast<Millis>(l.monotonicNow() - s);
  }(loop, start, at));
  // At 1749 ms the delay has not fired; one more millisecond fires it exactly at 1750.
  loop.advance(Millis(1749));
  EXPECT_FALSE(at);
  loop.advance(Millis(1));
  EXPECT_EQ(at, Millis(1750));
}

TEST(Timing, WithTimeoutFiresExactlyAtItsDeadline) {
  FakeLoop loop;
  Completer<int> never;
  auto start = loop.monotonicNow();
  std::optional<Millis> failedAt;
  std::string message;
  engine::spawn([](engine::Future<int> f, FakeLoop& l, engine::MonoTime s,
                   std::optional<Millis>& at, std::string& msg) -> Task<void> {
    try {
      co_await engine::withTimeout(
          [](engine::Future<int> f2) -> Task<int> { co_return co_await f2; }(f), Millis(2000));
    } catch (const engine::TimeoutError& e) {
      at = std::chrono::duration_cast<Millis>(l.monotonicNow() - s);
      msg = e.what();
    }
  }(never.future(), loop, start, failedAt, message));
  loop.advance(Millis(1999));
  EXPECT_FALSE(failedAt);
  loop.advance(Millis(1));
  EXPECT_EQ(failedAt, Millis(2000));
  // The message is a fixed text that shows the 2000 ms timeout as 0:00:02.000000.
  EXPECT_EQ(message, "TimeoutException after 0:00:02.000000: Future not completed");
}

TEST(Timing, WithTimeoutPassesResultsAndErrorsThroughAndCancelsItsTimer) {
  FakeLoop loop;
  Completer<int> c;
  std::optional<int> value;
  engine::spawn([](engine::Future<int> f, std::optional<int>& v) -> Task<void> {
    v = co_await engine::withTimeout(
        [](engine::Future<int> f2) -> Task<int> { co_return co_await f2; }(f), Millis(500));
  }(c.future(), value));
  loop.advance(Millis(100));
  c.complete(42);
  loop.runUntilIdle();
  EXPECT_EQ(value, 42);
  // A result arriving at 100 ms beats the 500 ms deadline, and the deadline timer is removed too.
  EXPECT_EQ(loop.pendingTimers(), 0u);

  std::string error;
  engine::spawn([](std::string& e) -> Task<void> {
    try {
      // An error from the wrapped task passes through unchanged as "boom", not as a TimeoutError.
      co_await engine::withTimeout(thrower(), Millis(500));
    } catch (const std::exception& ex) {
      e = ex.what();
    }
  }(error));
  loop.runUntilIdle();
  EXPECT_EQ(error, "boom");
}

TEST(Timing, RunInBackgroundReturnsValuesAndExceptions) {
  FakeLoop loop;
  std::optional<int> v;
  std::string err;
  engine::spawn([](std::optional<int>& out, std::string& e) -> Task<void> {
    // The value comes back through co_await, and an exception thrown in the background is rethrown
    // at the await.
    out = co_await engine::runInBackground([] { return 6 * 7; });
    try {
      co_await engine::runInBackground([] { throw std::runtime_error("disk"); });
    } catch (const std::exception& ex) {
      e = ex.what();
    }
  }(v, err));
  loop.runUntilIdle();
  EXPECT_EQ(v, 42);
  EXPECT_EQ(err, "disk");
}

// attempt() hands over what the task ended with, after the task's own waits, without rethrowing;
// the exception keeps its type. ignoreFailure and forwardInto are the two other ends of the same
// idea.
TEST(Outcome, AttemptKeepsTheValueOrTheExceptionOfTheTaskAfterItsWaits) {
  FakeLoop loop;
  auto later = [](int v, bool fail) -> Task<int> {
    co_await engine::delay(Millis(10));
    if (fail) throw std::invalid_argument("bad input");
    co_return v;
  };
  std::optional<engine::Outcome<int>> good, bad;
  std::optional<engine::Outcome<void>> voidBad;
  engine::spawn([](auto task, auto& out) -> Task<void> {
    out = co_await engine::attempt(std::move(task));
  }(later(7, false), good));
  engine::spawn([](auto task, auto& out) -> Task<void> {
    out = co_await engine::attempt(std::move(task));
  }(later(7, true), bad));
  engine::spawn(
      [](auto& out) -> Task<void> { out = co_await engine::attempt(thrower()); }(voidBad));
  // good and bad wait on their 10 ms delay, so none of their results exist before the advance.
  EXPECT_FALSE(good.has_value());  // still waiting on its delay
  loop.advance(Millis(10));

  ASSERT_TRUE(good && bad && voidBad);
  EXPECT_TRUE(good->ok());
  EXPECT_EQ(good->value(), 7);
  EXPECT_FALSE(bad->ok());
  EXPECT_THROW(bad->value(), std::invalid_argument);
  EXPECT_EQ(engine::describeException(bad->error()), "bad input");
  // An Outcome holding an error converts to false.
  EXPECT_FALSE(static_cast<bool>(*voidBad));
  EXPECT_THROW(voidBad->value(), std::runtime_error);

  // A completer's future the same way.
  auto dropped = std::make_unique<Completer<int>>();
  std::optional<engine::Outcome<int>> fromFuture;
  engine::spawn([](auto future, auto& out) -> Task<void> {
    out = co_await engine::attempt(std::move(future));
  }(dropped->future(), fromFuture));
  // Dropping the completer fails its future with BrokenPromise, which attempt() keeps instead of
  // rethrowing.
  dropped.reset();
  loop.runUntilIdle();
  ASSERT_TRUE(fromFuture);
  EXPECT_THROW(fromFuture->value(), engine::BrokenPromise);
}

TEST(Outcome, IgnoreFailureSwallowsAndForwardIntoCompletesWithValueOrError) {
  FakeLoop loop;
  HookRecorder hook;
  // The failure is swallowed here, so the hook stays empty, as checked at the end.
  engine::spawn(engine::ignoreFailure(thrower()));

  auto value = std::make_shared<Completer<int>>();
  auto failed = std::make_shared<Completer<void>>();
  engine::spawn(engine::forwardInto(immediate(5), value));
  // forwardInto completes the shared completer with the task's value, or with its error as for
  // thrower.
  engine::spawn(engine::forwardInto(thrower(), failed));
  std::optional<int> got;
  std::string error;
  engine::spawn([](auto v, auto f, auto& g, auto& e) -> Task<void> {
    g = co_await v->future();
    try {
      co_await f->future();
    } catch (const std::runtime_error& x) {
      e = x.what();
    }
  }(value, failed, got, error));
  loop.runUntilIdle();
  EXPECT_EQ(got, 5);
  EXPECT_EQ(error, "boom");
  EXPECT_TRUE(hook.errors.empty());
}

TEST(FakeLoopOrdering, TimersFireInDeadlineThenPostingOrder) {
  FakeLoop loop;
  std::string order;
  auto a = loop.schedule(Millis(20), [&] { order += "a"; });
  auto b = loop.schedule(Millis(10), [&] { order += "b"; });
  auto c = loop.schedule(Millis(10), [&] { order += "c"; });
  auto d = loop.schedule(Millis(15), [&] { order += "d"; });
  d.cancel();
  loop.post([&] { order += "p"; });
  loop.advance(Millis(25));
  // The post runs first, then b and c, both due at 10 ms, in the order they were scheduled; d was
  // cancelled and a fires at 20 ms, giving "pbca".
  EXPECT_EQ(order, "pbca");
}
