#include "plugins/url_launcher_plugin.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/completer.h"
#include "engine/log.h"

namespace plugins {

std::optional<std::string> absoluteUriScheme(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // GLib's parser lets spaces and control characters through; no URI contains them unencoded.
  bool hasBlank = std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
  if (hasBlank) return std::nullopt;
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
  char* scheme = g_uri_parse_scheme(text.c_str());
  if (!scheme) return std::nullopt;
  std::string result(scheme);
  g_free(scheme);
  return result;
}

namespace {

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
}

// GIO's messages often quote the location ("Error when getting information for file
// “/home/…/x”"). The location may carry tokens, so every spelling of it goes, and so does
// anything GIO put in quotes.
std::string withoutLocation(std::string message, const std::string& url) {
  std::vector<std::string> spellings = {url};
  if (char* unescaped = g_uri_unescape_string(url.c_str(), nullptr)) {
    spellings.emplace_back(unescaped);
    g_free(unescaped);
  }
  if (char* path = g_filename_from_uri(url.c_str(), nullptr, nullptr)) {
    spellings.emplace_back(path);
    g_free(path);
  }
  if (auto colon = url.find(':'); colon != std::string::npos)
    spellings.push_back(url.substr(colon + 1));
  std::sort(spellings.begin(), spellings.end(),
            [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& s : spellings) replaceAll(message, s, "…");

  for (auto [open, close] :
       {std::pair{"“", "”"}, std::pair{"‘", "’"}, std::pair{"\"", "\""}, std::pair{"'", "'"}}) {
    std::string o = open, c = close;
    for (auto start = message.find(o); start != std::string::npos; start = message.find(o, start)) {
      auto end = message.find(c, start + o.size());
      if (end == std::string::npos) break;
      message.replace(start, end + c.size() - start, "…");
      start += std::string("…").size();
    }
  }
  return message;
}

// What the GIO callback needs; it outlives the coroutine if the caller gives up waiting.
struct LaunchCall {
  std::shared_ptr<engine::Completer<bool>> done;
  std::string url;
  std::string scheme;

  static void finished(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<LaunchCall> call(static_cast<LaunchCall*>(data));
    GError* error = nullptr;
    bool ok = g_app_info_launch_default_for_uri_finish(result, &error);
    if (!ok) {
      // Only the scheme: the rest of a URL may carry tokens.
      std::string reason = error ? withoutLocation(error->message, call->url) : "unknown error";
      engine::log("[UrlLauncher] Could not open " + call->scheme + ": " + reason);
    }
    if (error) g_error_free(error);
    call->done->complete(ok);
  }
};

GAppLaunchContext* newLaunchContext() {
  // With a display the handler gets a startup-notification id and a user timestamp, so the
  // desktop raises it instead of treating it as a focus stealer.
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(display);
  gdk_app_launch_context_set_timestamp(context, GDK_CURRENT_TIME);
  return G_APP_LAUNCH_CONTEXT(context);
}

}  // namespace

engine::Task<bool> UrlLauncherPlugin::launch(std::string url) {
  auto scheme = absoluteUriScheme(url);
  if (!scheme) {
    engine::log("[UrlLauncher] Could not open: not an absolute URL");
    co_return false;
  }
  auto done = std::make_shared<engine::Completer<bool>>();
  auto future = done->future();
  GAppLaunchContext* context = newLaunchContext();
  g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, &LaunchCall::finished,
                                          new LaunchCall{done, url, *scheme});
  if (context) g_object_unref(context);
  try {
    co_return co_await future;
  } catch (...) {
    // The completer is only ever completed with a value; anything else means the launch never
    // reported back.
    co_return false;
  }
}

bool UrlLauncherPlugin::canLaunch(const std::string& url) const {
  auto scheme = absoluteUriScheme(url);
  if (!scheme) return false;
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme->c_str());
  if (!handler) return false;
  g_object_unref(handler);
  return true;
}

}  // namespace plugins
