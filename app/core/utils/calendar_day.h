#pragma once
// A local calendar day: what the digest's day filter and its day picker compare.

#include <compare>

#include "engine/loop.h"

namespace vantrel {

struct CalendarDay {
  int year = 1970, month = 1, day = 1;  // month 1…12
  auto operator<=>(const CalendarDay&) const = default;

  // The local day of an instant (through the app's one local-time conversion).
  static CalendarDay of(engine::WallTime when);
  // Local midnight of the day.
  engine::WallTime midnight() const;
};

}  // namespace vantrel
