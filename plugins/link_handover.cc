/*
 * Lets a new launch pass its link to a running instance over the session bus. A launch scans its
 * arguments with findAppSchemeLink and offers the link through handOverLink, a blocking call. A
 * running instance's LinkHandoverService queues for the bus name, exports one object with the Open
 * method, and passes each accepted link to onLink. The service's GLib callbacks reach the service
 * through the raw user-data pointer, so the service must stay at one address and outlive its name
 * ownership, which the destructor gives up before it removes the export.
 */
#include "plugins/link_handover.h"

#include "engine/log.h"

namespace plugins {
namespace {

// Declares the single interface with one method, Open, which takes a string and returns nothing.
// This matches the empty reply type (G_VARIANT_TYPE_UNIT) that handOverLink expects.
constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='com.vantrelhq.vantrel.LinkHandover'>"
    "    <method name='Open'>"
    "      <arg type='s' name='link' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// The XML is parsed once per process, on first use, and kept for good. interfaces[0] is the only
// interface the XML declares. The result is null when parsing fails.
GDBusInterfaceInfo* interfaceInfo() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

}  // namespace

// Compares the prefix case-insensitively, and at least one character must follow the colon. So
// "VANTREL:x" matches, while "vantrel:" alone and "vantre" do not.
bool isAppSchemeLink(std::string_view text) {
  constexpr std::string_view scheme = "vantrel:";
  if (text.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (g_ascii_tolower(text[i]) != scheme[i]) return false;
  }
  return true;
}

// Arguments are checked in order and the first match wins; with no arguments the result is
// nullopt.
std::optional<std::string> findAppSchemeLink(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (isAppSchemeLink(arg)) return arg;
  }
  return std::nullopt;
}

// Every failure collapses to false and its GError is discarded. Failures include no session bus,
// nobody owning the name (NO_AUTO_START keeps the bus from launching an instance), a rejected
// link, and no answer within timeoutMs.
bool handOverLink(const std::string& link, int timeoutMs) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // No auto-start: only an instance that is already running may take the link.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kLinkHandoverBusName, kLinkHandoverObjectPath, kLinkHandoverInterface, "Open",
      g_variant_new("(s)", link.c_str()), G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      timeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

LinkHandoverService::LinkHandoverService(std::function<void(const std::string&)> onLink)
    : onLink_(std::move(onLink)) {
  // Without DO_NOT_QUEUE a later instance waits in line and takes over when the owner exits.
  ownerId_ =
      g_bus_own_name(G_BUS_TYPE_SESSION, kLinkHandoverBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
                     &LinkHandoverService::onBusAcquired, &LinkHandoverService::onNameAcquired,
                     &LinkHandoverService::onNameLost, this, nullptr);
}

LinkHandoverService::~LinkHandoverService() {
  if (ownerId_) g_bus_unown_name(ownerId_);
  if (connection_) {
    if (registrationId_) g_dbus_connection_unregister_object(connection_, registrationId_);
    g_object_unref(connection_);
  }
}

// Runs when the session connection is ready. The object is exported before the name is acquired,
// so Open is answerable as soon as the name arrives. A reference to the connection is kept only
// when the export succeeds, and the destructor uses it to unregister.
void LinkHandoverService::onBusAcquired(GDBusConnection* connection, const char*, gpointer data) {
  auto* self = static_cast<LinkHandoverService*>(data);
  static const GDBusInterfaceVTable vtable = {
      &LinkHandoverService::onMethodCall, nullptr, nullptr, {nullptr}};
  GError* error = nullptr;
  self->registrationId_ = g_dbus_connection_register_object(
      connection, kLinkHandoverObjectPath, interfaceInfo(), &vtable, self, nullptr, &error);
  if (!self->registrationId_) {
    engine::log(std::string("[AppLinks] Link hand-over unavailable: ") +
                (error ? error->message : "cannot export the object"));
    g_clear_error(&error);
    return;
  }
  self->connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
}

void LinkHandoverService::onNameAcquired(GDBusConnection*, const char*, gpointer data) {
  static_cast<LinkHandoverService*>(data)->owns_ = true;
}

void LinkHandoverService::onNameLost(GDBusConnection*, const char*, gpointer data) {
  static_cast<LinkHandoverService*>(data)->owns_ = false;
}

// "(&s)" borrows the string from parameters. The string is therefore copied into accepted before
// the invocation is answered, because answering releases the call. The reply goes out before
// onLink runs, so the launching instance's handOverLink returns without waiting for the app to
// react.
void LinkHandoverService::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                       const char* method, GVariant* parameters,
                                       GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<LinkHandoverService*>(data);
  if (g_strcmp0(method, "Open") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "Unknown method");
    return;
  }
  const char* link = nullptr;
  g_variant_get(parameters, "(&s)", &link);
  // Only our own scheme: this is the way in for redirects, not a general "open anything".
  if (!link || !isAppSchemeLink(link)) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "Only vantrel: links are accepted");
    return;
  }
  std::string accepted(link);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (self->onLink_) self->onLink_(accepted);
}

}  // namespace plugins
