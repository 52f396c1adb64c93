#pragma once
// Which fetched articles the feed shows: originals never (they have their own page), only those
// with narration in the content language, only the subscribed categories under "All", only hot
// ones under "HOT", exactly the chosen category under a category chip.
//
// FeedFilterRules holds the feed controller's working fields; the controller reads and writes them
// directly and asks the rules at the moment it publishes.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/data/models/article.h"
#include "app/data/repositories/app_repository.h"
#include "engine/task.h"

namespace vantrel {

// The chip that shows the hot news.
inline constexpr const char* kHotCategory = "HOT";

// The subscription the feed is fetched for: category keys and zero or one canonical region.
struct FeedFilters {
  std::vector<std::string> categories;
  std::vector<std::string> regions;
  bool operator==(const FeedFilters&) const = default;
};

// Where filters come from when a request names none: the profile row, or for a listener without
// one, the choices made during onboarding.
struct FeedFilterSources {
  AccountRepositoryInterface* repository = nullptr;
  std::function<engine::Task<std::vector<std::string>>()> onboardingCategories;
  std::function<engine::Task<std::optional<std::string>>()> onboardingRegion;
};

struct FeedFilterRules {
  // The last fetched and filtered articles, in fetch order (hot order under HOT).
  std::vector<Article> articles;
  std::vector<std::string> categories;
  std::vector<std::string> regions;
  // None: "All"; kHotCategory: the hot news; otherwise a category key.
  std::optional<std::string> selectedCategory;
  std::string languageCode = "en";

  bool hotSelected() const { return selectedCategory == kHotCategory; }
  // The articles the selected chip shows.
  std::vector<Article> visibleArticles() const;
  // Under "All", the subscription decides; a selected chip already narrowed the request.
  bool matchesSubscribedCategories(const Article& article) const;
  std::optional<std::string> preferredRegion() const;

  static std::vector<Article> excludeOriginals(const std::vector<Article>& articles);
  static std::vector<Article> orderHot(const std::vector<Article>& articles);

  // What a request names, with an absent half read as empty; when it names neither, the
  // listener's stored choices.
  static engine::Task<FeedFilters> resolveFilters(
      FeedFilterSources sources, std::optional<std::vector<std::string>> categories,
      std::optional<std::vector<std::string>> regions);
  // The listener's stored choices; empty filters (and a log line) when they cannot be read.
  static engine::Task<FeedFilters> getFeedFilters(FeedFilterSources sources);
};

}  // namespace vantrel
