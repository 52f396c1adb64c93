#pragma once
// Region names as profiles, onboarding and the feed ranking use them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct AppRegions {
  static constexpr std::array<std::string_view, 7> regions = {
      "North America", "Latin America", "Europe", "Asia", "Africa", "Middle East", "Oceania",
  };
  static constexpr std::string_view defaultRegion = "North America";

  // Nothing for an absent or blank text; one of the seven names (ignoring case and surrounding
  // blanks) in its listed spelling; any other name gives the default region.
  static std::optional<std::string> normalize(const std::optional<std::string>& text);
  // a, trimmed and lower-cased, is non-empty and equal to b trimmed and lower-cased.
  static bool matches(std::string_view a, std::string_view b);
  // Articles of the region "Global" concern every region.
  static bool isGlobal(const std::optional<std::string>& text);
};

}  // namespace vantrel
