#pragma once
// The text handed to the narration player for an item.

#include <string>
#include <string_view>

#include "app/data/models/feed_item.h"

namespace vantrel {

// The item's full text for the language, or its description when there is no full text; every run
// of white space becomes one space and both ends are trimmed.
std::string buildArticleNarration(const FeedItem& item, std::string_view language);

// The white-space cleaning on its own (Unicode white space, including no-break spaces).
std::string collapseWhitespace(std::string_view text);

}  // namespace vantrel
