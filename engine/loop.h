#pragma once
// The one event loop every part of the app runs on. Production code uses GLibLoop (the GTK main
// context); tests use testing::FakeLoop, whose clock only moves when the test says so.

#include <chrono>
#include <functional>
#include <memory>

namespace engine {

using WallClock = std::chrono::system_clock;
using WallTime = std::chrono::time_point<WallClock, std::chrono::microseconds>;
using MonoTime = std::chrono::steady_clock::time_point;
using Millis = std::chrono::milliseconds;

namespace detail {
struct TimerHandle {
  virtual ~TimerHandle() = default;
  virtual void cancel() = 0;
  virtual bool active() const = 0;
};
}  // namespace detail

// A scheduled callback. Destroying or cancelling it removes the pending callback; a timer that
// already fired is inactive and cancelling it does nothing.
class Timer {
 public:
  Timer() = default;
  explicit Timer(std::unique_ptr<detail::TimerHandle> h) : handle_(std::move(h)) {}
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      cancel();
      handle_ = std::move(other.handle_);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  void cancel() {
    if (handle_) handle_->cancel();
    handle_.reset();
  }
  bool active() const { return handle_ && handle_->active(); }

 private:
  std::unique_ptr<detail::TimerHandle> handle_;
};

class Loop {
 public:
  virtual ~Loop() = default;

  // Wall-clock "now" (what every "now" of the app means); microsecond precision.
  virtual WallTime now() const = 0;
  virtual MonoTime monotonicNow() const = 0;

  // Runs fn once after delay (0 or negative: at the next turn, after already posted work).
  [[nodiscard]] virtual Timer schedule(Millis delay, std::function<void()> fn) = 0;
  // Runs fn at the next turn of the loop, in posting order, before any timer that is due.
  virtual void post(std::function<void()> fn) = 0;
  // The only entry that other threads may use: hands fn to the loop's thread.
  virtual void postFromThread(std::function<void()> fn) = 0;
  // Runs work on a worker thread; done(…) is called on the loop thread afterwards.
  virtual void runOnWorker(std::function<void()> work, std::function<void()> done) = 0;

  // The loop of this process; set by GLibLoop::install or FakeLoop's constructor.
  static Loop& current();
  static bool hasCurrent();
  static void setCurrent(Loop* loop);
};

inline WallTime now() {
  return Loop::current().now();
}

}  // namespace engine
