/*
 * Checks the text-to-instant and instant-to-text helpers used for backend timestamps. Each test
 * pins TZ to New York rules with ScopedTimeZone, so local-time cases give fixed UTC results.
 * Expected instants come from utc() as seconds since the epoch. parseDateTime, parseSegmentDate,
 * formatUtcIso8601 and formatLocalDate are compared against them, with nullopt marking rejected
 * text.
 */
#include "app/core/utils/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/app/models/model_test_support.h"

namespace vantrel {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;
using testing::ScopedTimeZone;

// New York rules without needing the zone database: EST (UTC−5) in early March 2025, EDT (UTC−4)
// from 9 March.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
// 2025-03-07T10:00:00Z
constexpr int64_t kTenUtc = 1741341600;

// Builds expected instants from whole seconds since the Unix epoch plus a microsecond part, so
// utc(kTenUtc, 123456) is 10:00:00.123456Z on 7 March 2025.
engine::WallTime utc(int64_t secs, int64_t micros = 0) {
  return engine::WallTime(seconds(secs)) + microseconds(micros);
}

struct ParseCase {
  const char* text;
  engine::WallTime expected;
};

TEST(DateTimeParse, ReadsTheFormsTheBackendSends) {
  ScopedTimeZone zone(kNewYork);
  // Zoneless local times add the EST offset: 10:00 local is 15:00Z, hence kTenUtc + 5 * 3600. 1
  // July is 116 days later and falls under EDT, so 4 hours are added instead of 5. Local midnight
  // on 7 March is 05:00Z, five hours before kTenUtc, and 29 February 2024 is 372 days before 7
  // March 2025.
  const ParseCase cases[] = {
      {"2025-03-07T10:00:00Z", utc(kTenUtc)},
      {"2025-03-07t10:00:00z", utc(kTenUtc)},
      {"2025-03-07T10:00:00.123456+00:00", utc(kTenUtc, 123456)},
      {"2025-03-07T10:00:00.1234567Z", utc(kTenUtc, 123456)},  // beyond µs dropped
      {"2025-03-07T10:00:00,5Z", utc(kTenUtc, 500000)},
      {"2025-03-07 10:00:00+00", utc(kTenUtc)},  // PostgreSQL text form
      {"2025-03-07 10:00:00 +00", utc(kTenUtc)},
      {"2025-03-07T12:30:00+02:30", utc(kTenUtc)},
      {"2025-03-07T05:00:00-0500", utc(kTenUtc)},
      {"2025-03-07T10:00Z", utc(kTenUtc)},
      // No zone: local time (EST, then EDT after the change).
      {"2025-03-07T10:00:00", utc(kTenUtc + 5 * 3600)},
      {"2025-03-07T10:00", utc(kTenUtc + 5 * 3600)},
      {"2025-03-07T10:00:00.25", utc(kTenUtc + 5 * 3600, 250000)},
      {"2025-07-01T10:00:00", utc(kTenUtc + 116 * 86400 + 4 * 3600)},
      // A date alone is local midnight.
      {"2025-03-07", utc(kTenUtc - 5 * 3600)},
      {"2024-02-29", utc(kTenUtc - 5 * 3600 - 372 * 86400)},
      {"0000-01-02T00:00:00Z", utc(-62167132800)},
      {"9999-12-30T23:59:59.999999Z", utc(253402214400 - 1, 999999)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDateTime(c.text), std::optional(c.expected));
  }
}

TEST(DateTimeParse, TextThatIsNotADateTimeGivesNothing) {
  ScopedTimeZone zone(kNewYork);
  // Rejected shapes include unpadded fields, other separators, any surrounding space, partial
  // times, an empty fraction, offsets of 24 hours or 60 minutes, impossible dates such as 30
  // February or 29 February 2023, hour 24, second 60 and non-ASCII digits.
  for (const char* text :
       {"", "abc", "2025", "2025-3-7", "2025/03/07", " 2025-03-07", "2025-03-07 ", "2025-03-07T",
        "2025-03-07T1", "2025-03-07T10:0", "2025-03-07T10:00:00.", "2025-03-07T10:00:00Q",
        "2025-03-07T10:00:00+", "2025-03-07T10:00:00+1", "2025-03-07T10:00:00+24:00",
        "2025-03-07T10:00:00+01:60", "2025-03-07T10:00:00Z trailing", "2025-13-01", "2025-00-10",
        "2025-02-30", "2023-02-29", "2025-03-00", "2025-03-07T24:00:00", "2025-03-07T10:60",
        "2025-03-07T10:00:60Z", "１２３４-03-07",
        // Too close to the ends of the four-digit years to be written back.
        "0000-01-01T23:00:00Z", "9999-12-31", "9999-12-31T00:00:00Z"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseDateTime(text), std::nullopt);
  }
}

TEST(DateTimeParse, SegmentDatesAcceptUnpaddedDaysAsLocalMidnight) {
  ScopedTimeZone zone(kNewYork);
  const auto midnight = utc(kTenUtc - 5 * 3600);
  // parseSegmentDate is looser than parseDateTime: single-digit month and day and a leading plus
  // sign per field are allowed, and a full timestamp is still read. A time without seconds, an
  // extra field, embedded space or a twenty-digit year is rejected.
  const ParseCase accepted[] = {
      {"2025-03-07", midnight},
      {"2025-3-7", midnight},
      {"2025-03-7", midnight},
      {"+2025-+3-07", midnight},
      {"2025-03-07T10:00:00Z", utc(kTenUtc)},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseSegmentDate(c.text), std::optional(c.expected));
  }
  for (const char* text :
       {"", "2025-3", "2025-3-7-1", "2025--3-7", "a-b-c", "2025-3-x", "2025-2-30", "2025-13-1",
        "99999999999999999999-1-1", "2025-3-7T10:00", "2025- 3-7"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseSegmentDate(text), std::nullopt);
  }
}

TEST(DateTimeFormat, UtcTextKeepsMicrosecondsAndReadsBackToTheSameInstant) {
  ScopedTimeZone zone(kNewYork);
  // The text always has six fraction digits and a trailing Z, even for whole seconds.
  EXPECT_EQ(formatUtcIso8601(utc(kTenUtc)), "2025-03-07T10:00:00.000000Z");
  EXPECT_EQ(formatUtcIso8601(utc(kTenUtc, 123456)), "2025-03-07T10:00:00.123456Z");
  EXPECT_EQ(formatUtcIso8601(utc(0)), "1970-01-01T00:00:00.000000Z");
  // Minus one second plus 500000 µs is half a second before the epoch, which is written as
  // 23:59:59.500000 on 1969-12-31.
  EXPECT_EQ(formatUtcIso8601(utc(-1, 500000)), "1969-12-31T23:59:59.500000Z");
  for (auto t : {utc(kTenUtc, 7), testing::at("2025-07-01T23:59:59.999999"), utc(-86400 * 400)}) {
    EXPECT_EQ(parseDateTime(formatUtcIso8601(t)), t);
  }
}

TEST(DateTimeFormat, LocalDateFollowsTheZone) {
  // The same instant falls on different local dates. 02:00Z is 21:00 on 6 March under EST, but
  // 05:00 on 7 March at UTC+3; POSIX writes that zone with the sign reversed, as -3.
  const auto earlyUtc = utc(kTenUtc - 8 * 3600);  // 02:00Z on 7 March
  {
    ScopedTimeZone zone(kNewYork);
    EXPECT_EQ(formatLocalDate(earlyUtc), "2025-03-06");
  }
  {
    ScopedTimeZone zone("<+03>-3");
    EXPECT_EQ(formatLocalDate(earlyUtc), "2025-03-07");
    // kTenUtc + 14 h is 00:00Z on 8 March, which is 03:00 on 8 March at UTC+3.
    EXPECT_EQ(formatLocalDate(utc(kTenUtc + 14 * 3600)), "2025-03-08");
  }
}

}  // namespace
}  // namespace vantrel
