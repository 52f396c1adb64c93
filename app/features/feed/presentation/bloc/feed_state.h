#pragma once
// What the feed controller publishes and what it is told.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/data/models/feed_item.h"

namespace vantrel {

struct LoadFeed {
  std::string languageCode;
  std::optional<std::vector<std::string>> categories;
  std::optional<std::vector<std::string>> regions;
};
// Like LoadFeed, but the list on screen stays while the fetch runs.
struct RefreshFeed {
  std::string languageCode;
  std::optional<std::vector<std::string>> categories;
  std::optional<std::vector<std::string>> regions;
};
// None selects "All".
struct FilterFeedByCategory {
  std::optional<std::string> category;
};
struct MoveArticleToBottom {
  std::string articleId;
};
using FeedEvent = std::variant<LoadFeed, RefreshFeed, FilterFeedByCategory, MoveArticleToBottom>;

struct FeedInitial {
  bool operator==(const FeedInitial&) const = default;
};
struct FeedLoading {
  bool operator==(const FeedLoading&) const = default;
};
struct FeedLoaded {
  // Ranked; items compare by identity, so a rebuilt list is always a new state.
  std::vector<FeedItemPtr> items;
  // The subscribed category keys, in profile order (they drive the chips).
  std::vector<std::string> categories;
  std::optional<std::string> selectedCategory;

  bool operator==(const FeedLoaded& o) const {
    return items == o.items && categories == o.categories &&
           selectedCategory.value_or("") == o.selectedCategory.value_or("");
  }
};
struct FeedError {
  std::string message;
  bool operator==(const FeedError&) const = default;
};
using FeedState = std::variant<FeedInitial, FeedLoading, FeedLoaded, FeedError>;

}  // namespace vantrel
