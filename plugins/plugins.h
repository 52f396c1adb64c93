#pragma once
// The native plug-ins the launcher registers with the engine. Each register function publishes
// one facility (engine/facilities/*.h) under that interface's kName.

#include <string>
#include <vector>

#include "engine/plugin_registry.h"

namespace plugins {

// The launcher's command-line arguments (argv[1..]). Call before registerAppLinksPlugin: the first
// argument that is an absolute URI becomes the app's initial link.
void setInitialLinks(std::vector<std::string> args);

// Starts the audio players' sound system (GStreamer) on a worker thread; registering the audio
// player plug-in does the same, this only starts it sooner.
void startAudioSystem();

// Audio players (GStreamer); registered before every other plug-in.
void registerAudioPlayerPlugin(engine::PluginRegistrar& registrar);
void registerTimeZonePlugin(engine::PluginRegistrar& registrar);
void registerAppLinksPlugin(engine::PluginRegistrar& registrar);
// Lets later launches hand their "vantrel:" links to this instance (see link_handover.h); they
// arrive on the links facility registered last. Call once the plug-ins are registered.
void acceptLinkHandOvers();
void registerScreenInfoPlugin(engine::PluginRegistrar& registrar);
void registerUrlLauncherPlugin(engine::PluginRegistrar& registrar);
void registerWindowManagerPlugin(engine::PluginRegistrar& registrar);
// The media session, exported on the session bus as an MPRIS 2 player.
void registerMprisPlugin(engine::PluginRegistrar& registrar);
void registerLocalNotificationsPlugin(engine::PluginRegistrar& registrar);
// Sharing: the clipboard, the Pictures folder as the photo gallery, and the system share.
void registerClipboardPlugin(engine::PluginRegistrar& registrar);
void registerPhotoGalleryPlugin(engine::PluginRegistrar& registrar);
void registerSystemSharePlugin(engine::PluginRegistrar& registrar);

}  // namespace plugins
