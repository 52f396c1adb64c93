#pragma once
#include <string>

#include "engine/plugin_registry.h"

namespace engine {

class TimeZoneLookup : public Facility {
 public:
  static constexpr const char* kName = "time_zone";
  // The system's zone name, e.g. "Europe/Kyiv" ("UTC" when it cannot be told).
  virtual std::string localTimeZone() const = 0;
};

}  // namespace engine
