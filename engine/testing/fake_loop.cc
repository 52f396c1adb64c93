/*
 * Implements virtual time with two clocks, a map of timers and a queue of posted callbacks. The
 * clocks move only inside advance and runAll. Timers are ordered by due time in microseconds, then
 * by a scheduling sequence number. The returned handles see their entries only weakly. After each
 * timer fires, all posted work runs before the next timer, so work posted by a callback runs at
 * that callback's time.
 */
#include "engine/testing/fake_loop.h"

#include "engine/task.h"

namespace engine::testing {

struct FakeLoop::Handle final : detail::TimerHandle {
  std::weak_ptr<Entry> entry;
  explicit Handle(std::weak_ptr<Entry> e) : entry(std::move(e)) {}
  void cancel() override {
    if (auto e = entry.lock()) {
      e->cancelled = true;
      // Dropping fn at once releases whatever it captured, although the entry stays in the map
      // until its due time.
      e->fn = nullptr;
    }
  }
  bool active() const override {
    auto e = entry.lock();
    return e && !e->cancelled;
  }
};

WallTime FakeLoop::defaultStart() {
  // 2025-03-07T10:00:00Z: a fixed, ordinary weekday morning.
  return WallTime(std::chrono::seconds(1741341600));
}

FakeLoop::FakeLoop(WallTime start) : now_(start), mono_(std::chrono::hours(1000)) {
  hadPrevious_ = Loop::hasCurrent();
  previous_ = hadPrevious_ ? &Loop::current() : nullptr;
  Loop::setCurrent(this);
}

FakeLoop::~FakeLoop() {
  // Detached work started under this loop must not outlive it (nor leak into the next test).
  cancelDetachedTasks();
  // Dropping a callback may destroy frames or completers that post or schedule again while we
  // are still current; keep draining until nothing is left.
  for (int round = 0; round < 100 && (!posted_.empty() || !timers_.empty()); ++round) {
    // Moving the containers out first lets destructors that post or schedule again refill the
    // emptied members. The loop gives up after 100 rounds.
    auto posted = std::move(posted_);
    posted_.clear();
    posted.clear();
    auto timers = std::move(timers_);
    timers_.clear();
    timers.clear();
  }
  Loop::setCurrent(previous_);
}

int64_t FakeLoop::monoUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(mono_.time_since_epoch()).count();
}

Timer FakeLoop::schedule(Millis delay, std::function<void()> fn) {
  auto entry = std::make_shared<Entry>();
  entry->fn = std::move(fn);
  // A negative delay counts as zero. Such a timer is due now but still waits for the loop to run.
  int64_t d = delay.count() < 0 ? 0 : delay.count() * 1000;
  timers_.emplace(Key{monoUs() + d, seq_++}, entry);
  return Timer(std::make_unique<Handle>(entry));
}

void FakeLoop::post(std::function<void()> fn) {
  posted_.push_back(std::move(fn));
}

void FakeLoop::postFromThread(std::function<void()> fn) {
  std::lock_guard lock(threadMutex_);
  fromThreads_.push_back(std::move(fn));
}

void FakeLoop::runOnWorker(std::function<void()> work, std::function<void()> done) {
  work();
  post(std::move(done));
}

void FakeLoop::runUntilIdle() {
  for (;;) {
    {
      std::lock_guard lock(threadMutex_);
      // The lock is held only while moving items, so callbacks run without it.
      while (!fromThreads_.empty()) {
        posted_.push_back(std::move(fromThreads_.front()));
        fromThreads_.pop_front();
      }
    }
    if (posted_.empty()) return;
    auto fn = std::move(posted_.front());
    posted_.pop_front();
    fn();
  }
}

bool FakeLoop::fireNextDue(int64_t limitUs) {
  while (!timers_.empty()) {
    auto it = timers_.begin();
    if (it->first.first > limitUs) return false;
    auto entry = it->second;
    auto due = it->first.first;
    timers_.erase(it);
    // Cancelled entries are dropped without moving time.
    if (entry->cancelled || !entry->fn) continue;
    auto delta = due - monoUs();
    // An overdue timer fires at the current time. Time never moves backwards, and the wall clock
    // moves together with the monotonic clock.
    if (delta > 0) {
      mono_ += std::chrono::microseconds(delta);
      now_ += std::chrono::microseconds(delta);
    }
    auto fn = std::move(entry->fn);
    entry->cancelled = true;  // fired: no longer active
    fn();
    runUntilIdle();
    return true;
  }
  return false;
}

void FakeLoop::advance(Millis d) {
  runUntilIdle();
  // For example, advance(250ms) with timers at 100 and 300 fires the first at 100, keeps the
  // second, then sets the clocks to 250.
  const int64_t target = monoUs() + d.count() * 1000;
  while (fireNextDue(target)) {
  }
  auto rest = target - monoUs();
  if (rest > 0) {
    mono_ += std::chrono::microseconds(rest);
    now_ += std::chrono::microseconds(rest);
  }
  runUntilIdle();
}

void FakeLoop::runAll(int maxSteps) {
  runUntilIdle();
  // Cancelled entries that are skipped do not count as steps.
  for (int i = 0; i < maxSteps && fireNextDue(INT64_MAX); ++i) {
  }
}

size_t FakeLoop::pendingTimers() const {
  size_t n = 0;
  for (const auto& [key, e] : timers_) n += (!e->cancelled && e->fn) ? 1 : 0;
  return n;
}

}  // namespace engine::testing
