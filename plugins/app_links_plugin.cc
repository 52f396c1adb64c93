/*
 * Supplies the app's links to the engine: the launch link picked from the command-line arguments,
 * and each URI the running GApplication receives through "open", turned from a GFile into text and
 * pushed onto the links stream. The constructor connects the handler and registers a weak pointer,
 * so application_ becomes null if the application is finalised first. The destructor disconnects
 * and unregisters only while it is still set.
 */
#include "plugins/app_links_plugin.h"

#include "engine/log.h"
#include "plugins/url_launcher_plugin.h"

namespace plugins {

// Returns the first argument in which absoluteUriScheme finds a scheme; with no arguments, or none
// matching, nullopt.
std::optional<std::string> pickInitialLink(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (absoluteUriScheme(arg)) return arg;
  }
  return std::nullopt;
}

AppLinksPlugin::AppLinksPlugin(std::optional<std::string> initialLink, GApplication* application)
    : initial_(std::move(initialLink)), application_(application) {
  if (application_) {
    g_object_add_weak_pointer(G_OBJECT(application_), reinterpret_cast<gpointer*>(&application_));
    // The handler gets this as user data, so it must be disconnected before the plugin goes, which
    // the destructor does while application_ is still alive.
    openHandler_ =
        g_signal_connect(application_, "open", G_CALLBACK(&AppLinksPlugin::onOpen), this);
  }
}

AppLinksPlugin::~AppLinksPlugin() {
  if (application_) {
    g_signal_handler_disconnect(application_, openHandler_);
    g_object_remove_weak_pointer(G_OBJECT(application_),
                                 reinterpret_cast<gpointer*>(&application_));
  }
}

void AppLinksPlugin::deliver(const std::string& uri) {
  // The scheme is enough to follow what happened; a link's query may hold one-time codes.
  auto scheme = absoluteUriScheme(uri);
  engine::log("[AppLinks] Link received (" + (scheme ? *scheme : std::string("no scheme")) + ")");
  links_.add(uri);
}

void AppLinksPlugin::onOpen(GApplication*, GFile** files, gint count, gchar*, gpointer self) {
  auto* plugin = static_cast<AppLinksPlugin*>(self);
  for (gint i = 0; i < count; ++i) {
    char* uri = g_file_get_uri(files[i]);
    // A file with no URI is skipped; the others are still delivered in order.
    if (!uri) continue;
    std::string link(uri);
    g_free(uri);
    plugin->deliver(link);
  }
}

}  // namespace plugins
