#include "plugins/time_zone_plugin.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace plugins {
namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  auto begin = s.find_first_not_of(ws);
  if (begin == std::string::npos) return {};
  auto end = s.find_last_not_of(ws);
  return s.substr(begin, end - begin + 1);
}

std::optional<std::string> glibLocalZone() {
  GTimeZone* zone = g_time_zone_new_local();
  if (!zone) return std::nullopt;
  std::optional<std::string> result;
  const char* id = g_time_zone_get_identifier(zone);
  // GLib reports the file it loaded (":/etc/localtime", "/etc/localtime") when it could not name
  // the zone; that is no zone name.
  if (id && *id && *id != ':' && *id != '/') result = id;
  g_time_zone_unref(zone);
  return result;
}

}  // namespace

TimeZoneSources TimeZoneSources::system() {
  TimeZoneSources s;
  s.tzVariable = []() -> std::optional<std::string> {
    const char* tz = std::getenv("TZ");
    if (!tz) return std::nullopt;
    return std::string(tz);
  };
  if (const char* dir = std::getenv("TZDIR"); dir && *dir) s.zoneinfoDirs.emplace_back(dir);
  s.zoneinfoDirs.emplace_back("/usr/share/zoneinfo");
  s.glibZone = glibLocalZone;
  return s;
}

TimeZonePlugin::TimeZonePlugin(TimeZoneSources sources) : sources_(std::move(sources)) {}

std::optional<std::string> zoneFromZoneinfoPath(const std::string& path) {
  static const std::string kMarker = "zoneinfo/";
  auto pos = path.rfind(kMarker);
  if (pos == std::string::npos) return std::nullopt;
  std::string name = path.substr(pos + kMarker.size());
  // Some systems link into the "posix/" or "right/" variants of the database; the zone name is
  // the same.
  for (const char* variant : {"posix/", "right/"}) {
    if (name.rfind(variant, 0) == 0) name = name.substr(std::char_traits<char>::length(variant));
  }
  if (name.empty()) return std::nullopt;
  return name;
}

bool TimeZonePlugin::isKnownZone(const std::string& name) const {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
  std::error_code ec;
  for (const auto& dir : sources_.zoneinfoDirs) {
    if (fs::is_regular_file(fs::path(dir) / name, ec)) return true;
  }
  return false;
}

std::optional<std::string> TimeZonePlugin::fromTzVariable() const {
  if (!sources_.tzVariable) return std::nullopt;
  auto tz = sources_.tzVariable();
  if (!tz) return std::nullopt;
  std::string name = *tz;
  // ":Europe/Kyiv" is the POSIX way of saying "the zone file Europe/Kyiv".
  if (!name.empty() && name.front() == ':') name.erase(0, 1);
  // A full path into the database names a zone as well.
  if (!name.empty() && name.front() == '/') {
    auto zone = zoneFromZoneinfoPath(name);
    if (!zone) return std::nullopt;
    name = *zone;
  }
  if (!isKnownZone(name)) return std::nullopt;
  return name;
}

std::optional<std::string> TimeZonePlugin::fromLocaltimeLink() const {
  std::error_code ec;
  fs::path link = sources_.localtimePath;
  // Follow a short chain of links (e.g. through /etc/alternatives) until one points into a zone
  // database. The link target names the zone; the file itself does not.
  for (int hop = 0; hop < 8; ++hop) {
    if (!fs::is_symlink(link, ec)) return std::nullopt;
    fs::path target = fs::read_symlink(link, ec);
    if (ec) return std::nullopt;
    if (auto zone = zoneFromZoneinfoPath(target.generic_string())) return zone;
    link = target.is_absolute() ? target : link.parent_path() / target;
  }
  return std::nullopt;
}

std::optional<std::string> TimeZonePlugin::fromTimezoneFile() const {
  std::ifstream in(sources_.timezonePath);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  line = trim(line);
  if (line.empty()) return std::nullopt;
  return line;
}

std::string TimeZonePlugin::localTimeZone() const {
  if (auto zone = fromTzVariable()) return *zone;
  if (auto zone = fromLocaltimeLink()) return *zone;
  if (auto zone = fromTimezoneFile()) return *zone;
  if (sources_.glibZone) {
    if (auto zone = sources_.glibZone()) return *zone;
  }
  return "UTC";
}

}  // namespace plugins
