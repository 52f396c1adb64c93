#pragma once
#include <filesystem>
#include <optional>

#include "engine/facilities/photo_gallery.h"

namespace plugins {

// The listener's Pictures folder (the XDG user directory), with the app's pictures in a
// "Vantrel" folder inside it, made when first needed.
class PhotoGalleryPlugin final : public engine::PhotoGallery {
 public:
  // The folder the pictures go to; the user's Pictures/Vantrel when not given.
  explicit PhotoGalleryPlugin(std::optional<std::filesystem::path> folder = std::nullopt);

  // True when the folder exists or can be made, and a file can be written in it.
  engine::Task<bool> hasAccess() override;
  // There is no permission to ask for on the desktop: the same check as hasAccess.
  engine::Task<bool> requestAccess() override;
  // Copies the file in as "Vantrel <date> <time>.png", adding " 2", " 3"… when a picture of that
  // name exists; an earlier picture is never replaced.
  engine::Task<std::filesystem::path> putImage(std::filesystem::path file) override;

  const std::filesystem::path& folder() const { return folder_; }
  // The user's Pictures directory (XDG), or ~/Pictures when none is configured.
  static std::filesystem::path picturesDirectory();

 private:
  std::filesystem::path folder_;
};

}  // namespace plugins
