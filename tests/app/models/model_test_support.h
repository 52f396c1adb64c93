#pragma once
// Shared by the record tests: a fixed local zone and instants written as UTC text.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/utils/date_time.h"
#include "engine/loop.h"

namespace vantrel::testing {

// Sets TZ for the lifetime of the object. POSIX zone strings ("EST5EDT,M3.2.0,M11.1.0") need no
// time-zone database.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// An instant from a text that must parse (tests only).
inline engine::WallTime at(const std::string& iso) {
  auto t = parseDateTime(iso);
  if (!t) throw std::invalid_argument("test instant does not parse: " + iso);
  return *t;
}

}  // namespace vantrel::testing
