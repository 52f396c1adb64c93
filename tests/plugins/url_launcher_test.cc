/*
 * Tests the URI scheme parser and the URL launcher plugin against a private GIO setup. A global
 * environment runs before any test. It writes a desktop entry and a mimeapps.list that make a
 * test-only scheme open with a small shell script. It also points the XDG variables at that
 * private tree, so the host's handlers are never consulted. The tests check four things: which
 * strings count as absolute URIs, that malformed URLs resolve false with one log line, that a
 * handled URL reaches the script byte for byte, and that a failed launch logs only the scheme.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/testing/log_capture.h"
#include "plugins/url_launcher_plugin.h"
#include "tests/support/task_outcome.h"

namespace {
namespace fs = std::filesystem;
using vantrel_test::await;
using vantrel_test::pumpUntil;

// GIO reads the XDG directories once per process, so the handler set-up happens before any test
// runs: a private data/config tree in which "vantrel-test:" URLs open with a script that writes
// the URL it was given to a file.
class HandlerEnvironment : public ::testing::Environment {
 public:
  // SetUp runs once per process, before any test; instance_ lets the static opened() find the
  // root.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantrel-url-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    instance_ = this;
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "empty");

    fs::path script = root_ / "handler.sh";
    // The script writes to a .part file and then renames it, so the polled file only appears once
    // it is complete. printf '%s' copies the URL as-is with no trailing newline, which lets the
    // test compare the file exactly.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << opened().string()
                          << ".part\" && mv \"" << opened().string() << ".part\" \""
                          << opened().string() << "\"\n";
    // Read, write and execute for the owner only; the desktop entry runs the script directly.
    fs::permissions(script, fs::perms::owner_all);
    // %u passes the URL as one argument ($1 in the script); MimeType ties the entry to the scheme.
    std::ofstream(root_ / "data/applications/vantrel-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Vantrel test handler\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/vantrel-test;\nNoDisplay=true\n";
    // Makes the entry the default handler, which canLaunch and launch rely on.
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/vantrel-test=vantrel-test-handler.desktop\n";

    g_setenv("XDG_DATA_HOME", (root_ / "data").c_str(), TRUE);
    // The system-wide directories point at an empty directory, so no installed handler competes
    // with the test's own.
    g_setenv("XDG_DATA_DIRS", (root_ / "empty").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), TRUE);
    g_setenv("XDG_CONFIG_DIRS", (root_ / "empty").c_str(), TRUE);
    // No desktop session: GIO must not wait for a bus or a portal.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(),
             TRUE);
    // Restricts GIO to the local VFS implementation.
    g_setenv("GIO_USE_VFS", "local", TRUE);
  }
  // Removes the tree after the last test, including any file the handler wrote.
  void TearDown() override { fs::remove_all(root_); }

  // Valid only after SetUp has set instance_.
  static fs::path opened() { return instance_->root_ / "opened"; }

 private:
  fs::path root_;
  static inline HandlerEnvironment* instance_ = nullptr;
};

// Registering during static initialisation ensures gtest runs SetUp before any test; gtest owns
// the environment afterwards.
[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new HandlerEnvironment);

// Reads the whole file; a missing file yields an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cases accept a scheme of a letter followed by letters, digits, '+', '-' or '.', ended by
// ':'. They reject a leading digit, an empty scheme, a space anywhere and text with no colon.
TEST(UrlSchemeTest, AcceptsOnlyAbsoluteUris) {
  struct Case {
    const char* text;
    std::optional<std::string> scheme;
  };
  const Case cases[] = {
      {"https://vantrel.app/pricing?plan=year", "https"},
      {"mailto:support@vantrel.app", "mailto"},
      {"vantrel://login-callback?code=abc", "vantrel"},
      {"x-custom+scheme.v2:thing", "x-custom+scheme.v2"},
      {"", std::nullopt},
      {"not a url", std::nullopt},
      {"/home/someone/file.mp3", std::nullopt},
      {"vantrel.app/pricing", std::nullopt},
      {"https://exa mple.com/", std::nullopt},
      {"1http://vantrel.app", std::nullopt},
      {"://vantrel.app", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plugins::absoluteUriScheme(c.text), c.scheme) << '"' << c.text << '"';
  }
}

// A new LogCapture for each URL, so the count of one line belongs to that URL alone.
TEST(UrlLauncherTest, MalformedUrlsResolveFalseWithoutLaunching) {
  plugins::UrlLauncherPlugin launcher;
  for (const char* url : {"", "not a url", "/tmp/file.html", "https://exa mple.com/"}) {
    engine::testing::LogCapture log;
    // await drives the task to its end; failure arrives as a false value, not as an error.
    auto out = await(launcher.launch(url));
    ASSERT_TRUE(out.done) << url;
    EXPECT_FALSE(out.error) << url;
    EXPECT_EQ(out.value, false) << url;
    EXPECT_FALSE(launcher.canLaunch(url)) << url;
    ASSERT_EQ(log.lines().size(), 1u) << url;
    EXPECT_EQ(log.lines()[0].rfind("[UrlLauncher] ", 0), 0u);
  }
}

TEST(UrlLauncherTest, OpensWithTheDefaultHandler) {
  plugins::UrlLauncherPlugin launcher;
  const std::string url = "vantrel-test://open/article?id=42";
  // True only because the environment registered a handler for this scheme.
  EXPECT_TRUE(launcher.canLaunch(url));

  engine::testing::LogCapture log;
  auto out = await(launcher.launch(url));
  ASSERT_TRUE(out.done);
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.value, true);
  // A successful launch logs nothing.
  EXPECT_TRUE(log.lines().empty());

  // The handler runs on its own; wait for what it wrote.
  ASSERT_TRUE(pumpUntil([] { return fs::exists(HandlerEnvironment::opened()); }))
      << "the handler never ran";
  // Equal without trimming, because the script writes no newline.
  EXPECT_EQ(readFile(HandlerEnvironment::opened()), url);
}

// Covers a scheme with no handler and file URLs for missing files, one of them percent-encoded
// with an apostrophe. The log line must start with the fixed prefix and the scheme, and must not
// contain the token.
TEST(UrlLauncherTest, FailedLaunchResolvesFalseAndLogsNoPartOfTheUrl) {
  struct Case {
    std::string url;
    std::string scheme;
    std::string secret;  // must not reach the log
  };
  const Case cases[] = {
      {"vantrel-nohandler://callback?token=s3cr3t-value", "vantrel-nohandler", "s3cr3t"},
      // GIO names the missing file in its message.
      {"file:///nonexistent/s3cr3t-token.mp3", "file", "s3cr3t"},
      {"file:///nonexistent/s3cr3t%20token's.mp3", "file", "s3cr3t"},
  };
  plugins::UrlLauncherPlugin launcher;
  for (const auto& c : cases) {
    engine::testing::LogCapture log;
    auto out = await(launcher.launch(c.url));
    ASSERT_TRUE(out.done) << c.url;
    EXPECT_FALSE(out.error) << c.url;
    EXPECT_EQ(out.value, false) << c.url;
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << c.url;
    EXPECT_EQ(lines[0].rfind("[UrlLauncher] Could not open " + c.scheme + ": ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find(c.secret), std::string::npos) << lines[0];
  }
  // A scheme with no registered handler also reports false before any launch.
  EXPECT_FALSE(launcher.canLaunch("vantrel-nohandler://callback"));
}

}  // namespace
