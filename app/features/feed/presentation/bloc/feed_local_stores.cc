/*
 * Wraps the process-wide listen-progress store and the onboarding preferences as the feed
 * controller's default dependencies. Each lambda reads its store at call time and keeps no state
 * of its own.
 */
#include "app/features/feed/presentation/bloc/feed_local_stores.h"

#include "app/core/utils/article_listen_progress.h"
#include "app/core/utils/onboarding_prefs.h"

namespace vantrel::feed_local_stores {

ListenedIdsSource listenedIds() {
  return ListenedIdsSource{
      [] { return ArticleListenProgress::ensureLoaded(); },
      []() -> const IdSet& { return ArticleListenProgress::listenedIds().value(); },
      [](std::function<void()> onChange) {
        // The store's callback receives the new set but drops it, since listeners read the set
        // again through current.
        return ArticleListenProgress::listenedIds().listen(
            [cb = std::move(onChange)](const IdSet&) { cb(); });
      }};
}

engine::Task<std::vector<std::string>> onboardingCategories() {
  return OnboardingPrefs::getCategories();
}

engine::Task<std::optional<std::string>> onboardingRegion() {
  return OnboardingPrefs::getRegion();
}

}  // namespace vantrel::feed_local_stores
