/*
 * Tests the app-links plugin in four ways: picking the initial link from launcher arguments,
 * registering it as an engine facility, passing delivered links to listeners while logging only
 * their scheme, and turning GApplication "open" signals into links. One table of argument lists
 * drives both the pure pickInitialLink check and the registry check, so each case is checked both
 * ways. The GApplication tests cover both teardown orders: plugin before application, and
 * application finalised before plugin.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugin_registry.h"
#include "engine/testing/log_capture.h"
#include "plugins/app_links_plugin.h"
#include "plugins/plugins.h"
#include "tests/support/glib_messages.h"

namespace {

using Args = std::vector<std::string>;

// One launcher argument list and the link expected from it; nullopt means no argument counts as a
// link, and label names the case in failure output.
struct InitialLinkCase {
  const char* label;
  Args args;
  std::optional<std::string> expected;
};

// Any parsable URI counts, not only the app's own scheme: a bare path is skipped while mailto: is
// taken, an argument containing a space is skipped in favour of the next valid URI, and an empty
// argument is passed over.
const InitialLinkCase kInitialLinkCases[] = {
    {"NoArguments", {}, std::nullopt},
    {"OnlyOptions", {"--debug", "-v"}, std::nullopt},
    {"CallbackAfterOptions",
     {"--debug", "vantrel://login-callback?code=abc123"},
     "vantrel://login-callback?code=abc123"},
    {"PathsAreNoLinks", {"/home/someone/clip.mp3", "mailto:a@vantrel.app"}, "mailto:a@vantrel.app"},
    {"FirstLinkWins", {"vantrel://first", "vantrel://second"}, "vantrel://first"},
    {"PlainWords", {"open", "login"}, std::nullopt},
    {"MalformedLink", {"vantrel://login callback", "https://vantrel.app/"}, "https://vantrel.app/"},
    {"EmptyArgument", {"", "vantrel://x"}, "vantrel://x"},
};

TEST(AppLinksTest, InitialLinkIsTheFirstUriArgument) {
  for (const auto& c : kInitialLinkCases) {
    EXPECT_EQ(plugins::pickInitialLink(c.args), c.expected) << c.label;
  }
}

TEST(AppLinksTest, RegisteredFacilityCarriesTheLauncherArguments) {
  for (const auto& c : kInitialLinkCases) {
    // A fresh registry per case, so each registration reads only that case's arguments.
    engine::PluginRegistry registry;
    plugins::setInitialLinks(c.args);
    auto registrar = registry.registrarFor("app_links", nullptr);
    plugins::registerAppLinksPlugin(*registrar);
    auto links = registry.find<engine::AppLinks>(engine::AppLinks::kName);
    ASSERT_TRUE(links) << c.label;
    EXPECT_EQ(links->initialLink(), c.expected) << c.label;
  }
  // setInitialLinks keeps its arguments until registration reads them, so they are cleared here
  // and later tests start without the last case's list.
  plugins::setInitialLinks({});
}

TEST(AppLinksTest, DeliveredLinksReachListenersAndLogOnlyTheScheme) {
  // With no GApplication the plugin still hands links passed to deliver() to its listeners.
  plugins::AppLinksPlugin plugin(std::nullopt, nullptr);
  std::vector<std::string> seen;
  auto sub = plugin.links().listen([&](const std::string& uri) { seen.push_back(uri); });
  engine::testing::LogCapture log;

  plugin.deliver("vantrel://login-callback?code=one-time-secret");
  plugin.deliver("https://vantrel.app/share/42");

  EXPECT_EQ(seen, (std::vector<std::string>{"vantrel://login-callback?code=one-time-secret",
                                            "https://vantrel.app/share/42"}));
  // Only the text before the colon is logged, so the one-time code in the query never reaches the
  // log.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[AppLinks] Link received (vantrel)",
                                                   "[AppLinks] Link received (https)"}));
}

// A GApplication that can receive "open" without a desktop session.
GApplication* newApplication() {
  return g_application_new(
      "app.vantrel.PluginsTest",
      static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
}

TEST(AppLinksTest, FilesOpenedByTheApplicationArriveAsLinks) {
  GApplication* app = newApplication();
  std::vector<std::string> seen;
  {
    plugins::AppLinksPlugin plugin(std::nullopt, app);
    auto sub = plugin.links().listen([&](const std::string& uri) { seen.push_back(uri); });
    engine::testing::LogCapture log;

    GFile* files[] = {g_file_new_for_uri("vantrel://login-callback?code=xyz"),
                      g_file_new_for_path("/tmp/episode.mp3")};
    g_signal_emit_by_name(app, "open", files, 2, "");
    // The files are released straight after emission; the listener already stored copies as
    // strings.
    for (GFile* f : files) g_object_unref(f);

    EXPECT_EQ(seen, (std::vector<std::string>{"vantrel://login-callback?code=xyz",
                                              "file:///tmp/episode.mp3"}));
    // Each captured line is searched for the query value, so no part of the code may appear in any
    // log line.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("xyz"), std::string::npos) << line;
  }
  // Once the facility is gone the application no longer calls into it.
  guint openSignal = g_signal_lookup("open", G_TYPE_APPLICATION);
  // The plugin's handler on "open" was disconnected when it left the scope above.
  EXPECT_FALSE(g_signal_has_handler_pending(app, openSignal, 0, FALSE));
  g_object_unref(app);
}

TEST(AppLinksTest, ApplicationMayGoAwayFirst) {
  vantrel_test::GLibMessages::install();
  // take() drains whatever was captured so far, so only messages raised from here on count in the
  // final check.
  vantrel_test::GLibMessages::take();
  GApplication* app = newApplication();
  auto plugin = std::make_unique<plugins::AppLinksPlugin>(std::nullopt, app);
  g_object_unref(app);  // finalised here
  plugin.reset();       // must not touch the finalised application
  EXPECT_EQ(vantrel_test::GLibMessages::take(), std::vector<std::string>{});
}

// What the launcher does: run the application with the command line; GApplication turns the URI
// arguments into "open".
TEST(AppLinksTest, CommandLineUrisOfARunningApplicationArrive) {
  GApplication* app = newApplication();
  plugins::AppLinksPlugin plugin(std::nullopt, app);
  std::vector<std::string> seen;
  auto sub = plugin.links().listen([&](const std::string& uri) { seen.push_back(uri); });
  engine::testing::LogCapture log;

  const char* argv[] = {"vantrel", "vantrel://login-callback?code=run", nullptr};
  // G_APPLICATION_HANDLES_OPEN makes run() turn the URI argument into "open"; with nothing holding
  // the application, run() returns once that is handled.
  int status = g_application_run(app, 2, const_cast<char**>(argv));

  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"vantrel://login-callback?code=run"}));
  g_object_unref(app);
}

}  // namespace
