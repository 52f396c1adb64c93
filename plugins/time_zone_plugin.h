#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/facilities/time_zone.h"

namespace plugins {

// Where the system's zone name is read from. The defaults are the real system locations; tests
// point them at a temporary tree.
struct TimeZoneSources {
  // The TZ variable (nullopt when unset).
  std::function<std::optional<std::string>()> tzVariable;
  // Directories holding the zone database; a TZ value is accepted only if it names a file here.
  std::vector<std::string> zoneinfoDirs;
  std::string localtimePath = "/etc/localtime";
  std::string timezonePath = "/etc/timezone";
  // GLib's idea of the local zone (nullopt when it has none worth reporting).
  std::function<std::optional<std::string>()> glibZone;

  // The real environment: $TZ, $TZDIR or /usr/share/zoneinfo, /etc, GLib.
  static TimeZoneSources system();
};

class TimeZonePlugin final : public engine::TimeZoneLookup {
 public:
  explicit TimeZonePlugin(TimeZoneSources sources = TimeZoneSources::system());

  // In order: a valid $TZ, the /etc/localtime link target, /etc/timezone, GLib, "UTC".
  std::string localTimeZone() const override;

 private:
  std::optional<std::string> fromTzVariable() const;
  std::optional<std::string> fromLocaltimeLink() const;
  std::optional<std::string> fromTimezoneFile() const;
  bool isKnownZone(const std::string& name) const;

  TimeZoneSources sources_;
};

// The zone name in a path into a zone database ("…/zoneinfo/Europe/Kyiv" → "Europe/Kyiv"), or
// nullopt when the path does not go through a zoneinfo directory.
std::optional<std::string> zoneFromZoneinfoPath(const std::string& path);

}  // namespace plugins
