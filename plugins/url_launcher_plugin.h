#pragma once
#include <optional>
#include <string>

#include "engine/facilities/url_launcher.h"

namespace plugins {

// Opens URLs with the desktop's default handler for their scheme (GIO).
class UrlLauncherPlugin final : public engine::UrlLauncher {
 public:
  UrlLauncherPlugin() = default;

  // Resolves true once the handler was started, false for a malformed URL or a failed launch.
  engine::Task<bool> launch(std::string url) override;
  // True when the desktop has a default handler for the URL's scheme.
  bool canLaunch(const std::string& url) const override;
};

// The scheme of an absolute URI ("https", "mailto", …), or nullopt when `text` is not one.
std::optional<std::string> absoluteUriScheme(const std::string& text);

}  // namespace plugins
