/*
 * Tests region-name normalising and the zodiac sign table. AppRegions maps free text onto a fixed
 * list of seven regions. ZodiacSign lists twelve signs with their ids and symbols and looks them
 * up by id.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/data/models/app_regions.h"
#include "app/data/models/zodiac_sign.h"

namespace vantrel {
namespace {

TEST(AppRegions, Normalize) {
  // Known names match after trimming and ignoring case. Any other non-blank text, including
  // "Global", becomes the default region, and blank or missing input gives nullopt.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"europe", "Europe"},
      {"  MIDDLE east ", "Middle East"},
      {"Latin America", "Latin America"},
      {"Antarctica", "North America"},
      {"Global", "North America"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input.value_or("<none>"));
    EXPECT_EQ(AppRegions::normalize(input), expected);
  }
  for (auto region : AppRegions::regions) {
    EXPECT_EQ(AppRegions::normalize(std::string(region)), std::string(region));
  }
  // The default region is the first entry in the list.
  EXPECT_EQ(AppRegions::regions.front(), AppRegions::defaultRegion);
  EXPECT_EQ(AppRegions::regions.size(), 7u);
}

TEST(AppRegions, MatchesAndGlobal) {
  EXPECT_TRUE(AppRegions::matches(" europe", "Europe "));
  // Two blank values never match each other.
  EXPECT_FALSE(AppRegions::matches("", ""));
  EXPECT_FALSE(AppRegions::matches("  ", " "));
  EXPECT_FALSE(AppRegions::matches("Asia", "Europe"));
  EXPECT_TRUE(AppRegions::isGlobal(" GLOBAL "));
  EXPECT_FALSE(AppRegions::isGlobal("Globalisation"));
  EXPECT_FALSE(AppRegions::isGlobal(std::nullopt));
}

TEST(ZodiacSign, TwelveSignsInOrderWithTheirSymbols) {
  const char* ids[] = {"aries", "taurus",  "gemini",      "cancer",    "leo",      "virgo",
                       "libra", "scorpio", "sagittarius", "capricorn", "aquarius", "pisces"};
  const auto& signs = ZodiacSign::values();
  ASSERT_EQ(signs.size(), 12u);
  for (size_t i = 0; i < signs.size(); ++i) {
    EXPECT_EQ(signs[i].id, ids[i]);
    // U+2648 … U+2653: E2 99 88 … E2 99 93 in UTF-8.
    const std::string expected{'\xE2', '\x99', static_cast<char>(0x88 + i)};
    // Signs are in zodiac order, so the symbol's last byte steps by one per sign.
    EXPECT_EQ(signs[i].symbol, expected) << ids[i];
  }
  EXPECT_EQ(ZodiacSign::leo.symbol, "♌");
}

TEST(ZodiacSign, ById) {
  // Lookup trims and ignores case, and unknown ids give nullopt.
  EXPECT_EQ(ZodiacSign::byId(" Leo "), ZodiacSign::leo);
  EXPECT_EQ(ZodiacSign::byId("PISCES"), ZodiacSign::pisces);
  EXPECT_EQ(ZodiacSign::byId("ophiuchus"), std::nullopt);
  EXPECT_EQ(ZodiacSign::byId(""), std::nullopt);
}

}  // namespace
}  // namespace vantrel
