/*
 * Maps free-typed region names onto the seven listed ones by comparing trimmed, lower-cased keys.
 */
#include "app/data/models/app_regions.h"

#include "app/core/utils/text.h"

namespace vantrel {
namespace {
std::string key(std::string_view s) {
  return text::toLower(text::trim(s));
}
}  // namespace

std::optional<std::string> AppRegions::normalize(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string wanted = key(*text);
  if (wanted.empty()) return std::nullopt;
  for (auto region : regions) {
    if (key(region) == wanted) return std::string(region);
  }
  // Any non-blank unknown name, such as "Mars", lands here.
  return std::string(defaultRegion);
}

bool AppRegions::matches(std::string_view a, std::string_view b) {
  std::string left = key(a);
  // Two blank texts do not match.
  return !left.empty() && left == key(b);
}

bool AppRegions::isGlobal(const std::optional<std::string>& text) {
  // An absent text reads as blank.
  return key(text.value_or("")) == "global";
}

}  // namespace vantrel
