// The MPRIS plug-in on a private session bus, read and driven by real clients (playerctl, gdbus).

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "engine/glib_loop.h"
#include "engine/testing/log_capture.h"
#include "plugins/mpris_plugin.h"
#include "tests/support/session_bus.h"

namespace {

using engine::MediaControl;
using engine::MediaControlRequest;
using engine::MediaSessionCapabilities;
using engine::MediaSessionMetadata;
using engine::MediaSessionStatus;
using std::chrono::milliseconds;
using vantrel_test::runClient;

// Registers the private session bus as a global environment, so it is up before any test in this
// binary runs. GoogleTest takes ownership of the object; the constant exists only so that
// registration happens at static initialisation.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new vantrel_test::PrivateSessionBus);

// A 61000 ms track with id "a1-uuid". It shows up as `mpris:length` 61000000 (microseconds) and as
// the track path ending in `a1_2duuid`.
MediaSessionMetadata rivers() {
  return {"a1-uuid", "Rivers return to the plains",    "Reuters",
          "Science", "https://img.vantrel.app/a1.jpg", milliseconds(61000)};
}

// `SetUp` installs the GLib loop, creates the plug-in, waits until it is exported and collects
// every control request into `got`. `TearDown` cancels the subscription before destroying the
// plug-in, so no request arrives after the plug-in is gone.
class MprisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::GLibLoop::install();
    plugin = std::make_unique<plugins::MprisPlugin>();
    ASSERT_TRUE(vantrel_test::pumpUntil([&] { return plugin->exported(); }));
    sub = plugin->requests().listen([this](const MediaControlRequest& r) { got.push_back(r); });
  }
  void TearDown() override {
    sub.cancel();
    plugin.reset();
    // Let the bus see the name go before the next test claims it.
    vantrel_test::pumpFor(milliseconds(50));
  }

  // Runs `playerctl --player=vantrel` with the given arguments and returns its stdout. Any stderr
  // output counts as a failure, labelled with the last argument. For example,
  // `{"metadata","title"}` runs `playerctl --player=vantrel metadata title`.
  std::string ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"playerctl", "--player=vantrel"});
    auto r = runClient(args);
    EXPECT_TRUE(r.finished);
    if (!r.err.empty()) ADD_FAILURE() << args.back() << ": " << r.err;
    return r.out;
  }

  // Constructed with the fixture, before `SetUp` creates the plug-in, so the line logged at
  // publication is captured.
  engine::testing::LogCapture logs;
  std::unique_ptr<plugins::MprisPlugin> plugin;
  engine::Subscription sub;
  std::vector<MediaControlRequest> got;
};

TEST_F(MprisTest, PlayerctlListsThePlayerAndReadsWhatPlays) {
  EXPECT_TRUE(logs.contains("[MPRIS] ✅ player published as org.mpris.MediaPlayer2.vantrel"));
  EXPECT_EQ(ctl({"status"}), "Stopped");

  plugin->setMetadata(rivers());
  plugin->setStatus(MediaSessionStatus::playing);
  plugin->setPosition(milliseconds(4250));
  plugin->setCapabilities({false, false, true, true, true});

  auto list = runClient({"playerctl", "--list-all"});
  EXPECT_NE(list.out.find("vantrel"), std::string::npos) << list.out << list.err;
  EXPECT_EQ(ctl({"status"}), "Playing");
  EXPECT_EQ(ctl({"metadata", "title"}), "Rivers return to the plains");
  EXPECT_EQ(ctl({"metadata", "artist"}), "Reuters");
  EXPECT_EQ(ctl({"metadata", "album"}), "Science");
  EXPECT_EQ(ctl({"metadata", "mpris:artUrl"}), "https://img.vantrel.app/a1.jpg");
  // Length in microseconds: 61000 ms × 1000.
  EXPECT_EQ(ctl({"metadata", "mpris:length"}), "61000000");
  // The hyphen in "a1-uuid" becomes `_2d` in the object path; playerctl prints the path quoted.
  EXPECT_EQ(ctl({"metadata", "mpris:trackid"}), "'/com/vantrelhq/vantrel/track/a1_2duuid'");
  // playerctl runs the clock on from the position it read while the status says Playing.
  EXPECT_NEAR(std::stod(ctl({"position"})), 4.25, 0.5);

  plugin->setStatus(MediaSessionStatus::paused);
  EXPECT_EQ(ctl({"status"}), "Paused");
  plugin->setMetadata(std::nullopt);
  plugin->setStatus(MediaSessionStatus::stopped);
  EXPECT_EQ(ctl({"status"}), "Stopped");
  // playerctl shows the "no track" id as no metadata at all.
  auto none = runClient({"playerctl", "--player=vantrel", "metadata", "title"});
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.exitStatus, 0);
  // With no metadata set, the Metadata property holds just one entry: `mpris:trackid` set to
  // `kNoTrack`.
  GVariant* metadata = g_variant_ref_sink(plugin->playerProperty("Metadata"));
  const char* track = nullptr;
  EXPECT_TRUE(g_variant_lookup(metadata, "mpris:trackid", "&o", &track));
  EXPECT_STREQ(track, plugins::MprisPlugin::kNoTrack);
  EXPECT_EQ(g_variant_n_children(metadata), 1u);
  g_variant_unref(metadata);
}

// Checks the root interface's fixed identity and its refusals as seen through a real `gdbus`
// client.
TEST_F(MprisTest, RootPropertiesTellWhoWeAreAndWhatWeCannotDo) {
  auto r = runClient({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.vantrel",
                      "--object-path", "/org/mpris/MediaPlayer2", "--method",
                      "org.freedesktop.DBus.Properties.GetAll", "org.mpris.MediaPlayer2"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  for (const char* expected :
       {"'Identity': <'Vantrel'>", "'DesktopEntry': <'com.vantrelhq.vantrel'>",
        "'CanRaise': <false>", "'CanQuit': <false>", "'HasTrackList': <false>"}) {
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << " in " << r.out;
  }
}

// Each playerctl command should become exactly one request, in order. "10+" is a relative seek of
// 10000 ms and "30" an absolute position of 30000 ms. Every capability is on, so none is dropped.
TEST_F(MprisTest, PlayerctlControlsBecomeRequests) {
  plugin->setMetadata(rivers());
  plugin->setStatus(MediaSessionStatus::playing);
  plugin->setPosition(milliseconds(5000));
  plugin->setCapabilities({true, true, true, true, true});

  ctl({"pause"});
  ctl({"next"});
  ctl({"previous"});
  ctl({"play-pause"});
  ctl({"position", "10+"});
  ctl({"position", "30"});
  ctl({"stop"});
  EXPECT_EQ(got, (std::vector<MediaControlRequest>{
                     {MediaControl::pause, milliseconds(0)},
                     {MediaControl::next, milliseconds(0)},
                     {MediaControl::previous, milliseconds(0)},
                     {MediaControl::playPause, milliseconds(0)},
                     {MediaControl::seek, milliseconds(10000)},
                     {MediaControl::setPosition, milliseconds(30000)},
                     {MediaControl::stop, milliseconds(0)},
                 }));
}

// The plug-in itself holds back what it does not advertise, whatever the client checks first.
TEST_F(MprisTest, CallsThatTheCapabilitiesRuleOutAreDropped) {
  plugin->setMetadata(rivers());
  plugin->setStatus(MediaSessionStatus::playing);
  // Path of the current track; SetPosition is accepted only for this path.
  const std::string track = plugins::mprisTrackPath("a1-uuid");
  struct Case {
    const char* label;
    MediaSessionCapabilities caps;
    const char* method;
    GVariant* params;
    bool delivered;
  };
  const MediaSessionCapabilities none{};
  const MediaSessionCapabilities all{true, true, true, true, true};
  // The range for SetPosition is 0 to the track length inclusive. 61000000 µs (exactly 61000 ms)
  // is delivered, while 62000000 and -1 are dropped.
  Case cases[] = {
      {"next at the last item", none, "Next", nullptr, false},
      {"next", all, "Next", nullptr, true},
      {"previous at the first item", none, "Previous", nullptr, false},
      {"pause not offered", none, "Pause", nullptr, false},
      {"play not offered", none, "Play", nullptr, false},
      {"toggle while playing without pause",
       {false, false, true, false, false},
       "PlayPause",
       nullptr,
       false},
      {"toggle while playing", {false, false, false, true, false}, "PlayPause", nullptr, true},
      {"seek while stopped", none, "Seek", g_variant_new("(x)", gint64(5000000)), false},
      {"seek", all, "Seek", g_variant_new("(x)", gint64(-5000000)), true},
      {"set position of another track", all, "SetPosition",
       g_variant_new("(ox)", "/com/vantrelhq/vantrel/track/other", gint64(1000000)), false},
      {"set position past the end", all, "SetPosition",
       g_variant_new("(ox)", track.c_str(), gint64(62000000)), false},
      {"set position before the start", all, "SetPosition",
       g_variant_new("(ox)", track.c_str(), gint64(-1)), false},
      {"set position at the end", all, "SetPosition",
       g_variant_new("(ox)", track.c_str(), gint64(61000000)), true},
  };
  // `handlePlayerCall` returns true for a known method even when it drops the call, so `got` alone
  // shows whether a request went out.
  for (auto& c : cases) {
    got.clear();
    plugin->setCapabilities(c.caps);
    // `g_variant_new` returns floating references; sinking them here means the unref after the
    // call frees them, however `handlePlayerCall` treats the parameter.
    if (c.params) g_variant_ref_sink(c.params);
    EXPECT_TRUE(plugin->handlePlayerCall(c.method, c.params)) << c.label;
    if (c.params) g_variant_unref(c.params);
    EXPECT_EQ(got.size(), c.delivered ? 1u : 0u) << c.label;
  }
  got.clear();
  plugin->setStatus(MediaSessionStatus::stopped);
  // Stop is not delivered while the status is already stopped.
  plugin->handlePlayerCall("Stop", nullptr);
  EXPECT_TRUE(got.empty()) << "stop while stopped";
  // A method the player does not handle returns false.
  EXPECT_FALSE(plugin->handlePlayerCall("Shuffle", nullptr));
}

// Watches our object's signals from a second connection, as a panel would.
struct SignalWatch {
  // Uses a second connection, so signals travel through the bus daemon as they would to another
  // process. It matches the given interface and member on the plug-in's object path, from any
  // sender.
  explicit SignalWatch(const char* interface, const char* member) {
    g_autoptr(GError) error = nullptr;
    g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // Each signal's parameters are stored as printed text; for example, Seeked at 12500 ms arrives
    // as "(12500000,)".
    id = g_dbus_connection_signal_subscribe(
        connection, nullptr, interface, member, plugins::MprisPlugin::kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer self) {
          g_autofree char* text = g_variant_print(params, FALSE);
          static_cast<SignalWatch*>(self)->seen.emplace_back(text);
        },
        this, nullptr);
    // The match rule must reach the bus before anything is emitted.
    auto r = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (r) g_variant_unref(r);
  }
  // Unsubscribes before dropping the connection, so the callback cannot run on a destroyed watch.
  ~SignalWatch() {
    g_dbus_connection_signal_unsubscribe(connection, id);
    g_object_unref(connection);
  }
  GDBusConnection* connection = nullptr;
  guint id = 0;
  std::vector<std::string> seen;
};

TEST_F(MprisTest, ChangesAreAnnouncedAndSeeksSignalled) {
  SignalWatch changes("org.freedesktop.DBus.Properties", "PropertiesChanged");
  SignalWatch seeks("org.mpris.MediaPlayer2.Player", "Seeked");

  plugin->setStatus(MediaSessionStatus::playing);
  plugin->setStatus(MediaSessionStatus::playing);  // unchanged: no second signal
  plugin->setCapabilities({true, false, false, true, true});
  plugin->setPosition(milliseconds(7000));  // positions run on silently
  plugin->seeked(milliseconds(12500));

  // After the wanted signals arrive, pumps 100 ms more so that a surplus PropertiesChanged would
  // arrive and make the count check fail.
  ASSERT_TRUE(
      vantrel_test::pumpUntil([&] { return changes.seen.size() >= 2 && !seeks.seen.empty(); }));
  vantrel_test::pumpFor(milliseconds(100));
  ASSERT_EQ(changes.seen.size(), 2u);
  EXPECT_NE(changes.seen[0].find("'PlaybackStatus': <'Playing'>"), std::string::npos)
      << changes.seen[0];
  EXPECT_NE(changes.seen[1].find("'CanGoNext': <true>"), std::string::npos) << changes.seen[1];
  EXPECT_NE(changes.seen[1].find("'CanGoPrevious': <false>"), std::string::npos);
  EXPECT_NE(changes.seen[1].find("'CanSeek': <true>"), std::string::npos);
  ASSERT_EQ(seeks.seen.size(), 1u);
  // Seeked carries the position in microseconds.
  EXPECT_EQ(seeks.seen[0], "(12500000,)");
  // Running on from the Seeked position, as above.
  EXPECT_NEAR(std::stod(ctl({"position"})), 12.5, 0.5);
}

TEST_F(MprisTest, ASecondWindowJoinsAsAnInstance) {
  EXPECT_EQ(plugin->busName(), "org.mpris.MediaPlayer2.vantrel");
  // Another window is another process with a connection of its own.
  g_autoptr(GError) error = nullptr;
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusConnection* other = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(other, nullptr);
  // The second player runs on its own connection while the first already holds
  // `org.mpris.MediaPlayer2.vantrel`.
  plugins::MprisPlugin second(other);
  g_object_unref(other);
  ASSERT_TRUE(vantrel_test::pumpUntil([&] { return second.exported(); }));
  // Both players live in this one process, so the instance suffix uses this test's own pid.
  const std::string instance = "vantrel.instance" + std::to_string(getpid());
  EXPECT_EQ(second.busName(), "org.mpris.MediaPlayer2." + instance);
  EXPECT_TRUE(plugin->exported()) << "the first window keeps its name";

  second.setMetadata(MediaSessionMetadata{"b", "Second window", "", "", "", milliseconds(1000)});
  second.setStatus(MediaSessionStatus::paused);
  second.setCapabilities({false, false, true, true, false});
  auto list = runClient({"playerctl", "--list-all"});
  EXPECT_NE(list.out.find(instance), std::string::npos) << list.out;
  auto title = runClient({"playerctl", "--player=" + instance, "metadata", "title"});
  EXPECT_EQ(title.out, "Second window");
  // The first player was given no metadata or status in this test, so it still reports Stopped.
  EXPECT_EQ(ctl({"status"}), "Stopped") << "the first window's player is still its own";
}

// Characters outside the letters and digits kept in the table become "_" plus two hex digits per
// byte. That includes "_" itself (`_5f`), so "a-b" and "a_b" stay distinct. An empty id becomes
// "_", and "ü/é" becomes its UTF-8 bytes c3 bc, 2f, c3 a9.
TEST(MprisTrackPathTest, EveryIdBecomesAValidObjectPath) {
  struct Case {
    const char* id;
    const char* path;
  };
  const Case cases[] = {
      {"a1", "/com/vantrelhq/vantrel/track/a1"},
      {"vantrel-audio", "/com/vantrelhq/vantrel/track/vantrel_2daudio"},
      {"3f2a_9", "/com/vantrelhq/vantrel/track/3f2a_5f9"},
      {"", "/com/vantrelhq/vantrel/track/_"},
      {"ü/é", "/com/vantrelhq/vantrel/track/_c3_bc_2f_c3_a9"},
  };
  for (const auto& c : cases) {
    auto path = plugins::mprisTrackPath(c.id);
    EXPECT_EQ(path, c.path) << c.id;
    EXPECT_TRUE(g_variant_is_object_path(path.c_str())) << c.id;
  }
  EXPECT_NE(plugins::mprisTrackPath("a-b"), plugins::mprisTrackPath("a_b"));
}

}  // namespace
