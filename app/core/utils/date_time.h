#pragma once
// Reading and writing the date-times the backend and the local stores exchange, and the one place
// that turns an instant into local calendar time. Everything local goes through the C library's
// zone (TZ), so tests can fix the zone with setenv("TZ", …) followed by tzset().
//
// Readers never throw: text that is not a date-time gives no value.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "engine/loop.h"

namespace vantrel {

// ISO-8601 as the backend sends it:
//   2025-03-07                          local midnight
//   2025-03-07T10:00[:00[.123456]]      local time (no zone)
//   2025-03-07T10:00:00Z                UTC
//   2025-03-07 10:00:00+00              offset "+HH", "+HHMM" or "+HH:MM" (PostgreSQL's text form)
// "T" may also be "t" or a blank; a fraction may use "." or ","; digits beyond microseconds are
// dropped. Impossible dates and times (month 13, 30 February, 25:00) give no value, and so do
// instants within a day of the ends of years 0…9999 (so anything read can be written back as a
// four-digit year in any zone).
std::optional<engine::WallTime> parseDateTime(std::string_view text);

// The daily segments' date reading: an ISO-8601 text as above; failing that, a text of exactly
// three "-"-separated integers (such as 2025-3-7) is that local day at midnight. A day that does
// not exist in the calendar gives no value.
std::optional<engine::WallTime> parseSegmentDate(std::string_view text);

// Local midnight of a calendar day; no value for a day that does not exist or lies outside the
// range parseDateTime accepts.
std::optional<engine::WallTime> localMidnight(int64_t year, int64_t month, int64_t day);

// The instant as local broken-down time (the only local-time conversion in the app).
std::tm toLocalTm(engine::WallTime t);

// UTC text for backend writes, with microseconds so that reading it back gives the same instant:
// 2025-03-07T10:00:00.000000Z.
std::string formatUtcIso8601(engine::WallTime t);

// The local calendar day, year-month-day zero-padded: 2025-03-07.
std::string formatLocalDate(engine::WallTime t);

}  // namespace vantrel
