#pragma once
#include <optional>
#include <string>

#include "engine/plugin_registry.h"
#include "engine/stream.h"

namespace engine {

// Links (URIs) handed to the application: the one it was started with, and later ones that reach
// the running program.
class AppLinks : public Facility {
 public:
  static constexpr const char* kName = "app_links";
  virtual std::optional<std::string> initialLink() const = 0;
  virtual Stream<std::string>& links() = 0;
  // Hands a link to the app as if the desktop had opened it.
  virtual void deliver(const std::string& uri) = 0;
};

}  // namespace engine
