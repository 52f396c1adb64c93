#pragma once
// How the saved digest queue is ordered. A mode is stored by its name.

#include <string_view>

namespace vantrel {

enum class QueueMixMode { recommended, random, asAdded };

// "recommended", "random" or "asAdded".
constexpr std::string_view queueMixModeName(QueueMixMode mode) {
  switch (mode) {
    case QueueMixMode::random:
      return "random";
    case QueueMixMode::asAdded:
      return "asAdded";
    case QueueMixMode::recommended:
      break;
  }
  return "recommended";
}

}  // namespace vantrel
