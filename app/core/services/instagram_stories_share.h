#pragma once
#include <filesystem>

#include "engine/task.h"

namespace vantrel {

// The hand-off of a story card to Instagram Stories. No such hand-off exists on the desktop, so it
// never takes the share and the caller goes on to the system share.
struct InstagramStoriesShare {
  // True when Instagram took the card.
  static engine::Task<bool> presentShareSheet(std::filesystem::path card);
};

}  // namespace vantrel
