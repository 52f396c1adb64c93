#pragma once
// The state machine behind the news feed: fetches the listener's articles for the content language,
// subscription and region, applies the chip selection, ranks and publishes them. When the listener
// finishes an article it moves that article to the end of the shown list by itself, without a
// fetch.
//
// Handlers run concurrently; each reads the working fields when it reaches them, so overlapping
// fetches both publish and the one that finishes last stays on screen.

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/core/utils/feed_filters.h"
#include "app/core/utils/id_set.h"
#include "app/data/repositories/app_repository.h"
#include "app/features/feed/presentation/bloc/feed_state.h"
#include "engine/bloc.h"
#include "engine/stream.h"

namespace vantrel {

// The process-wide set of finished articles as the feed needs it.
struct ListenedIdsSource {
  // Loads the stored set once per process; later calls return at once.
  std::function<engine::Task<void>()> ensureLoaded;
  // The current set (ids in the order they were added).
  std::function<const IdSet&()> current;
  // Calls back whenever the set is replaced.
  std::function<engine::Subscription(std::function<void()>)> listen;
};

struct FeedBlocDependencies {
  // Default: AppRepository::instance().
  AppRepositoryInterface* repository = nullptr;
  // Default: ArticleListenProgress.
  std::optional<ListenedIdsSource> listened;
  // Default: OnboardingPrefs.
  std::function<engine::Task<std::vector<std::string>>()> onboardingCategories;
  std::function<engine::Task<std::optional<std::string>>()> onboardingRegion;
};

class FeedBloc : public engine::Bloc<FeedEvent, FeedState> {
 public:
  static constexpr const char* kLoadFailedMessage = "Could not load the feed.";
  static constexpr const char* kRefreshFailedMessage = "Could not refresh the feed.";

  explicit FeedBloc(FeedBlocDependencies dependencies = {});
  ~FeedBloc() override;

  void close() override;

 protected:
  engine::Task<void> handle(FeedEvent event) override;

 private:
  engine::Task<void> onLoad(std::string languageCode,
                            std::optional<std::vector<std::string>> categories,
                            std::optional<std::vector<std::string>> regions, bool refresh);
  engine::Task<void> onFilter(std::optional<std::string> category);
  void onMoveToBottom(const std::string& articleId);
  void onListenedChanged();

  engine::Task<void> fetchFeed(std::optional<std::vector<std::string>> categories,
                               std::optional<std::vector<std::string>> regions);
  void emitLoaded();
  FeedFilterSources filterSources() const;

  FeedBlocDependencies deps_;
  FeedFilterRules rules_;
  std::unordered_set<std::string> seenListenedIds_;
  bool hasEmitted_ = false;
  engine::Subscription listenedSubscription_;
};

}  // namespace vantrel
