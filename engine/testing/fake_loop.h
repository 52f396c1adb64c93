#pragma once
// A loop with virtual time for tests: nothing happens until the test runs the loop, and timers fire
// exactly at their virtual deadline, in deadline order (posting order for equal deadlines).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/loop.h"

namespace engine::testing {

class FakeLoop final : public Loop {
 public:
  // Installs itself as the current loop; the previous one is restored on destruction.
  explicit FakeLoop(WallTime start = defaultStart());
  ~FakeLoop() override;

  static WallTime defaultStart();

  WallTime now() const override { return now_; }
  MonoTime monotonicNow() const override { return mono_; }
  Timer schedule(Millis delay, std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  void postFromThread(std::function<void()> fn) override;
  // Runs the work inline (deterministic) and delivers done at the next turn.
  void runOnWorker(std::function<void()> work, std::function<void()> done) override;

  // Runs posted work until none is left; timers do not fire and time does not move.
  void runUntilIdle();
  // Moves time forward by d, firing every timer that falls due on the way at its own time.
  void advance(Millis d);
  // Fires timers one after another (moving time) until none is left; stops after maxSteps.
  void runAll(int maxSteps = 100000);
  // Sets the wall clock without firing anything (the monotonic clock is unaffected).
  void setNow(WallTime t) { now_ = t; }

  size_t pendingTimers() const;
  size_t pendingPosts() const { return posted_.size(); }

 private:
  struct Entry {
    std::function<void()> fn;
    bool cancelled = false;
  };
  struct Handle;
  using Key = std::pair<int64_t, uint64_t>;  // due (µs of virtual monotonic time), sequence

  bool fireNextDue(int64_t limitUs);
  int64_t monoUs() const;

  WallTime now_;
  MonoTime mono_;
  uint64_t seq_ = 0;
  std::map<Key, std::shared_ptr<Entry>> timers_;
  std::deque<std::function<void()>> posted_;
  std::mutex threadMutex_;
  std::deque<std::function<void()>> fromThreads_;
  Loop* previous_ = nullptr;
  bool hadPrevious_ = false;
};

}  // namespace engine::testing
