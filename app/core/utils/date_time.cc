/*
 * Parses ISO-8601 text by hand, one field at a time, advancing a shared index through small
 * readers that fail without throwing. Text with a zone is converted to UTC arithmetically. Text
 * without a zone is resolved through mktime in the process zone. Every accepted result passes one
 * range check. Local conversions go through toLocalTm and localtime_r; the UTC formatter uses
 * date's calendar arithmetic.
 */
#include "app/core/utils/date_time.h"

#include <date/date.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

namespace vantrel {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads exactly n decimal digits at s[i…] and advances i.
bool readDigits(std::string_view s, size_t& i, size_t n, int& out) {
  // The callers advance i only after a bounds check, so i never passes s.size() and this
  // subtraction cannot wrap.
  if (s.size() - i < n) return false;
  int value = 0;
  for (size_t k = 0; k < n; ++k) {
    char c = s[i + k];
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  i += n;
  return true;
}

bool take(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

std::optional<date::year_month_day> calendarDay(int64_t year, int64_t month, int64_t day) {
  // Bounds are checked before the casts, so the int and unsigned conversions below cannot wrap;
  // ok() then rejects days such as 30 February.
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  date::year_month_day ymd{date::year{static_cast<int>(year)},
                           date::month{static_cast<unsigned>(month)},
                           date::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

// Local wall-clock fields to an instant. Times that fall into a daylight-saving gap are moved on by
// the C library the way clocks are (02:30 on a spring-forward night reads as 03:30).
std::optional<engine::WallTime> fromLocal(const date::year_month_day& ymd, int hour, int minute,
                                          int second) {
  std::tm tm{};
  tm.tm_year = int(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(unsigned(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(unsigned(ymd.day()));
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  errno = 0;
  std::time_t t = std::mktime(&tm);
  // -1 is also the valid instant one second before the epoch, so only a set errno marks a failure.
  if (t == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return engine::WallTime(seconds(t));
}

// Accepted instants keep a day's distance from the ends of years 0…9999, so that whatever was read
// can be written back with a four-digit year in any zone and read again.
std::optional<engine::WallTime> withinRange(std::optional<engine::WallTime> t) {
  // Year 0, 2 January, and 9999, 31 December, keep one day of margin for any zone offset.
  static const auto first = date::sys_days(date::year{0} / 1 / 2);
  static const auto last = date::sys_days(date::year{9999} / 12 / 31);
  if (!t || *t < first || *t >= last) return std::nullopt;
  return t;
}

std::optional<int64_t> parseInteger(std::string_view s) {
  // from_chars rejects a leading '+'; a leading '-' still parses and is then rejected by the
  // calendar check.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<engine::WallTime> parseDateTime(std::string_view s) {
  size_t i = 0;
  int year = 0, month = 0, day = 0;
  if (!readDigits(s, i, 4, year) || !take(s, i, '-') || !readDigits(s, i, 2, month) ||
      !take(s, i, '-') || !readDigits(s, i, 2, day)) {
    return std::nullopt;
  }
  auto ymd = calendarDay(year, month, day);
  if (!ymd) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  int64_t micros = 0;
  std::optional<int> offsetSeconds;
  if (i < s.size()) {
    char sep = s[i];
    if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
    ++i;
    if (!readDigits(s, i, 2, hour)) return std::nullopt;
    if (take(s, i, ':')) {
      if (!readDigits(s, i, 2, minute)) return std::nullopt;
      if (take(s, i, ':')) {
        if (!readDigits(s, i, 2, second)) return std::nullopt;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
          ++i;
          size_t start = i;
          // The first fraction digit is worth 100000 µs: ".123" gives 123000. Once scale reaches
          // 0, further digits add nothing.
          int64_t scale = 100000;
          for (; i < s.size() && isDigit(s[i]); ++i) {
            micros += (s[i] - '0') * scale;
            scale /= 10;
          }
          if (i == start) return std::nullopt;
        }
      }
    }
    // PostgreSQL and some clients put a blank before the zone.
    if (i + 1 < s.size() && s[i] == ' ' &&
        (s[i + 1] == 'Z' || s[i + 1] == 'z' || s[i + 1] == '+' || s[i + 1] == '-')) {
      ++i;
    }
    if (i < s.size()) {
      if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
        offsetSeconds = 0;
      } else if (s[i] == '+' || s[i] == '-') {
        int sign = s[i] == '-' ? -1 : 1;
        ++i;
        int offHours = 0, offMinutes = 0;
        if (!readDigits(s, i, 2, offHours)) return std::nullopt;
        if (take(s, i, ':')) {
          if (!readDigits(s, i, 2, offMinutes)) return std::nullopt;
        } else if (i < s.size() && !readDigits(s, i, 2, offMinutes)) {
          return std::nullopt;
        }
        if (offHours > 23 || offMinutes > 59) return std::nullopt;
        offsetSeconds = sign * (offHours * 3600 + offMinutes * 60);
      } else {
        return std::nullopt;
      }
    }
    if (i != s.size()) return std::nullopt;
  }
  // Checked after parsing, so a date-only text passes with 00:00:00.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

  if (offsetSeconds) {
    // The offset is subtracted to reach UTC: 10:00+02 gives 08:00Z.
    auto utc = date::sys_days(*ymd) + hours(hour) + minutes(minute) + seconds(second) -
               seconds(*offsetSeconds);
    return withinRange(
        engine::WallTime(std::chrono::duration_cast<microseconds>(utc.time_since_epoch())) +
        microseconds(micros));
  }
  // With no zone, the fields are read as local time, including any daylight-saving gap adjustment.
  auto local = fromLocal(*ymd, hour, minute, second);
  if (!local) return std::nullopt;
  return withinRange(*local + microseconds(micros));
}

std::optional<engine::WallTime> parseSegmentDate(std::string_view text) {
  if (auto parsed = parseDateTime(text)) return parsed;
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dash = text.find('-', start);
    // When dash is npos, the substr length is npos, which takes the rest of the text.
    parts.push_back(text.substr(start, dash == std::string_view::npos ? dash : dash - start));
    // Splitting stops after four parts, so a long text never builds a long vector; anything but
    // three parts is rejected.
    if (dash == std::string_view::npos || parts.size() > 3) break;
    start = dash + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  auto year = parseInteger(parts[0]);
  auto month = parseInteger(parts[1]);
  auto day = parseInteger(parts[2]);
  if (!year || !month || !day) return std::nullopt;
  // "2025-3-7" reaches this line because parseDateTime wants two-digit months; the split yields
  // 2025, 3 and 7.
  return localMidnight(*year, *month, *day);
}

std::optional<engine::WallTime> localMidnight(int64_t year, int64_t month, int64_t day) {
  auto ymd = calendarDay(year, month, day);
  if (!ymd) return std::nullopt;
  return withinRange(fromLocal(*ymd, 0, 0, 0));
}

std::tm toLocalTm(engine::WallTime t) {
  // floor, not truncation, so an instant before the epoch with a fraction maps to the earlier
  // whole second.
  std::time_t secs = std::chrono::floor<seconds>(t.time_since_epoch()).count();
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

std::string formatUtcIso8601(engine::WallTime t) {
  date::sys_days day = date::floor<date::days>(t);
  date::year_month_day ymd{day};
  // The time of day is the distance from UTC midnight, to microsecond precision.
  date::hh_mm_ss<microseconds> tod{t - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(tod.hours().count()),
                int(tod.minutes().count()), int(tod.seconds().count()),
                int(tod.subseconds().count()));
  return buf;
}

std::string formatLocalDate(engine::WallTime t) {
  std::tm tm = toLocalTm(t);
  char buf[32];
  // tm fields are shifted back to a calendar year and a month from 1.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace vantrel
