/*
 * Shows desktop notifications by calling the freedesktop notification service over GDBus, turning
 * GLib's asynchronous callbacks into engine tasks. Each asynchronous start gets a heap-allocated
 * CallResult or BusResult that holds a Completer and is deleted in its callback, and the coroutine
 * awaits that completer's future. initialize connects once and subscribes to ActionInvoked. show
 * sends Notify and records the service's id under the app's id, so a later show with the same id
 * replaces the notification and cancel can close it. Choosing a shown notification's default
 * action activates the default GApplication.
 */
#include "plugins/local_notifications_plugin.h"

#include <stdexcept>

#include "engine/completer.h"
#include "engine/log.h"

namespace plugins {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Timeout for every method call to the service, in milliseconds.
constexpr int kCallTimeoutMs = 10000;

// Allocated with new for each call and freed by the unique_ptr in finished, so it lives exactly
// until GLib reports the one result. On success, ownership of the reply passes to whoever awaits
// the completer.
struct CallResult {
  std::shared_ptr<engine::Completer<GVariant*>> done;

  static void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CallResult> call(static_cast<CallResult*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
      std::string message = error ? error->message : "no reply";
      g_clear_error(&error);
      call->done->completeError(std::make_exception_ptr(std::runtime_error(message)));
      return;
    }
    call->done->complete(reply);
  }
};

// byAddress must match how the connection was started, because each start function has its own
// finish function.
struct BusResult {
  std::shared_ptr<engine::Completer<GDBusConnection*>> done;
  bool byAddress = false;

  static void finished(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BusResult> call(static_cast<BusResult*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = call->byAddress
                               ? g_dbus_connection_new_for_address_finish(result, &error)
                               : g_bus_get_finish(result, &error);
    if (bus == nullptr) {
      std::string message = error ? error->message : "no session bus";
      g_clear_error(&error);
      call->done->completeError(std::make_exception_ptr(std::runtime_error(message)));
      return;
    }
    call->done->complete(bus);
  }
};

// Owns a reply and frees it however the caller leaves.
struct Reply {
  GVariant* value;
  ~Reply() {
    if (value) g_variant_unref(value);
  }
};

}  // namespace

// show and cancel copy state_ into a local shared_ptr, so the State stays alive across their
// co_await even if state_ is replaced meanwhile.
struct LocalNotificationsPlugin::State {
  GDBusConnection* bus = nullptr;
  guint actionSubscription = 0;
  engine::LocalNotificationSettings settings;
  // The app's identifiers → the ids the service gave the notifications on screen.
  std::map<int, guint32> shown;

  // Unsubscribing before dropping the connection means onAction, which holds only a raw State
  // pointer, cannot run on a destroyed State.
  ~State() {
    if (bus) {
      if (actionSubscription) g_dbus_connection_signal_unsubscribe(bus, actionSubscription);
      g_object_unref(bus);
    }
  }

  // GDBus fails the call when the reply does not match the reply type, and a null type accepts any
  // reply. The returned GVariant is owned by the awaiting caller.
  engine::Task<GVariant*> call(const char* method, GVariant* params, const GVariantType* reply) {
    auto done = std::make_shared<engine::Completer<GVariant*>>();
    auto future = done->future();
    g_dbus_connection_call(bus, kService, kPath, kInterface, method, params, reply,
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &CallResult::finished,
                           new CallResult{done});
    co_return co_await future;
  }

  // The signal carries the service's notification id and the action key. Because shown is keyed by
  // the app's ids, the scan runs over its values. For example, with shown {7→42},
  // ActionInvoked(42, "default") activates the app, while (43, "default") or (42, "other") does
  // nothing.
  static void onAction(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    auto* self = static_cast<State*>(data);
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    bool ours = false;
    for (const auto& [appId, serverId] : self->shown) ours = ours || serverId == id;
    if (!ours || g_strcmp0(action, "default") != 0) return;
    if (GApplication* app = g_application_get_default()) g_application_activate(app);
  }
};

LocalNotificationsPlugin::LocalNotificationsPlugin(std::string busAddress)
    : busAddress_(std::move(busAddress)) {}

LocalNotificationsPlugin::~LocalNotificationsPlugin() = default;

engine::Task<void> LocalNotificationsPlugin::initialize(
    engine::LocalNotificationSettings settings) {
  // Only the first call connects and subscribes; later calls just replace the settings. A
  // non-empty address opens a private bus connection that authenticates and registers as a
  // message-bus client.
  if (!state_) {
    auto done = std::make_shared<engine::Completer<GDBusConnection*>>();
    auto future = done->future();
    if (busAddress_.empty()) {
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, &BusResult::finished, new BusResult{done, false});
    } else {
      g_dbus_connection_new_for_address(
          busAddress_.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &BusResult::finished, new BusResult{done, true});
    }
    auto state = std::make_shared<State>();
    // Only the bus is needed now: the notification service itself may be started on demand by
    // the bus when the first notification is sent, and its absence shows as that send failing.
    state->bus = co_await future;
    state->actionSubscription = g_dbus_connection_signal_subscribe(
        state->bus, kService, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &State::onAction, state.get(), nullptr);
    state_ = std::move(state);
  }
  state_->settings = std::move(settings);
}

// replaces is 0 for an id not shown yet, which asks the service for a new notification. The
// actions list pairs the key "default" with the label from settings. The desktop entry name also
// fills the icon argument, and -1 leaves expiry to the service.
engine::Task<void> LocalNotificationsPlugin::show(int id, std::string title, std::string body) {
  if (!state_) throw std::logic_error("local notifications are not initialised");
  auto state = state_;
  const auto previous = state->shown.find(id);
  const guint32 replaces = previous == state->shown.end() ? 0 : previous->second;

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", state->settings.defaultActionName.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!state->settings.desktopEntry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(state->settings.desktopEntry.c_str()));
  }
  GVariant* params = g_variant_new("(susssasa{sv}i)", state->settings.appName.c_str(), replaces,
                                   state->settings.desktopEntry.c_str(), title.c_str(),
                                   body.c_str(), &actions, &hints, -1);
  // The floating params are consumed by the call. The "(u)" reply type guarantees the shape that
  // g_variant_get reads next.
  Reply reply{co_await state->call("Notify", params, G_VARIANT_TYPE("(u)"))};
  guint32 serverId = 0;
  g_variant_get(reply.value, "(u)", &serverId);
  // The service's id is stored whether it reused the replaced id or gave a new one.
  state->shown[id] = serverId;
}

// An unknown id returns at once. The entry is erased before the call, so the id is forgotten even
// when CloseNotification fails, and a later show with it creates a new notification.
engine::Task<void> LocalNotificationsPlugin::cancel(int id) {
  if (!state_) throw std::logic_error("local notifications are not initialised");
  auto state = state_;
  const auto it = state->shown.find(id);
  if (it == state->shown.end()) co_return;
  const guint32 serverId = it->second;
  state->shown.erase(it);
  Reply reply{co_await state->call("CloseNotification", g_variant_new("(u)", serverId), nullptr)};
}

}  // namespace plugins
