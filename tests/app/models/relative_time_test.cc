/*
 * Tests relativeTime, which turns an instant into a short "ago" text in English, Spanish or
 * Ukrainian, measured against the FakeLoop clock. Units are whole minutes, hours or days, rounded
 * down. Anything under a minute, or in the future, reads as now. The language comes from the
 * primary subtag of the code.
 */
#include "app/data/models/relative_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/testing/fake_loop.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using engine::testing::FakeLoop;

struct Case {
  std::chrono::microseconds elapsed;
  const char* en;
  const char* es;
  const char* uk;
};

TEST(RelativeTime, UnitsChangeAtTheirBoundariesInAllThreeLanguages) {
  FakeLoop loop;
  // Cases sit just below the next unit, so 47h59m is still 1 day and 59.999999 s is still "just
  // now".
  const Case cases[] = {
      {0s, "just now", "ahora", "щойно"},
      {59s + 999999us, "just now", "ahora", "щойно"},
      {60s, "1m ago", "hace 1m", "1хв тому"},
      {5min + 30s, "5m ago", "hace 5m", "5хв тому"},
      {59min + 59s, "59m ago", "hace 59m", "59хв тому"},
      {60min, "1h ago", "hace 1h", "1год тому"},
      {3h + 59min, "3h ago", "hace 3h", "3год тому"},
      {23h + 59min + 59s, "23h ago", "hace 23h", "23год тому"},
      {24h, "1d ago", "hace 1d", "1дн тому"},
      {47h + 59min, "1d ago", "hace 1d", "1дн тому"},
      {48h, "2d ago", "hace 2d", "2дн тому"},
      {24h * 400, "400d ago", "hace 400d", "400дн тому"},
      // The future reads as now (clock skew between server and desktop).
      {-1s, "just now", "ahora", "щойно"},
      {-24h * 3, "just now", "ahora", "щойно"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed.count());
    auto when = loop.now() - c.elapsed;
    EXPECT_EQ(relativeTime(when, "en"), c.en);
    EXPECT_EQ(relativeTime(when, "es"), c.es);
    EXPECT_EQ(relativeTime(when, "uk"), c.uk);
  }
}

TEST(RelativeTime, LanguageIsThePrimarySubtagOfUkOrEsElseEnglish) {
  FakeLoop loop;
  auto when = loop.now() - 3h;
  // Only "uk" or "es" before any hyphen, in any case, selects a language; a leading space or any
  // other code falls back to English.
  const std::pair<const char*, const char*> cases[] = {
      {"uk-UA", "3год тому"}, {"UK", "3год тому"}, {"es-MX", "hace 3h"}, {"ES", "hace 3h"},
      {"ua", "3h ago"},  // the alias is only for narration
      {"pt", "3h ago"},       {"", "3h ago"},      {" uk", "3h ago"},    {"en-GB", "3h ago"},
  };
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(relativeTime(when, code), expected);
  }
  // Without a language argument the text is English.
  EXPECT_EQ(relativeTime(when), "3h ago");
}

TEST(RelativeTime, NoTimeGivesEmptyText) {
  FakeLoop loop;
  // A missing instant gives empty text.
  EXPECT_EQ(relativeTime(std::nullopt, "uk"), "");
}

TEST(RelativeTime, FollowsTheLoopClock) {
  FakeLoop loop;
  auto when = loop.now();
  // Moving the loop clock changes the result: 90 minutes reads as 1 hour and 26 hours as 1 day.
  loop.setNow(when + 90min);
  EXPECT_EQ(relativeTime(when), "1h ago");
  loop.setNow(when + 26h);
  EXPECT_EQ(relativeTime(when), "1d ago");
}

}  // namespace
}  // namespace vantrel
