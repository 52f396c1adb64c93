#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/loop.h"

namespace vantrel {

// How long ago `when` was, measured against the app's clock (engine::now()), as the cards show it:
// "just now", "5m ago", "3h ago", "2d ago" in English; "ahora", "hace 5m" in Spanish; "щойно",
// "5хв тому", "3год тому", "2дн тому" in Ukrainian. No time gives the empty text; a time in the
// future counts as just now. Only the primary subtags "es" and "uk" choose a language; every
// other code is English.
std::string relativeTime(std::optional<engine::WallTime> when, std::string_view code = "en");

}  // namespace vantrel
