/*
 * Tests the Bloc event-to-state contract on a FakeLoop with virtual time. Events passed to add run
 * as handle coroutines only once the loop runs, and they start in add order. A handler may await a
 * delay, so handlers can overlap. An emitted state equal to the current one is not republished.
 * Close and destruction stop in-flight handlers and queued events. TestBloc records each event's
 * label in started when its handler begins, and tags every emitted State with a running count.
 */
#include "engine/bloc.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/testing/fake_loop.h"
#include "engine/timing.h"

using engine::Millis;
using engine::Task;
using engine::testing::FakeLoop;

namespace {

struct Fetch {
  std::string label;
  int waitMs;
};
struct Set {
  std::string label;
};
using Event = std::variant<Fetch, Set>;

struct State {
  std::string label;
  int version = 0;  // not compared: equal labels are the same state
  bool operator==(const State& o) const { return label == o.label; }
};

class TestBloc : public engine::Bloc<Event, State> {
 public:
  TestBloc() : Bloc(State{"initial"}) {}
  std::vector<std::string> started;

 protected:
  // Fetch records its label at once, then suspends for waitMs of loop time before emitting. Set
  // emits without suspending. Each emit carries a fresh version, so two states with the same label
  // differ only in the field that equality ignores.
  Task<void> handle(Event event) override {
    if (auto* f = std::get_if<Fetch>(&event)) {
      started.push_back(f->label);
      co_await engine::delay(Millis(f->waitMs));
      emit(State{f->label, ++versions_});
    } else if (auto* s = std::get_if<Set>(&event)) {
      started.push_back(s->label);
      emit(State{s->label, ++versions_});
    }
  }

 private:
  int versions_ = 0;
};

}  // namespace

TEST(Bloc, HandlersStartAfterTheCallerInAddOrder) {
  FakeLoop loop;
  TestBloc bloc;
  bloc.add(Set{"a"});
  bloc.add(Set{"b"});
  // add alone runs no handler, so nothing has started and the state is unchanged until the loop
  // runs.
  EXPECT_TRUE(bloc.started.empty());
  EXPECT_EQ(bloc.state().label, "initial");
  loop.runUntilIdle();
  EXPECT_EQ(bloc.started, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(bloc.state().label, "b");
}

TEST(Bloc, OverlappingHandlersInterleaveAndTheLaterFinishingWins) {
  FakeLoop loop;
  TestBloc bloc;
  std::vector<std::string> published;
  auto sub = bloc.listen([&](const State& s) { published.push_back(s.label); });
  bloc.add(Fetch{"slow", 300});
  bloc.add(Fetch{"fast", 100});
  loop.runUntilIdle();
  EXPECT_EQ(bloc.started, (std::vector<std::string>{"slow", "fast"}))
      << "both started before either finished";
  // At t=100 only "fast" has finished its delay. "slow" emits at t=300 and overwrites it, so the
  // handler that finishes later decides the final state.
  loop.advance(Millis(100));
  EXPECT_EQ(published, std::vector<std::string>{"fast"});
  loop.advance(Millis(200));
  EXPECT_EQ(published, (std::vector<std::string>{"fast", "slow"}));
  EXPECT_EQ(bloc.state().label, "slow");
}

TEST(Bloc, EqualStateIsNotRepublished) {
  FakeLoop loop;
  TestBloc bloc;
  std::vector<std::string> published;
  auto sub = bloc.listen([&](const State& s) { published.push_back(s.label); });
  bloc.add(Set{"x"});
  bloc.add(Set{"x"});
  // Trace: the first "x" publishes and the second equals it, so it is dropped. The first "initial"
  // differs from the current "x" and publishes; the second is dropped. The result is {x, initial}.
  bloc.add(Set{"initial"});
  bloc.add(Set{"initial"});
  loop.runUntilIdle();
  EXPECT_EQ(published, (std::vector<std::string>{"x", "initial"}));
}

TEST(Bloc, ClosedBlocHandlesAndPublishesNothing) {
  FakeLoop loop;
  TestBloc bloc;
  std::vector<std::string> published;
  auto sub = bloc.listen([&](const State& s) { published.push_back(s.label); });
  bloc.add(Fetch{"in-flight", 100});
  loop.runUntilIdle();
  bloc.add(Set{"queued-before-close"});
  // After close, "queued-before-close" never starts, and the in-flight fetch's emit at t=100 is
  // not published.
  bloc.close();
  bloc.add(Set{"after-close"});
  loop.advance(Millis(200));
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(bloc.started, std::vector<std::string>{"in-flight"});
  EXPECT_EQ(bloc.state().label, "initial");
}

TEST(Bloc, DestroyingTheBlocCancelsWaitingHandlersAndQueuedEvents) {
  FakeLoop loop;
  {
    TestBloc bloc;
    bloc.add(Fetch{"waiting", 100});
    loop.runUntilIdle();
    bloc.add(Set{"queued"});
    // The one timer is the "waiting" fetch's delay. "queued" has no timer because the loop has not
    // run since it was added.
    EXPECT_EQ(loop.pendingTimers(), 1u);
  }
  EXPECT_EQ(loop.pendingTimers(), 0u);
  loop.advance(Millis(200));  // nothing may touch the destroyed bloc
}
