// Link hand-over between launches over a private session bus (run under dbus-run-session): which
// arguments are handed over, a launch with nobody running, a running instance taking a link, and
// links of other schemes refused.

#include "plugins/link_handover.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loop_pump.h"

namespace {

using namespace std::chrono_literals;

// Runs the hand-over on another thread (as a second launch would) while this thread's main
// context serves the running instance.
bool handOverWhileServing(const std::string& link, int timeoutMs = 800) {
  auto result =
      std::async(std::launch::async, [&] { return plugins::handOverLink(link, timeoutMs); });
  // The hand-over gives up after its own timeout; the limit only keeps a stuck one from hanging.
  vantrel_test::pumpUntil([&] { return result.wait_for(0ms) == std::future_status::ready; }, 60s);
  return result.get();
}

TEST(LinkHandover, OnlyLinksOfOurSchemeAreHandedOver) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--verbose", "vantrel://login-callback?code=1"}, "vantrel://login-callback?code=1"},
      {{"VANTREL://login-callback?code=2"}, "VANTREL://login-callback?code=2"},
      {{"https://vantrel.app/", "mailto:x@y.z"}, std::nullopt},
      {{"vantrel:"}, std::nullopt},
      {{"vantrelx://a"}, std::nullopt},
      {{"vantrel:a", "vantrel:b"}, "vantrel:a"},
  };
  for (const auto& c : cases) EXPECT_EQ(plugins::findAppSchemeLink(c.args), c.link);
}

TEST(LinkHandover, WithNobodyRunningTheLaunchKeepsItsLink) {
  ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(plugins::handOverLink("vantrel://login-callback?code=1"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "no owner answers at once";
}

TEST(LinkHandover, TheRunningInstanceTakesTheLinkAndRefusesOtherSchemes) {
  std::vector<std::string> received;
  {
    plugins::LinkHandoverService service(
        [&](const std::string& link) { received.push_back(link); });
    ASSERT_TRUE(vantrel_test::pumpUntil([&] { return service.ownsName(); }, 2s));

    EXPECT_TRUE(handOverWhileServing("vantrel://login-callback?code=abc"));
    EXPECT_FALSE(handOverWhileServing("https://example.com/?code=abc"));
    EXPECT_EQ(received, std::vector<std::string>{"vantrel://login-callback?code=abc"});
  }
  // Gone with the instance: the next launch starts on its own.
  vantrel_test::pumpFor(2s);
  EXPECT_FALSE(handOverWhileServing("vantrel://login-callback?code=def"));
  EXPECT_EQ(received.size(), 1u);
}

}  // namespace
