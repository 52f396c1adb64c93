/*
 * Declines every story hand-off, so callers use the system share.
 */
#include "app/core/services/instagram_stories_share.h"

namespace vantrel {

engine::Task<bool> InstagramStoriesShare::presentShareSheet(std::filesystem::path) {
  co_return false;
}

}  // namespace vantrel
