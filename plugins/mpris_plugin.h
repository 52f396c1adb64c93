#pragma once
#include <gio/gio.h>

#include <optional>
#include <string>

#include "engine/facilities/media_session.h"

namespace plugins {

// The media session on the D-Bus session bus as an MPRIS 2 player, so that panels, media keys and
// command-line clients see and control the app.
//
// It owns "org.mpris.MediaPlayer2.vantrel" and serves /org/mpris/MediaPlayer2 with the root and
// the Player interface. Everything runs on the GLib main context the plug-in was created on, which
// is the UI loop: method calls become MediaControlRequests on that loop. Properties that change are
// announced with PropertiesChanged; the position is read on demand and jumps are announced with
// Seeked, as MPRIS clients expect.
class MprisPlugin final : public engine::MediaSession {
 public:
  static constexpr const char* kBusName = "org.mpris.MediaPlayer2.vantrel";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
  static constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

  // On the session bus; or, when `connection` is given, on that connection (a second process's
  // view of the bus, in tests).
  explicit MprisPlugin(GDBusConnection* connection = nullptr);
  ~MprisPlugin() override;
  MprisPlugin(const MprisPlugin&) = delete;
  MprisPlugin& operator=(const MprisPlugin&) = delete;

  void setMetadata(const std::optional<engine::MediaSessionMetadata>& metadata) override;
  void setStatus(engine::MediaSessionStatus status) override;
  void setPosition(std::chrono::milliseconds position) override;
  void setCapabilities(const engine::MediaSessionCapabilities& capabilities) override;
  void seeked(std::chrono::milliseconds position) override;
  engine::Stream<engine::MediaControlRequest>& requests() override { return requests_; }

  // The bus name is ours and the objects are served.
  bool exported() const { return nameOwned_ && playerId_ != 0; }
  // The name this player goes by: kBusName, or, while another Vantrel window holds that,
  // kBusName + ".instance" + the process id, the form MPRIS gives further instances.
  const std::string& busName() const { return busName_; }

  // What the Player interface answers for a property (a floating or new reference), or null for
  // an unknown name. Public so the mapping can be checked without a bus.
  GVariant* playerProperty(const std::string& name) const;
  GVariant* rootProperty(const std::string& name) const;
  // Runs a Player method call as a client would; false when the method is unknown.
  bool handlePlayerCall(const std::string& method, GVariant* parameters);

 private:
  static void onBusAcquired(GDBusConnection* connection, const gchar* name, gpointer self);
  static void onNameAcquired(GDBusConnection* connection, const gchar* name, gpointer self);
  static void onNameLost(GDBusConnection* connection, const gchar* name, gpointer self);
  static void onMethodCall(GDBusConnection* connection, const gchar* sender,
                           const gchar* objectPath, const gchar* interfaceName,
                           const gchar* methodName, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection* connection, const gchar* sender,
                                 const gchar* objectPath, const gchar* interfaceName,
                                 const gchar* propertyName, GError** error, gpointer self);

  void own(const std::string& name);
  bool registerObjects(GDBusConnection* connection);
  void announce(std::initializer_list<const char*> names);
  std::string trackPath() const;
  void deliver(engine::MediaControl control, std::chrono::milliseconds position = {});

  std::optional<engine::MediaSessionMetadata> metadata_;
  engine::MediaSessionStatus status_ = engine::MediaSessionStatus::stopped;
  std::chrono::milliseconds position_{0};
  engine::MediaSessionCapabilities caps_;
  engine::Stream<engine::MediaControlRequest> requests_;

  std::string busName_;
  bool triedInstanceName_ = false;
  bool onGivenConnection_ = false;
  guint ownerId_ = 0;
  guint rootId_ = 0;
  guint playerId_ = 0;
  bool nameOwned_ = false;
  GDBusConnection* connection_ = nullptr;  // owned reference while the objects are registered
  GDBusNodeInfo* introspection_ = nullptr;
};

// The D-Bus object path MPRIS uses as the track id of an item id: the item's id with every
// character outside [A-Za-z0-9] written as "_" and two hex digits, under our own prefix.
std::string mprisTrackPath(const std::string& id);

}  // namespace plugins
