// The D-Bus notifications plug-in against a small stand-in for the desktop's notification service,
// owned by this process on a private bus (GTestDBus starts a throw-away dbus-daemon).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/local_notifications_plugin.h"
#include "tests/support/task_outcome.h"

namespace {

using vantrel_test::await;

const char* const kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
  </interface>
</node>)";

// What the stand-in server was sent.
struct Received {
  // Name of the method that arrived. The Notify fields are filled only for Notify, and `closedId`
  // only for CloseNotification; every other field keeps its default.
  std::string method;
  std::string appName;
  // 0 means "a new notification"; any other value is the id of the notification that this Notify
  // replaces.
  guint32 replacesId = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::string desktopEntry;
  guint32 closedId = 0;
};

// Joins the test bus on a connection of its own, exports the interface at the object path and then
// claims the well-known name, so the plug-in's calls end up in `onCall`, which records each one in
// `received`. Failures are reported with EXPECT rather than ASSERT, so a broken setup still lets
// the test reach the checks that then fail.
class FakeNotificationServer {
 public:
  explicit FakeNotificationServer(const std::string& address) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(bus_, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &FakeNotificationServer::onCall, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications",
                                          node_->interfaces[0], &vtable, this, nullptr, &error);
    EXPECT_NE(registration_, 0u) << (error ? error->message : "");
    g_clear_error(&error);
    // The name is requested only after the object is registered, so a call sent as soon as the
    // name appears finds the object. Flags 0, and only the presence of a reply is checked, not its
    // result code.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    if (reply) g_variant_unref(reply);
  }
  // The object is unregistered before the connection is closed, and the connection is released
  // last.
  ~FakeNotificationServer() {
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    g_dbus_node_info_unref(node_);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }

  std::vector<Received> received;
  // Ids handed out for new notifications: the first Notify gets 41 and the next new one 42, which
  // is why the test expects 41 back as the replaced and closed id.
  guint32 nextId = 41;

 private:
  // Every call is appended to `received` after it is answered, so `received` lists the calls in
  // the order they arrived.
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    Received r;
    r.method = method;
    if (g_strcmp0(method, "GetServerInformation") == 0) {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "vantrel", "1", "1.2"));
    } else if (g_strcmp0(method, "Notify") == 0) {
      const gchar *app, *icon, *summary, *body;
      GVariantIter* actions = nullptr;
      GVariant* hints = nullptr;
      gint32 timeout = 0;
      // `&s` borrows strings from `params`, so they are copied into `r` straight away. `as` yields
      // an iterator and `@a{sv}` a hints variant; both are freed below.
      g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &r.replacesId, &icon, &summary, &body,
                    &actions, &hints, &timeout);
      r.appName = app;
      r.icon = icon;
      r.summary = summary;
      r.body = body;
      const gchar* action = nullptr;
      while (g_variant_iter_next(actions, "&s", &action)) r.actions.emplace_back(action);
      g_variant_iter_free(actions);
      const gchar* entry = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) r.desktopEntry = entry;
      g_variant_unref(hints);
      // A replacement keeps the id it was sent; otherwise the next id is used. Example: the first
      // show sends 0 and gets 41, leaving `nextId` at 42; the second show sends 41 and gets 41
      // again.
      const guint32 id = r.replacesId != 0 ? r.replacesId : self->nextId++;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (g_strcmp0(method, "CloseNotification") == 0) {
      g_variant_get(params, "(u)", &r.closedId);
      // CloseNotification returns nothing, hence the empty reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    self->received.push_back(std::move(r));
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
};

class LocalNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  GTestDBus* bus_ = nullptr;
  std::string address_;
};

// Five calls on the plug-in should produce exactly three D-Bus calls: Notify, Notify that replaces
// the first, and CloseNotification.
TEST_F(LocalNotificationsTest, NotificationReachesTheServiceIsReplacedAndClosed) {
  FakeNotificationServer server(address_);
  plugins::LocalNotificationsPlugin plugin(address_);
  // The coroutine lambda has no captures and takes the plug-in as a parameter. Parameters live in
  // the coroutine frame, whereas captures would die with the temporary lambda object.
  auto init = await([](plugins::LocalNotificationsPlugin& p) -> engine::Task<bool> {
    co_await p.initialize({.appName = "Vantrel",
                           .desktopEntry = "com.vantrelhq.vantrel",
                           .defaultActionName = "Open Vantrel"});
    co_await p.show(1001, "Today's Segments Are Ready", "Fresh segments");
    co_await p.show(1001, "Сегменти", "Нові");
    co_await p.cancel(1001);
    co_await p.cancel(1001);  // nothing on screen any more: no call
    co_await p.cancel(7);     // never shown: no call
    co_return true;
  }(plugin));
  ASSERT_TRUE(init.done);
  ASSERT_FALSE(init.error) << engine::describeException(init.error);

  ASSERT_EQ(server.received.size(), 3u);
  const Received& first = server.received[0];
  EXPECT_EQ(first.method, "Notify");
  EXPECT_EQ(first.appName, "Vantrel");
  EXPECT_EQ(first.replacesId, 0u);
  EXPECT_EQ(first.summary, "Today's Segments Are Ready");
  EXPECT_EQ(first.body, "Fresh segments");
  // The default action is sent as the pair of key "default" and the configured label.
  EXPECT_EQ(first.actions, (std::vector<std::string>{"default", "Open Vantrel"}));
  EXPECT_EQ(first.desktopEntry, "com.vantrelhq.vantrel");
  const Received& second = server.received[1];
  // The second Notify carries the id the server returned for the first, 41.
  EXPECT_EQ(second.replacesId, 41u) << "the same app id replaces the notification on screen";
  EXPECT_EQ(second.summary, "Сегменти");
  EXPECT_EQ(server.received[2].method, "CloseNotification");
  EXPECT_EQ(server.received[2].closedId, 41u);
}

TEST_F(LocalNotificationsTest, WithoutANotificationServiceShowingFails) {
  plugins::LocalNotificationsPlugin plugin(address_);
  // Not initialised: showing is refused rather than sent nowhere.
  auto early = await([](plugins::LocalNotificationsPlugin& p) -> engine::Task<bool> {
    co_await p.show(1001, "t", "b");
    co_return true;
  }(plugin));
  ASSERT_TRUE(early.done);
  // `show` before `initialize` fails with an exception instead of making a call.
  EXPECT_TRUE(early.error);

  // The bus is there, the service is not: initialising works, the notification fails.
  auto show = await([](plugins::LocalNotificationsPlugin& p) -> engine::Task<bool> {
    // Initialising needs only the bus, so it succeeds here even though nobody owns the
    // notification name.
    co_await p.initialize({.appName = "Vantrel"});
    co_await p.show(1001, "t", "b");
    co_return true;
  }(plugin));
  ASSERT_TRUE(show.done);
  ASSERT_TRUE(show.error);
  // The failure names the missing service, so the message points at what is absent.
  EXPECT_NE(engine::describeException(show.error).find("org.freedesktop.Notifications"),
            std::string::npos)
      << engine::describeException(show.error);
}

}  // namespace
