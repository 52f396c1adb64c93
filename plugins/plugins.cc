/*
 * Publishes the native facilities with the engine's registrar, one register function per facility
 * under its interface's kName. Two process-wide values link some of them: the initial-link slot,
 * filled by setInitialLinks and handed to each AppLinksPlugin, and a weak pointer to the
 * AppLinksPlugin registered last, to which the single link handover service forwards. Widgets and
 * displays come from the registrar's view, cast to a GtkWidget, so that view must be a GtkWidget
 * or null.
 */
#include "plugins/plugins.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "plugins/app_links_plugin.h"
#include "plugins/audio_player_plugin.h"
#include "plugins/clipboard_plugin.h"
#include "plugins/link_handover.h"
#include "plugins/local_notifications_plugin.h"
#include "plugins/mpris_plugin.h"
#include "plugins/photo_gallery_plugin.h"
#include "plugins/screen_info_plugin.h"
#include "plugins/system_share_plugin.h"
#include "plugins/time_zone_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/window_manager_plugin.h"

namespace plugins {
namespace {

std::optional<std::string>& initialLinkSlot() {
  // A function-local static exists on first use, so register functions can reach it whatever order
  // statics are initialised in.
  static std::optional<std::string> link;
  return link;
}

// The links facility most recently registered: where links handed over by later launches go.
std::weak_ptr<AppLinksPlugin>& currentAppLinks() {
  // Weak, so the handover callback does not keep a links facility alive; once it is gone lock()
  // yields null and a handed-over link is dropped.
  static std::weak_ptr<AppLinksPlugin> links;
  return links;
}

GtkWidget* viewOf(engine::PluginRegistrar& registrar) {
  return static_cast<GtkWidget*>(registrar.view());
}

// The application the view's window belongs to; the process's default one while the view is
// not in a window yet.
GApplication* applicationFor(GtkWidget* view) {
  // A view not yet in a window has a non-window toplevel, so the GTK_IS_WINDOW check sends that
  // case to the default application.
  if (view) {
    GtkWidget* top = gtk_widget_get_toplevel(view);
    if (GTK_IS_WINDOW(top)) {
      if (GtkApplication* app = gtk_window_get_application(GTK_WINDOW(top))) {
        return G_APPLICATION(app);
      }
    }
  }
  return g_application_get_default();
}

}  // namespace

void setInitialLinks(std::vector<std::string> args) {
  // Each call replaces the slot, also with an empty optional when pickInitialLink finds no link.
  initialLinkSlot() = pickInitialLink(args);
}

void startAudioSystem() {
  gstreamerReady();
}

void registerAudioPlayerPlugin(engine::PluginRegistrar& registrar) {
  // Only an exception from building or publishing the players is caught; the facility is then
  // simply absent.
  try {
    registrar.publish(engine::AudioPlayers::kName, std::make_shared<GstAudioPlayers>());
  } catch (const std::exception& e) {
    // Without the facility the app still runs, silently; callers find none. (GStreamer failing
    // to start is not this: it is reported by the audio session and by every play().)
    g_warning("audio players unavailable: %s", e.what());
  }
}

void registerTimeZonePlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(engine::TimeZoneLookup::kName, std::make_shared<TimeZonePlugin>());
}

void registerAppLinksPlugin(engine::PluginRegistrar& registrar) {
  auto links =
      std::make_shared<AppLinksPlugin>(initialLinkSlot(), applicationFor(viewOf(registrar)));
  // Overwritten on every registration, so handovers always go to the newest links facility.
  currentAppLinks() = links;
  registrar.publish(engine::AppLinks::kName, links);
}

void acceptLinkHandOvers() {
  static std::unique_ptr<LinkHandoverService> service;
  // One service per process: later calls return early, and the callback looks up currentAppLinks
  // at delivery time, not at creation.
  if (service) return;
  service = std::make_unique<LinkHandoverService>([](const std::string& link) {
    if (auto links = currentAppLinks().lock()) links->deliver(link);
  });
}

void registerScreenInfoPlugin(engine::PluginRegistrar& registrar) {
  GtkWidget* view = viewOf(registrar);
  // With no view the display is null, and ScreenInfoPlugin then uses the default display on each
  // call.
  GdkDisplay* display = view ? gtk_widget_get_display(view) : nullptr;
  registrar.publish(engine::ScreenInfo::kName, std::make_shared<ScreenInfoPlugin>(display));
}

void registerUrlLauncherPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(engine::UrlLauncher::kName, std::make_shared<UrlLauncherPlugin>());
}

void registerWindowManagerPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(engine::WindowManager::kName,
                    std::make_shared<WindowManagerPlugin>(viewOf(registrar)));
}

void registerMprisPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(engine::MediaSession::kName, std::make_shared<MprisPlugin>());
}

void registerLocalNotificationsPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(engine::LocalNotifications::kName,
                    std::make_shared<LocalNotificationsPlugin>());
}

void registerClipboardPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(engine::Clipboard::kName, std::make_shared<ClipboardPlugin>());
}

void registerPhotoGalleryPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(engine::PhotoGallery::kName, std::make_shared<PhotoGalleryPlugin>());
}

void registerSystemSharePlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(engine::SystemShare::kName,
                    std::make_shared<SystemSharePlugin>(viewOf(registrar)));
}

}  // namespace plugins
