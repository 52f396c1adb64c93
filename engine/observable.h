#pragma once
// A value that notifies its listeners whenever it is replaced by a different one.

#include "engine/stream.h"

namespace engine {

template <class T>
class Observable {
 public:
  Observable() = default;
  explicit Observable(T initial) : value_(std::move(initial)) {}

  const T& value() const { return value_; }

  // Replaces the value; listeners hear of it only when it differs from the current one.
  void set(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    changes_.add(value_);
  }

  [[nodiscard]] Subscription listen(typename Stream<T>::Listener fn) {
    return changes_.listen(std::move(fn));
  }

 private:
  T value_{};
  Stream<T> changes_;
};

}  // namespace engine
