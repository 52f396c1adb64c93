/*
 * For the lifetime of the object, replaces the log sink with one that appends each line to a
 * vector under a mutex. The previous sink is restored on destruction.
 */
#pragma once
// Collects log lines for the lifetime of the object (and keeps them off stdout).

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine::testing {

class LogCapture {
 public:
  LogCapture() {
    // The sink holds this pointer, so the object must not be copied or moved while the sink is
    // installed.
    previous_ = setLogSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // Nested captures restore correctly only when destroyed in reverse order.
  ~LogCapture() { setLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns a copy, so callers can read it while logging goes on.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  bool containsPrefix(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    // rfind at position 0 matches only at the start of a line.
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace engine::testing
