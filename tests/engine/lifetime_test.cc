// Object lifetimes through tasks, completers and blocs: every value a coroutine makes, moves or
// hands on is destroyed exactly once, whether the work finishes, fails, is never started or is
// cancelled in the middle of a wait.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/bloc.h"
#include "engine/completer.h"
#include "engine/task.h"
#include "engine/testing/fake_loop.h"
#include "engine/timing.h"

using engine::Completer;
using engine::Millis;
using engine::Task;
using engine::testing::FakeLoop;

namespace {

// Counts the objects alive (every construction, copy and move makes one; every destruction ends
// one) and the copies and moves made.
struct Counted {
  // alive goes up in each of the three constructors and down in the destructor; the assignment
  // operators leave it as it is because they neither make nor end an object.
  static inline int alive = 0;
  static inline int copies = 0;
  int value = 0;
  explicit Counted(int v = 0) : value(v) { ++alive; }
  Counted(const Counted& o) : value(o.value) {
    ++alive;
    ++copies;
  }
  Counted(Counted&& o) noexcept : value(o.value) { ++alive; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --alive; }
  bool operator==(const Counted& o) const { return value == o.value; }
};

class LifetimeTest : public ::testing::Test {
 protected:
  // The counters are static and would otherwise carry over between tests.
  void SetUp() override {
    Counted::alive = 0;
    Counted::copies = 0;
  }
  void TearDown() override {
    // Still-suspended detached tasks are destroyed first so any Counted in their frames is gone
    // before the leak check.
    engine::cancelDetachedTasks();
    EXPECT_EQ(Counted::alive, 0) << "every Counted made in the test is gone";
  }
  FakeLoop loop_;
};

Task<Counted> make(int v) {
  Counted local(v);
  // The chain test expects this co_return to move local into the result, never copy it.
  co_return local;
}

Task<Counted> addOne(Task<Counted> inner) {
  Counted got = co_await std::move(inner);
  co_return Counted(got.value + 1);
}

// held is a parameter, so it lives in the coroutine frame across the delay and goes only when the
// frame is destroyed.
Task<Counted> failAfterAWait(Counted held) {
  co_await engine::delay(Millis(10));
  throw std::runtime_error("late failure with " + std::to_string(held.value));
}

TEST_F(LifetimeTest, TaskResultsPassUpAChainWithoutCopiesAndAreDestroyedOnce) {
  std::optional<Counted> out;
  engine::spawn([](std::optional<Counted>& o) -> Task<void> {
    // make(1) gives 1, the inner addOne gives 2, the outer one 3, and each step moves its result
    // upward.
    o.emplace(co_await addOne(addOne(make(1))));
  }(out));
  loop_.runUntilIdle();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->value, 3);
  EXPECT_EQ(Counted::copies, 0) << "results are moved, never copied";
  EXPECT_EQ(Counted::alive, 1) << "only the kept result is left";
  // Released here so TearDown's count of zero holds.
  out.reset();
}

TEST_F(LifetimeTest, ATaskNeverAwaitedDestroysItsArguments) {
  {
    // Only the Task objects exist; the inner task is held as addOne's parameter and is destroyed,
    // unstarted, along with never.
    Task<Counted> never = addOne(make(5));
    EXPECT_EQ(Counted::alive, 0) << "lazy: no body has run, so no local exists yet";
  }
  {
    // The temporary Counted(2) is moved into the frame's parameter and dies at the end of this
    // statement, leaving the one in the frame.
    Task<Counted> dropped = failAfterAWait(Counted(2));
    EXPECT_EQ(Counted::alive, 1) << "the argument moved into the frame";
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST_F(LifetimeTest, AFailureAfterAWaitDestroysWhatTheFrameHeld) {
  bool failed = false;
  engine::spawn([](bool& f) -> Task<void> {
    try {
      co_await failAfterAWait(Counted(4));
    } catch (const std::runtime_error&) {
      f = true;
    }
  }(failed));
  EXPECT_EQ(Counted::alive, 2)
      << "the temporary lives in the awaiting frame until its expression ends, the moved "
         "argument in the suspended one";
  // The delay fires at 10 ms, and running the loop takes the frame to its throw and the awaiting
  // frame to its catch.
  loop_.advance(Millis(10));
  loop_.runUntilIdle();
  EXPECT_TRUE(failed);
  // The failing frame was destroyed with its parameter, and the temporary ended with its co_await
  // expression.
  EXPECT_EQ(Counted::alive, 0);
}

TEST_F(LifetimeTest, CancellingMidWaitDestroysTheFramesAndALaterCompletionResumesNothing) {
  Completer<Counted> answer;
  int resumed = 0;
  {
    engine::TaskScope scope;
    for (int i = 0; i < 3; ++i) {
      // Each of the three frames gets its own Counted(i) and waits on the same shared future.
      scope.spawn([](engine::Future<Counted> f, Counted mine, int& r) -> Task<void> {
        Counted got = co_await f;
        ++r;
        (void)mine;
        (void)got;
      }(answer.future(), Counted(i), resumed));
    }
    EXPECT_EQ(Counted::alive, 3) << "each waiting frame holds its own argument";
    EXPECT_EQ(scope.size(), 3u);
  }  // the scope's end cancels all three in the middle of their wait
  EXPECT_EQ(Counted::alive, 0);
  // Completing after the frames are gone resumes nothing; the value stays in the completer's state
  // until answer goes out of scope at the end of the test.
  answer.complete(Counted(9));
  loop_.runUntilIdle();
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(Counted::alive, 1) << "only the completed value, held by the completer's state";
}

TEST_F(LifetimeTest, ACompletedValueIsSharedByItsWaitersAndGoesWithTheLastHolder) {
  std::vector<int> seen;
  {
    Completer<Counted> answer;
    for (int i = 0; i < 3; ++i) {
      engine::spawn([](engine::Future<Counted> f, std::vector<int>& s) -> Task<void> {
        const Counted got = co_await f;
        s.push_back(got.value);
      }(answer.future(), seen));
    }
    // complete() stores one value; the three waiters resume during runUntilIdle, each with its own
    // got, which ends with its body.
    answer.complete(Counted(7));
    loop_.runUntilIdle();
    EXPECT_EQ(Counted::alive, 1) << "the waiters' copies are gone; the state keeps the value";
  }
  EXPECT_EQ(seen, (std::vector<int>{7, 7, 7}));
  // With the completer gone its stored value goes too, as the last holder.
  EXPECT_EQ(Counted::alive, 0);
}

// A bloc whose handler waits on a completer with its event in the frame.
class WaitingBloc : public engine::Bloc<Counted, int> {
 public:
  WaitingBloc() : Bloc(0) {}
  Completer<Counted> gate;
  int handled = 0;

 protected:
  Task<void> handle(Counted event) override {
    Counted answer = co_await gate.future();
    ++handled;
    emit(event.value + answer.value);
  }
};

TEST_F(LifetimeTest, ABlocDestroyedWithHandlersWaitingDestroysTheirEventsAndIsNeverResumed) {
  auto bloc = std::make_unique<WaitingBloc>();
  // Neither add runs its handler at once; each event stays in a posted start until the loop runs.
  bloc->add(Counted(1));
  bloc->add(Counted(2));
  EXPECT_EQ(Counted::alive, 2) << "queued events wait in their posted starts";
  loop_.runUntilIdle();
  EXPECT_EQ(Counted::alive, 2) << "both handlers hold their event while they wait";
  // Destroying the bloc destroys both suspended handler frames with their events; gate is a member
  // and goes with it, so nothing is left to resume them.
  bloc.reset();
  EXPECT_EQ(Counted::alive, 0);
}

TEST_F(LifetimeTest, AnEventQueuedForABlocThatIsGoneIsDestroyedWithoutBeingHandled) {
  auto bloc = std::make_unique<WaitingBloc>();
  bloc->add(Counted(3));
  // The bloc is gone before the loop ever ran its posted start.
  bloc.reset();
  loop_.runUntilIdle();  // the posted start runs, finds the bloc gone and drops the event
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
