#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugin_registry.h"
#include "engine/task.h"

namespace engine {

// The desktop's own way of handing files and text to another application.
class SystemShare : public Facility {
 public:
  static constexpr const char* kName = "system_share";

  struct File {
    std::filesystem::path path;
    std::string mimeType;
  };
  // Where on screen the share started, in window coordinates.
  struct Origin {
    double x = 0, y = 0, width = 0, height = 0;
  };
  struct Request {
    std::vector<File> files;
    std::string text;
    std::string subject;
    std::optional<Origin> origin;
  };

  // Completes once the files and text were handed on (or the listener closed the chooser).
  // Throws std::runtime_error when nothing could take them.
  virtual Task<void> share(Request request) = 0;
};

}  // namespace engine
