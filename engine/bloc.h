#pragma once
// Bloc<Event, State>: the controller base.
//
// add(event) queues the start of the handler on the loop: handlers start after the caller returns,
// in the order their events were added, and then run concurrently, interleaving at their waits (a
// later-finishing handler's emit wins). emit(state) publishes only a state that differs by value
// from the current one. After close() no event is handled and nothing is published. Destroying the
// bloc destroys the handlers that are still waiting.

#include <memory>

#include "engine/loop.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace engine {

template <class Event, class State>
class Bloc {
 public:
  explicit Bloc(State initial) : state_(std::move(initial)) {}
  virtual ~Bloc() {
    *alive_ = false;
    handlers_.cancelAll();
  }
  Bloc(const Bloc&) = delete;
  Bloc& operator=(const Bloc&) = delete;

  const State& state() const { return state_; }
  Stream<State>& stream() { return stream_; }
  [[nodiscard]] Subscription listen(typename Stream<State>::Listener fn) {
    return stream_.listen(std::move(fn));
  }

  void add(Event event) {
    if (closed_) return;
    std::weak_ptr<bool> alive = alive_;
    Loop::current().post([this, alive, ev = std::move(event)]() mutable {
      auto a = alive.lock();
      if (!a || !*a || closed_) return;
      handlers_.spawn(handle(std::move(ev)));
    });
  }

  // Stops handling and publishing. Handlers already running go on to their end, but what they
  // emit is dropped.
  virtual void close() { closed_ = true; }
  bool isClosed() const { return closed_; }

 protected:
  virtual Task<void> handle(Event event) = 0;

  void emit(State next) {
    if (closed_) return;
    if (next == state_) return;
    state_ = std::move(next);
    stream_.add(state_);
  }

 private:
  State state_;
  Stream<State> stream_;
  TaskScope handlers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool closed_ = false;
};

}  // namespace engine
