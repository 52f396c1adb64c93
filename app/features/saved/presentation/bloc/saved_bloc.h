#pragma once
// The listener's digest: the articles saved on the backend in the last 14 days and the daily
// segments saved on this machine, merged into one ordered queue, with the ids of everything saved
// (so every save button can show its state), the saved screen's day filter and the queue mix mode.
//
// Saving and unsaving are optimistic: the queue changes on screen at once and is rolled back when
// the backend or the segment store refuses. Saves still travelling to the backend are kept as
// pending saves, so that a reload that overtakes them does not hide them. An order the listener
// chose by hand is kept on this machine and re-applied at every load.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/utils/queue_mix_mode.h"
#include "app/data/backend/auth_session.h"
#include "app/data/models/daily_segment.h"
#include "app/data/models/feed_item.h"
#include "app/data/repositories/app_repository.h"
#include "app/features/saved/presentation/bloc/saved_segments_source.h"
#include "engine/bloc.h"
#include "engine/preferences.h"
#include "engine/stream.h"

namespace vantrel {

enum class SavedFilter { today, dateSelection };

struct SavedInitial {
  bool operator==(const SavedInitial&) const = default;
};
struct SavedLoading {
  bool operator==(const SavedLoading&) const = default;
};
struct SavedLoaded {
  // The digest queue in its order. Items compare by identity.
  std::vector<FeedItemPtr> savedItems;
  std::set<std::string> savedIds;
  SavedFilter currentFilter = SavedFilter::today;
  std::optional<engine::WallTime> selectedDate;
  QueueMixMode queueMixMode = QueueMixMode::recommended;
  int64_t mixSeed = 0;

  bool operator==(const SavedLoaded&) const = default;
};
struct SavedError {
  std::string message;
  bool operator==(const SavedError&) const = default;
};

using SavedState = std::variant<SavedInitial, SavedLoading, SavedLoaded, SavedError>;

struct LoadSavedItems {
  std::string languageCode;
};
struct ToggleSaved {
  FeedItemPtr item;
};
struct ToggleSavedSegment {
  DailySegment segment;
};
struct ChangeSavedFilter {
  SavedFilter filter;
  std::optional<engine::WallTime> date;
};
struct ChangeQueueMixMode {
  QueueMixMode mode;
};
struct ReorderDigestQueue {
  std::vector<FeedItemPtr> items;
};
struct SavedSessionReset {};

using SavedEvent = std::variant<LoadSavedItems, ToggleSaved, ToggleSavedSegment, ChangeSavedFilter,
                                ChangeQueueMixMode, ReorderDigestQueue, SavedSessionReset>;

struct SavedBlocDependencies {
  // Default: AppRepository::instance().
  ContentRepositoryInterface* repository = nullptr;
  // The listener's locally saved segments. Default: sharedSavedSegments().
  std::shared_ptr<SavedSegmentsSource> segments;
  // Default: engine::PreferenceStore::instance().
  std::function<engine::Task<std::shared_ptr<engine::PreferenceStore>>()> preferences;
  // The auth service's state changes, replaying the latest. Default: the backend client's stream
  // (none when the client is not initialised).
  engine::ReplayStream<AuthState>* authStates = nullptr;
  // The app's current language code; loads started by session events use it. Default: the code of
  // the last LoadSavedItems.
  std::function<std::string()> appLanguage;
};

class SavedBloc final : public engine::Bloc<SavedEvent, SavedState> {
 public:
  // Saves older than this are not part of the digest.
  static constexpr int64_t kWindowSeconds = 1'209'600;
  static constexpr const char* kOrderKey = "digest_as_added_order";
  static constexpr const char* kMixModeKey = "digest_queue_mix_mode";
  static constexpr const char* kLoadErrorMessage = "Could not load saved articles.";

  explicit SavedBloc(SavedBlocDependencies deps = {});
  ~SavedBloc() override;

  void close() override;

  const std::string& languageCode() const { return languageCode_; }
  // Ids of the saves made here that a load has not shown yet, in the order they were made.
  std::vector<std::string> pendingSaveIds() const;

 protected:
  engine::Task<void> handle(SavedEvent event) override;

 private:
  engine::Task<void> load(std::string code);
  engine::Task<std::vector<FeedItemPtr>> fetchQueue(std::string code);
  engine::Task<void> toggleSaved(FeedItemPtr item);
  engine::Task<void> toggleSavedSegment(DailySegment segment);
  engine::Task<void> changeMixMode(QueueMixMode mode);
  engine::Task<void> reorder(std::vector<FeedItemPtr> items);

  engine::Task<void> emitDigestWithArticle(FeedItemPtr item);
  engine::Task<void> emitDigestWithoutId(std::string id);
  engine::Task<void> removeSegment(std::string id);
  engine::Task<void> persistCustomOrder(std::vector<FeedItemPtr> items);
  engine::Task<void> appendToCustomOrder(std::string id);
  engine::Task<void> removeFromCustomOrder(std::string id);
  engine::Task<std::shared_ptr<engine::PreferenceStore>> preferences();

  const SavedLoaded* loaded() const { return std::get_if<SavedLoaded>(&state()); }
  bool isSavedId(const std::string& id) const;
  void addPending(FeedItemPtr item);
  void removePending(const std::string& id);
  void onAuthState(const AuthState& state);

  ContentRepositoryInterface& repo_;
  std::shared_ptr<SavedSegmentsSource> segments_;
  std::function<engine::Task<std::shared_ptr<engine::PreferenceStore>>()> preferences_;
  std::function<std::string()> appLanguage_;
  std::string languageCode_ = "en";
  QueueMixMode mixMode_ = QueueMixMode::recommended;
  std::vector<std::pair<std::string, FeedItemPtr>> pending_;
  // A load has published the whole digest (not only saves made before any load).
  bool digestLoaded_ = false;
  // Moves on at every sign-out: a load that started for the previous listener must not publish
  // that listener's queue after the reset.
  uint64_t session_ = 0;
  engine::Subscription authSubscription_;
};

namespace saved_detail {
// Segments followed by articles, then ordered by save time, oldest first (stable; no save time
// counts as the Unix epoch).
std::vector<FeedItemPtr> mergeDigestItems(std::vector<FeedItemPtr> segments,
                                          std::vector<FeedItemPtr> articles);
// The stored order first (ids still present), then the rest in the merged order. With fewer than
// two items or no stored order the merged order stays. Two items with one id: the later one, at
// the earlier one's place.
std::vector<FeedItemPtr> orderedDigestItems(const std::vector<FeedItemPtr>& merged,
                                            const std::vector<std::string>& storedOrder);
}  // namespace saved_detail

}  // namespace vantrel
