/*
 * Checks which source the time zone plugin trusts when several disagree. Each case builds a fresh
 * private root holding a small zoneinfo tree and an etc directory. The test creates the case's
 * localtime file or symlink and its timezone file there. It then points a TimeZoneSources at those
 * paths, with lambdas returning the case's TZ and glibZone values, and compares localTimeZone()
 * with the expected name. The expected names order the sources: a usable TZ first, then the
 * localtime link, then the timezone file, then glibZone, and UTC when none answers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "plugins/time_zone_plugin.h"

namespace {
namespace fs = std::filesystem;

// A throwaway root holding zoneinfo/ (a small zone database) and etc/.
class TimeZoneTree {
 public:
  // mkdtemp fills in the XXXXXX suffix in place, which is why the string's writable buffer is
  // passed. Each zone file holds only the four TZif bytes, which is enough for a file to exist
  // under that zone name.
  TimeZoneTree() {
    std::string pattern = (fs::temp_directory_path() / "vantrel-tz-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    for (const char* zone :
         {"Europe/Kyiv", "Asia/Tokyo", "America/New_York", "UTC", "posix/Europe/Kyiv"}) {
      // posix/Europe/Kyiv exists so a localtime link can point into that subtree, and the case
      // expects the name without the posix/ prefix.
      write(zoneinfo() / zone, "TZif");
    }
    fs::create_directories(etc());
  }
  // Removes the whole tree, links included, when each test case ends.
  ~TimeZoneTree() { fs::remove_all(root_); }

  fs::path zoneinfo() const { return root_ / "zoneinfo"; }
  fs::path etc() const { return root_ / "etc"; }
  fs::path root() const { return root_; }

  // Creates missing parent directories first, so nested names such as America/New_York can be
  // written in one call.
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

 private:
  fs::path root_;
};

// The label becomes the test name through the suite's name generator.
struct ZoneCase {
  const char* label;
  std::optional<std::string> tz;  // "$ZI" stands for the zoneinfo directory
  // /etc/localtime: "link:<target>" (target may use "$ZI" or be relative), "copy", or null.
  const char* localtime;
  // Written verbatim as etc/timezone, whitespace included; nullopt leaves the file absent.
  std::optional<std::string> timezoneFile;
  // What the glibZone callback returns for this case.
  std::optional<std::string> glib;
  std::string expected;
};

// Only the first "$ZI" is replaced, e.g. ":$ZI/Asia/Tokyo" becomes ":" followed by the tree's
// zoneinfo path and "/Asia/Tokyo".
std::string expand(std::string text, const TimeZoneTree& tree) {
  auto pos = text.find("$ZI");
  if (pos != std::string::npos) text.replace(pos, 3, tree.zoneinfo().string());
  return text;
}

class TimeZoneLookupTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(TimeZoneLookupTest, FindsTheSystemZone) {
  const ZoneCase& c = GetParam();
  TimeZoneTree tree;
  fs::path localtime = tree.etc() / "localtime";
  // A null localtime leaves etc/localtime absent, so that source gives nothing.
  if (c.localtime) {
    std::string setup = c.localtime;
    // A regular file has no link target, so no zone name can be read from it.
    if (setup == "copy") {
      TimeZoneTree::write(localtime, "TZif");
    } else if (setup == "chain") {
      // etc/localtime -> etc/alternatives/localtime -> zoneinfo/Asia/Tokyo
      fs::create_directories(tree.etc() / "alternatives");
      fs::create_symlink(tree.zoneinfo() / "Asia/Tokyo", tree.etc() / "alternatives/localtime");
      // The relative target resolves against etc/, so the lookup has to follow two links to reach
      // Asia/Tokyo.
      fs::create_symlink("alternatives/localtime", localtime);
    } else {
      // rfind from position 0 is a prefix test: any other setup string must start with "link:".
      ASSERT_EQ(setup.rfind("link:", 0), 0u) << setup;
      // substr(5) drops "link:"; a relative target such as ../zoneinfo/Europe/Kyiv resolves
      // against etc/ and lands in the tree's zoneinfo.
      fs::create_symlink(expand(setup.substr(5), tree), localtime);
    }
  }
  fs::path timezone = tree.etc() / "timezone";
  if (c.timezoneFile) TimeZoneTree::write(timezone, *c.timezoneFile);

  plugins::TimeZoneSources sources;
  // Expanded once here and captured by value, so the lambda returns the same value on every call.
  std::optional<std::string> tz = c.tz ? std::optional(expand(*c.tz, tree)) : std::nullopt;
  sources.tzVariable = [tz] { return tz; };
  // Only the private database is searched, so zones installed on the host cannot change the
  // results.
  sources.zoneinfoDirs = {tree.zoneinfo().string()};
  // Both paths are set even when the files were not created, so a missing file is one of the cases
  // tested.
  sources.localtimePath = localtime.string();
  sources.timezonePath = timezone.string();
  sources.glibZone = [glib = c.glib] { return glib; };

  EXPECT_EQ(plugins::TimeZonePlugin(sources).localTimeZone(), c.expected);
}

// Each case also plants later sources with a different answer, so a case only passes when the
// right source wins.
INSTANTIATE_TEST_SUITE_P(
    Sources, TimeZoneLookupTest,
    ::testing::Values(ZoneCase{"ValidTz", "Europe/Kyiv", "link:$ZI/Asia/Tokyo",
                               "America/New_York\n", "UTC", "Europe/Kyiv"},
                      ZoneCase{"TzWithColon", ":America/New_York", "link:$ZI/Asia/Tokyo",
                               "Europe/Kyiv\n", std::nullopt, "America/New_York"},
                      ZoneCase{"TzAsPathIntoDatabase", ":$ZI/Asia/Tokyo", "link:$ZI/Europe/Kyiv",
                               std::nullopt, std::nullopt, "Asia/Tokyo"},
                      ZoneCase{"UnknownTzFallsThrough", "Mars/Olympus_Mons", "link:$ZI/Asia/Tokyo",
                               "Europe/Kyiv\n", std::nullopt, "Asia/Tokyo"},
                      ZoneCase{"PosixRuleTzIsNoZoneName", "EST5EDT4,M3.2.0,M11.1.0",
                               "link:$ZI/Asia/Tokyo", std::nullopt, std::nullopt, "Asia/Tokyo"},
                      ZoneCase{"TzEscapingTheDatabase", "../etc/timezone", "link:$ZI/Asia/Tokyo",
                               "Europe/Kyiv\n", std::nullopt, "Asia/Tokyo"},
                      ZoneCase{"EmptyTz", "", "link:$ZI/America/New_York", std::nullopt,
                               std::nullopt, "America/New_York"},
                      ZoneCase{"TzNamingADirectory", "Europe", "link:$ZI/Asia/Tokyo", std::nullopt,
                               std::nullopt, "Asia/Tokyo"},
                      ZoneCase{"RelativeLink", std::nullopt, "link:../zoneinfo/Europe/Kyiv",
                               "Asia/Tokyo\n", std::nullopt, "Europe/Kyiv"},
                      ZoneCase{"LinkIntoPosixVariant", std::nullopt, "link:$ZI/posix/Europe/Kyiv",
                               std::nullopt, std::nullopt, "Europe/Kyiv"},
                      ZoneCase{"LinkThroughAlternatives", std::nullopt, "chain", "Europe/Kyiv\n",
                               std::nullopt, "Asia/Tokyo"},
                      ZoneCase{"LinkOutsideAnyDatabase", std::nullopt, "link:/nonexistent/clock",
                               "Asia/Tokyo\n", std::nullopt, "Asia/Tokyo"},
                      ZoneCase{"CopiedLocaltimeUsesTimezoneFile", std::nullopt, "copy",
                               "  America/New_York  \n", "Europe/Kyiv", "America/New_York"},
                      ZoneCase{"BlankTimezoneFileFallsToGlib", std::nullopt, nullptr, " \n",
                               "Asia/Tokyo", "Asia/Tokyo"},
                      ZoneCase{"NothingKnown", std::nullopt, nullptr, std::nullopt, std::nullopt,
                               "UTC"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
