#pragma once
#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/facilities/app_links.h"

namespace plugins {

// The links the app was started with (from the command line) and the ones the desktop hands to
// the running program through GApplication's "open".
class AppLinksPlugin final : public engine::AppLinks {
 public:
  // `application` may be null (no running application to listen to).
  AppLinksPlugin(std::optional<std::string> initialLink, GApplication* application);
  ~AppLinksPlugin() override;
  AppLinksPlugin(const AppLinksPlugin&) = delete;
  AppLinksPlugin& operator=(const AppLinksPlugin&) = delete;

  std::optional<std::string> initialLink() const override { return initial_; }
  engine::Stream<std::string>& links() override { return links_; }
  void deliver(const std::string& uri) override;

 private:
  static void onOpen(GApplication* app, GFile** files, gint count, gchar* hint, gpointer self);

  std::optional<std::string> initial_;
  engine::Stream<std::string> links_;
  GApplication* application_ = nullptr;  // weak
  gulong openHandler_ = 0;
};

// The first argument that is an absolute URI with a scheme; options and plain paths are skipped.
std::optional<std::string> pickInitialLink(const std::vector<std::string>& args);

}  // namespace plugins
