#pragma once
#include <string>

#include "engine/plugin_registry.h"
#include "engine/task.h"

namespace engine {

// Opens a URL with the desktop's default handler. Reports success or failure; never throws.
class UrlLauncher : public Facility {
 public:
  static constexpr const char* kName = "url_launcher";
  virtual Task<bool> launch(std::string url) = 0;
  virtual bool canLaunch(const std::string& url) const = 0;
};

}  // namespace engine
