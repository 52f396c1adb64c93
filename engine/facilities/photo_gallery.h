#pragma once
#include <filesystem>

#include "engine/plugin_registry.h"
#include "engine/task.h"

namespace engine {

// Where the listener keeps pictures.
class PhotoGallery : public Facility {
 public:
  static constexpr const char* kName = "photo_gallery";
  // True when pictures can be put into the gallery now.
  virtual Task<bool> hasAccess() = 0;
  // Asks for access; true when it was granted.
  virtual Task<bool> requestAccess() = 0;
  // Copies the image file into the gallery under a name that no earlier picture has, and returns
  // where it went. Throws std::runtime_error when the copy fails.
  virtual Task<std::filesystem::path> putImage(std::filesystem::path file) = 0;
};

}  // namespace engine
