/*
 * Converts between instants and local calendar days through the date_time helpers.
 */
#include "app/core/utils/calendar_day.h"

#include "app/core/utils/date_time.h"

namespace vantrel {

CalendarDay CalendarDay::of(engine::WallTime when) {
  const std::tm tm = toLocalTm(when);
  // tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

engine::WallTime CalendarDay::midnight() const {
  // A day with no local midnight gives the zero instant.
  return localMidnight(year, month, day).value_or(engine::WallTime{});
}

}  // namespace vantrel
