/*
 * Filters and orders fetched articles for the feed and works out which categories and regions a
 * request covers. The visible list always drops originals first, then narrows by the selected
 * chip. Stored filters come from the profile row when one exists, otherwise from the onboarding
 * callbacks. Any failure while reading them is logged and replaced with empty filters.
 */
#include "app/core/utils/feed_filters.h"

#include <algorithm>

#include "app/core/utils/article_ranking.h"
#include "app/data/models/app_regions.h"
#include "engine/log.h"

namespace vantrel {

std::vector<Article> FeedFilterRules::excludeOriginals(const std::vector<Article>& articles) {
  std::vector<Article> out;
  out.reserve(articles.size());
  for (const auto& a : articles) {
    // Copies keep the input untouched; the result keeps the input order.
    if (!Article::hasOriginalTag(a.tags)) out.push_back(a);
  }
  return out;
}

std::vector<Article> FeedFilterRules::orderHot(const std::vector<Article>& articles) {
  // Originals are removed before sorting by newest creation time.
  return ArticleRanking::byCreatedAtDesc(excludeOriginals(articles));
}

bool FeedFilterRules::matchesSubscribedCategories(const Article& article) const {
  // A selected chip has already narrowed the request, so every article passes here.
  if (selectedCategory) return true;
  return ArticleRanking::overlapsCategories(article.categories, categories);
}

std::optional<std::string> FeedFilterRules::preferredRegion() const {
  if (regions.empty()) return std::nullopt;
  // Only the first region counts when several are held.
  return regions.front();
}

std::vector<Article> FeedFilterRules::visibleArticles() const {
  auto shown = excludeOriginals(articles);
  // Under "All", every non-original article is returned as it stands.
  if (!selectedCategory) return shown;
  if (hotSelected()) {
    // Only articles flagged hot remain under HOT, and they are then ordered newest first.
    std::erase_if(shown, [](const Article& a) { return !a.isHot; });
    return orderHot(shown);
  }
  // Chips carry the exact key the backend stores, so no trimming or case folding here.
  const std::string& wanted = *selectedCategory;
  std::erase_if(shown, [&](const Article& a) {
    return std::find(a.categories.begin(), a.categories.end(), wanted) == a.categories.end();
  });
  return shown;
}

engine::Task<FeedFilters> FeedFilterRules::resolveFilters(
    FeedFilterSources sources, std::optional<std::vector<std::string>> categories,
    std::optional<std::vector<std::string>> regions) {
  // Stored choices are read only when both halves are absent; naming one half leaves the other
  // empty.
  if (!categories && !regions) co_return co_await getFeedFilters(std::move(sources));
  co_return FeedFilters{categories.value_or(std::vector<std::string>{}),
                        regions.value_or(std::vector<std::string>{})};
}

namespace {

std::string asText(const nlohmann::json& v) {
  // Non-string entries keep their JSON text, so the number 5 becomes "5".
  return v.is_string() ? v.get<std::string>() : v.dump();
}

engine::Task<FeedFilters> readFeedFilters(FeedFilterSources sources) {
  FeedFilters out;
  auto profile = co_await sources.repository->getProfile(std::nullopt);
  if (!profile) {
    // The onboarding callbacks are optional; a missing callback leaves that half empty.
    if (sources.onboardingCategories) out.categories = co_await sources.onboardingCategories();
    std::optional<std::string> region;
    if (sources.onboardingRegion) region = co_await sources.onboardingRegion();
    if (auto r = AppRegions::normalize(region)) out.regions.push_back(*r);
    co_return out;
  }
  const auto& row = *profile;
  if (auto it = row.find("selected_categories"); it != row.end() && it->is_array()) {
    for (const auto& entry : *it) {
      // Null and empty entries are skipped, so they never become a category key.
      if (entry.is_null()) continue;
      auto text = asText(entry);
      if (!text.empty()) out.categories.push_back(std::move(text));
    }
  }
  if (auto it = row.find("preferred_region"); it != row.end() && !it->is_null()) {
    if (auto r = AppRegions::normalize(asText(*it))) out.regions.push_back(*r);
  }
  co_return out;
}

}  // namespace

// Any exception from the repository, the callbacks or the parsing ends up as empty filters.
engine::Task<FeedFilters> FeedFilterRules::getFeedFilters(FeedFilterSources sources) {
  std::exception_ptr error;
  try {
    co_return co_await readFeedFilters(std::move(sources));
  } catch (...) {
    error = std::current_exception();
  }
  engine::log("Failed to read feed filters: " + engine::describeException(error));
  co_return FeedFilters{};
}

}  // namespace vantrel
