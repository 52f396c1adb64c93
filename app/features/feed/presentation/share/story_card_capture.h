#pragma once
// The story card as an image file for the targets that post a picture.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/data/models/feed_item.h"
#include "engine/task.h"

namespace vantrel {

// The card could not be rendered: "Story card was not ready to capture." or "Story card encode
// failed.".
class StoryCardCaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoryCardCapture {
  static constexpr int kPixelRatio = 3;
  static constexpr const char* kFileName = "share_card.png";
  static constexpr const char* kNotReady = "Story card was not ready to capture.";
  static constexpr const char* kEncodeFailed = "Story card encode failed.";

  // Where the card is written: a directory only this user can enter (mode 0700), under the user's
  // cache directory. Other applications are handed the file itself, never a shared folder.
  static std::filesystem::path defaultDirectory();
};

// Renders the item's card, in `language`, off screen at 360 × 450 units and three pixels per unit
// and writes it as a 1080 × 1350 PNG named share_card.png in `directory` (the default one when
// absent), replacing the previous card in one step. The article's picture is loaded first; a
// picture that fails to load leaves the fallback on the card. Throws StoryCardCaptureError, or the
// error of the file write.
engine::Task<std::filesystem::path> captureStoryCardFromItem(
    FeedItemPtr item, std::string language,
    std::optional<std::filesystem::path> directory = std::nullopt);

// Writes `bytes` to directory/name through a temporary file in the same directory, flushed to disk
// and renamed over the old file, so a reader never sees half a card. The directory is created
// with mode 0700 when missing and refused when it is a link, belongs to someone else or others
// can enter it. Throws std::runtime_error; nothing is left behind on failure.
std::filesystem::path writePrivateFileAtomically(const std::filesystem::path& directory,
                                                 const std::string& name, const std::string& bytes);

}  // namespace vantrel
