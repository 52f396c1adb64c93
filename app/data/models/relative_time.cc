/*
 * Formats how long ago a time was, measured against engine::now(), as a short card label in
 * English, Spanish or Ukrainian. relativeTime chooses the unit and its count, and phrase puts the
 * count and unit into each language's word order.
 */
#include "app/data/models/relative_time.h"

#include "app/data/models/json_values.h"

namespace vantrel {
namespace {

enum class Unit { minutes, hours, days };

std::string phrase(const std::string& lang, int64_t n, Unit unit) {
  const std::string count = std::to_string(n);
  if (lang == "es") {
    const char* u = unit == Unit::minutes ? "m" : unit == Unit::hours ? "h" : "d";
    return "hace " + count + u;
  }
  if (lang == "uk") {
    const char* u = unit == Unit::minutes ? "хв" : unit == Unit::hours ? "год" : "дн";
    return count + u + " тому";
  }
  const char* u = unit == Unit::minutes ? "m" : unit == Unit::hours ? "h" : "d";
  return count + u + " ago";
}

}  // namespace

std::string relativeTime(std::optional<engine::WallTime> when, std::string_view code) {
  if (!when) return "";
  const std::string lang = json_values::primarySubtag(code);
  // A time in the future gives a negative elapsed value, so it falls under the one-minute check
  // and reads as just now.
  const auto elapsed = engine::now() - *when;
  if (elapsed < std::chrono::minutes(1)) {
    if (lang == "es") return "ahora";
    if (lang == "uk") return "щойно";
    return "just now";
  }
  // duration_cast truncates: 59 minutes 59 seconds reads 59m, and 90 minutes skips to the hours
  // branch as 1h.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
  if (minutes < 60) return phrase(lang, minutes, Unit::minutes);
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(elapsed).count();
  if (hours < 24) return phrase(lang, hours, Unit::hours);
  // Days come from whole hours divided by 24: 47 hours gives 1d, and 48 hours gives 2d.
  return phrase(lang, hours / 24, Unit::days);
}

}  // namespace vantrel
