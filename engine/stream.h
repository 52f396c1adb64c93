#pragma once
// Broadcast streams with RAII subscriptions.
//
// Stream<T> delivers each added value synchronously to the listeners present at that moment.
// ReplayStream<T> also remembers the latest value and gives it to a new listener first (at the next
// turn of the loop, unless a newer value reached that listener before).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/completer.h"
#include "engine/loop.h"
#include "engine/task.h"

namespace engine {

// Ends a listener's registration when destroyed or cancelled.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class T>
class Stream {
 public:
  using Listener = std::function<void(const T&)>;

  Stream() : core_(std::make_shared<Core>()) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  [[nodiscard]] Subscription listen(Listener fn) { return listenEntry(std::move(fn)).second; }

  void add(const T& value) {
    // Copy first: a listener may subscribe or cancel while we deliver.
    auto entries = core_->entries;
    for (auto& e : entries) {
      if (e->active) {
        e->delivered = true;
        e->fn(value);
      }
    }
  }

  size_t listenerCount() const {
    size_t n = 0;
    for (auto& e : core_->entries) n += e->active ? 1 : 0;
    return n;
  }

  // Waits for the next value for which pred holds.
  Task<T> firstWhere(std::function<bool(const T&)> pred) {
    Completer<T> done;
    auto future = done.future();
    auto shared = std::make_shared<Completer<T>>(std::move(done));
    auto sub = listen([shared, pred](const T& v) {
      if (pred(v)) shared->complete(v);
    });
    co_return co_await future;
  }

 protected:
  struct Entry {
    Listener fn;
    bool active = true;
    bool delivered = false;
  };
  struct Core {
    std::vector<std::shared_ptr<Entry>> entries;
  };

  std::pair<std::shared_ptr<Entry>, Subscription> listenEntry(Listener fn) {
    auto entry = std::make_shared<Entry>();
    entry->fn = std::move(fn);
    core_->entries.push_back(entry);
    std::weak_ptr<Core> weakCore = core_;
    std::weak_ptr<Entry> weakEntry = entry;
    Subscription sub([weakCore, weakEntry] {
      auto e = weakEntry.lock();
      if (!e) return;
      e->active = false;
      if (auto c = weakCore.lock()) {
        std::erase_if(c->entries, [&](const auto& x) { return x == e; });
      }
    });
    return {entry, std::move(sub)};
  }

  std::shared_ptr<Core> core_;
};

template <class T>
class ReplayStream : public Stream<T> {
 public:
  using typename Stream<T>::Listener;

  void add(const T& value) {
    *latest_ = value;
    Stream<T>::add(value);
  }
  const std::optional<T>& latest() const { return *latest_; }

  [[nodiscard]] Subscription listen(Listener fn) {
    auto [entry, sub] = this->listenEntry(std::move(fn));
    if (latest_->has_value()) {
      std::weak_ptr<typename Stream<T>::Entry> weak = entry;
      std::weak_ptr<std::optional<T>> latest = latest_;
      Loop::current().post([weak, latest] {
        auto e = weak.lock();
        auto l = latest.lock();
        if (!e || !l || !e->active || e->delivered || !l->has_value()) return;
        e->delivered = true;
        e->fn(**l);
      });
    }
    return std::move(sub);
  }

 private:
  std::shared_ptr<std::optional<T>> latest_ = std::make_shared<std::optional<T>>();
};

}  // namespace engine
