/*
 * Publishes the app's media session on the session bus as an MPRIS player. One object path carries
 * both the root and the Player interface, and both are answered from the fields the app sets:
 * metadata, status, position and capabilities. The constructor parses the introspection data, then
 * either registers on a given connection and owns the name on it, or owns the name on the session
 * bus and registers when the bus is acquired. Losing the plain name makes one retry under a
 * per-process instance name. Player calls are answered at once and become MediaControlRequest
 * values on requests_, filtered by the current capabilities. The setters emit PropertiesChanged
 * only for real changes, and seeked emits Seeked.
 */
#include "plugins/mpris_plugin.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/log.h"

namespace plugins {
namespace {

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Rate and Volume are read-only on purpose: playback runs at one speed, and the voice volume
// belongs to the app's own master slider; accepting writes we then ignore would lie to clients.
// Fullscreen, LoopStatus and Shuffle are optional and left out for the same reason.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" type="x" name="Offset"/></method>
    <method name="SetPosition">
      <arg direction="in" type="o" name="TrackId"/>
      <arg direction="in" type="x" name="Position"/>
    </method>
    <method name="OpenUri"><arg direction="in" type="s" name="Uri"/></method>
    <signal name="Seeked"><arg type="x" name="Position"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>
)xml";

constexpr const char* kTrackPrefix = "/com/vantrelhq/vantrel/track/";

// MPRIS positions and lengths are in microseconds; for example, 1500 ms becomes 1,500,000.
gint64 micros(std::chrono::milliseconds ms) {
  return static_cast<gint64>(ms.count()) * 1000;
}

// The final return covers enum values outside the three cases.
const char* statusText(engine::MediaSessionStatus s) {
  switch (s) {
    case engine::MediaSessionStatus::playing:
      return "Playing";
    case engine::MediaSessionStatus::paused:
      return "Paused";
    case engine::MediaSessionStatus::stopped:
      return "Stopped";
  }
  return "Stopped";
}

// An empty string array, used both as an empty property value and as the empty list of invalidated
// properties.
GVariant* emptyStrings() {
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace

// Object path elements allow only ASCII letters, digits and underscore, so every other byte,
// underscore included, becomes "_" and two lowercase hex digits. For example, "ab-1" gives
// "ab_2d1". Because the underscore is escaped too, different ids cannot map to the same path. An
// empty id gives "_" because a path may not end in "/". buf holds the three characters plus the
// terminator.
std::string mprisTrackPath(const std::string& id) {
  std::string path = kTrackPrefix;
  if (id.empty()) return path + "_";
  for (unsigned char c : id) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      path += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "_%02x", c);
      path += buf;
    }
  }
  return path;
}

// On a given connection the name is owned only when both interfaces were exported, because own()
// then uses connection_, which registerObjects sets on success.
MprisPlugin::MprisPlugin(GDBusConnection* connection) {
  introspection_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  if (connection) {
    onGivenConnection_ = true;
    if (!registerObjects(connection)) return;
  }
  own(kBusName);
}

void MprisPlugin::own(const std::string& name) {
  busName_ = name;
  // Not queued: waiting in line for a name another window holds would leave this one invisible.
  const auto flags = G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE;
  if (onGivenConnection_) {
    ownerId_ =
        g_bus_own_name_on_connection(connection_, name.c_str(), flags, &MprisPlugin::onNameAcquired,
                                     &MprisPlugin::onNameLost, this, nullptr);
    return;
  }
  ownerId_ = g_bus_own_name(G_BUS_TYPE_SESSION, name.c_str(), flags, &MprisPlugin::onBusAcquired,
                            &MprisPlugin::onNameAcquired, &MprisPlugin::onNameLost, this, nullptr);
}

// After the objects are unregistered, the connection reference and the parsed introspection data
// are released.
MprisPlugin::~MprisPlugin() {
  // Unowning first: no callback reaches this object after it is gone.
  if (ownerId_) g_bus_unown_name(ownerId_);
  if (connection_) {
    if (rootId_) g_dbus_connection_unregister_object(connection_, rootId_);
    if (playerId_) g_dbus_connection_unregister_object(connection_, playerId_);
    g_object_unref(connection_);
  }
  if (introspection_) g_dbus_node_info_unref(introspection_);
}

void MprisPlugin::onBusAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* self = static_cast<MprisPlugin*>(data);
  // Owning a second name on the same connection finds the objects already served.
  if (self->playerId_) return;
  self->registerObjects(connection);
}

// One static vtable serves both interfaces; the callbacks tell the interfaces apart by name. The
// root interface is exported first and removed again if the Player export fails, so both are
// exported or neither is. connection_ is referenced only on success, which announce and seeked
// check before emitting.
bool MprisPlugin::registerObjects(GDBusConnection* connection) {
  static GDBusInterfaceVTable vtable{};
  vtable.method_call = &MprisPlugin::onMethodCall;
  vtable.get_property = &MprisPlugin::onGetProperty;
  g_autoptr(GError) error = nullptr;
  rootId_ = g_dbus_connection_register_object(
      connection, kObjectPath, g_dbus_node_info_lookup_interface(introspection_, kRootInterface),
      &vtable, this, nullptr, &error);
  if (!rootId_) {
    engine::log(std::string("[MPRIS] could not export the player: ") + error->message);
    return false;
  }
  playerId_ = g_dbus_connection_register_object(
      connection, kObjectPath, g_dbus_node_info_lookup_interface(introspection_, kPlayerInterface),
      &vtable, this, nullptr, &error);
  if (!playerId_) {
    engine::log(std::string("[MPRIS] could not export the player: ") + error->message);
    g_dbus_connection_unregister_object(connection, rootId_);
    rootId_ = 0;
    return false;
  }
  connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  return true;
}

void MprisPlugin::onNameAcquired(GDBusConnection*, const gchar* name, gpointer data) {
  static_cast<MprisPlugin*>(data)->nameOwned_ = true;
  engine::log(std::string("[MPRIS] ✅ player published as ") + name);
}

// A null connection means no session bus could be reached. The retry happens only once because
// triedInstanceName_ is set first, and the old ownership is dropped before the new name is
// requested.
void MprisPlugin::onNameLost(GDBusConnection* connection, const gchar* name, gpointer data) {
  auto* self = static_cast<MprisPlugin*>(data);
  self->nameOwned_ = false;
  if (connection && !self->triedInstanceName_) {
    // Another Vantrel window is the player under the plain name; this one joins as an instance.
    self->triedInstanceName_ = true;
    g_bus_unown_name(self->ownerId_);
    self->own(std::string(kBusName) + ".instance" + std::to_string(getpid()));
    return;
  }
  // No bus at all (no session) is an ordinary situation for a headless run; playback goes on.
  engine::log(std::string("[MPRIS] ❌ no media session: ") +
              (connection ? std::string("bus name taken: ") + name : "no session bus"));
}

std::string MprisPlugin::trackPath() const {
  return metadata_ ? mprisTrackPath(metadata_->id) : kNoTrack;
}

// Returns null for names it does not know, and onGetProperty turns that into an UnknownProperty
// error.
GVariant* MprisPlugin::rootProperty(const std::string& name) const {
  if (name == "CanQuit") return g_variant_new_boolean(FALSE);
  // The window belongs to the launcher; the plug-in has no honest way to raise it.
  if (name == "CanRaise") return g_variant_new_boolean(FALSE);
  if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
  if (name == "Identity") return g_variant_new_string("Vantrel");
  if (name == "DesktopEntry") return g_variant_new_string("com.vantrelhq.vantrel");
  if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return emptyStrings();
  return nullptr;
}

// The four rate and volume properties are fixed at 1.0. Position is read from the last setPosition
// or seeked. Metadata always has a track id, which is the no-track path without metadata. The
// other keys appear only with metadata, xesam:artist as a one-element list and artUrl only when it
// is non-empty.
GVariant* MprisPlugin::playerProperty(const std::string& name) const {
  if (name == "PlaybackStatus") return g_variant_new_string(statusText(status_));
  if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate" || name == "Volume") {
    return g_variant_new_double(1.0);
  }
  if (name == "Position") return g_variant_new_int64(micros(position_));
  if (name == "CanGoNext") return g_variant_new_boolean(caps_.canGoNext);
  if (name == "CanGoPrevious") return g_variant_new_boolean(caps_.canGoPrevious);
  if (name == "CanPlay") return g_variant_new_boolean(caps_.canPlay);
  if (name == "CanPause") return g_variant_new_boolean(caps_.canPause);
  if (name == "CanSeek") return g_variant_new_boolean(caps_.canSeek);
  if (name == "CanControl") return g_variant_new_boolean(TRUE);
  if (name == "Metadata") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(trackPath().c_str()));
    if (metadata_) {
      const auto& m = *metadata_;
      g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(micros(m.length)));
      g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(m.title.c_str()));
      const char* artists[] = {m.artist.c_str(), nullptr};
      g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, -1));
      g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(m.album.c_str()));
      if (!m.artUrl.empty()) {
        g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(m.artUrl.c_str()));
      }
    }
    return g_variant_builder_end(&b);
  }
  return nullptr;
}

// Any interface other than the root one is answered from the Player properties.
GVariant* MprisPlugin::onGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                     const gchar* interfaceName, const gchar* propertyName,
                                     GError** error, gpointer data) {
  auto* self = static_cast<MprisPlugin*>(data);
  GVariant* value = g_strcmp0(interfaceName, kRootInterface) == 0
                        ? self->rootProperty(propertyName)
                        : self->playerProperty(propertyName);
  if (!value) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", propertyName);
  }
  return value;
}

void MprisPlugin::onMethodCall(GDBusConnection*, const gchar*, const gchar*,
                               const gchar* interfaceName, const gchar* methodName,
                               GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer data) {
  auto* self = static_cast<MprisPlugin*>(data);
  std::string method = methodName;
  if (g_strcmp0(interfaceName, kRootInterface) == 0) {
    // CanRaise and CanQuit are false: both calls are accepted and do nothing, as MPRIS asks.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (method == "OpenUri") {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                                          "Vantrel plays only its own stories");
    return;
  }
  // Reply before acting: the app's reaction may take a while and the caller does not wait for it.
  g_variant_ref(parameters);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  self->handlePlayerCall(method, parameters);
  g_variant_unref(parameters);
}

void MprisPlugin::deliver(engine::MediaControl control, std::chrono::milliseconds position) {
  requests_.add(engine::MediaControlRequest{control, position});
}

// Each control is forwarded only when the matching capability is set; otherwise the call is still
// answered and silently dropped. PlayPause checks the direction it would go, so it needs canPause
// while playing and canPlay otherwise. Unknown methods return false; every known one returns true,
// whether or not anything was delivered.
bool MprisPlugin::handlePlayerCall(const std::string& method, GVariant* parameters) {
  using engine::MediaControl;
  const bool playing = status_ == engine::MediaSessionStatus::playing;
  if (method == "Next") {
    if (caps_.canGoNext) deliver(MediaControl::next);
  } else if (method == "Previous") {
    if (caps_.canGoPrevious) deliver(MediaControl::previous);
  } else if (method == "Pause") {
    if (caps_.canPause) deliver(MediaControl::pause);
  } else if (method == "Play") {
    if (caps_.canPlay) deliver(MediaControl::play);
  } else if (method == "PlayPause") {
    if (playing ? caps_.canPause : caps_.canPlay) deliver(MediaControl::playPause);
  } else if (method == "Stop") {
    if (status_ != engine::MediaSessionStatus::stopped) deliver(MediaControl::stop);
  } else if (method == "Seek") {
    gint64 offset = 0;
    if (parameters) g_variant_get(parameters, "(x)", &offset);
    // The microsecond offset becomes milliseconds by integer division, which truncates toward
    // zero. For example, -2,500,999 becomes -2500.
    if (caps_.canSeek) deliver(MediaControl::seek, std::chrono::milliseconds(offset / 1000));
  } else if (method == "SetPosition") {
    const gchar* track = nullptr;
    gint64 target = 0;
    if (parameters) g_variant_get(parameters, "(&ox)", &track, &target);
    // A request for another track (stale after a change) or outside the item is ignored.
    bool sameTrack = metadata_ && track && trackPath() == track;
    // A target of at most the length in microseconds is accepted. With a length of 90,000 ms,
    // 90,000,000 is accepted and 90,000,001 is not.
    bool inRange = target >= 0 && (!metadata_ || target <= micros(metadata_->length));
    if (caps_.canSeek && sameTrack && inRange) {
      deliver(MediaControl::setPosition, std::chrono::milliseconds(target / 1000));
    }
  } else {
    return false;
  }
  return true;
}

// Sends the current values of the named Player properties with an empty invalidated list. Nothing
// is sent before both interfaces are exported.
void MprisPlugin::announce(std::initializer_list<const char*> names) {
  if (!connection_ || !playerId_) return;
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  for (const char* n : names) g_variant_builder_add(&changed, "{sv}", n, playerProperty(n));
  g_dbus_connection_emit_signal(
      connection_, nullptr, kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
      g_variant_new("(sa{sv}@as)", kPlayerInterface, &changed, emptyStrings()), nullptr);
}

void MprisPlugin::setMetadata(const std::optional<engine::MediaSessionMetadata>& metadata) {
  if (metadata == metadata_) return;
  metadata_ = metadata;
  announce({"Metadata"});
}

void MprisPlugin::setStatus(engine::MediaSessionStatus status) {
  if (status == status_) return;
  status_ = status;
  announce({"PlaybackStatus"});
}

// No signal is sent, because MPRIS clients read Position when they need it. Jumps are reported
// through seeked.
void MprisPlugin::setPosition(std::chrono::milliseconds position) {
  position_ = position;
}

void MprisPlugin::setCapabilities(const engine::MediaSessionCapabilities& caps) {
  if (caps == caps_) return;
  caps_ = caps;
  announce({"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"});
}

// The stored position is updated even when nothing is exported, so later reads of Position match.
void MprisPlugin::seeked(std::chrono::milliseconds position) {
  position_ = position;
  if (!connection_ || !playerId_) return;
  g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kPlayerInterface, "Seeked",
                                g_variant_new("(x)", micros(position)), nullptr);
}

}  // namespace plugins
