/*
 * Turns saved-digest events into SavedState. A load fetches the backend's saved articles and the
 * locally saved segments, merges them, applies the stored hand-made order and adds saves still
 * pending. Toggles change the emitted state first and then persist, rolling back a failed save.
 * Auth events start a reload or reset. pending_, digestLoaded_, session_, mixMode_ and
 * languageCode_ are shared across these handlers, and session_ lets a load notice a sign-out that
 * happened while it waited.
 */
#include "app/features/saved/presentation/bloc/saved_bloc.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "app/core/utils/queue_mixer.h"
#include "app/data/backend/backend_client.h"
#include "engine/log.h"
#include "engine/outcome.h"
#include "engine/overloaded.h"

namespace vantrel {
namespace {

// Returns null while the backend client is not initialised, and then the constructor subscribes to
// nothing.
engine::ReplayStream<AuthState>* defaultAuthStates() {
  if (!BackendClient::isInitialized()) return nullptr;
  return &BackendClient::instance().auth().onAuthStateChange();
}

// An item without savedAt sorts as the default WallTime value.
engine::WallTime savedTimeOf(const FeedItemPtr& item) {
  return item->savedAt.value_or(engine::WallTime{});
}

std::vector<std::string> idsOf(const std::vector<FeedItemPtr>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& i : items) ids.push_back(i->id);
  return ids;
}

std::set<std::string> idSetOf(const std::vector<FeedItemPtr>& items) {
  std::set<std::string> ids;
  for (const auto& i : items) ids.insert(i->id);
  return ids;
}

// Removes every item with the id, not only the first.
void removeId(std::vector<FeedItemPtr>& items, const std::string& id) {
  std::erase_if(items, [&](const FeedItemPtr& i) { return i->id == id; });
}

}  // namespace

namespace saved_detail {

std::vector<FeedItemPtr> mergeDigestItems(std::vector<FeedItemPtr> segments,
                                          std::vector<FeedItemPtr> articles) {
  std::vector<FeedItemPtr> all = std::move(segments);
  all.insert(all.end(), std::make_move_iterator(articles.begin()),
             std::make_move_iterator(articles.end()));
  // The sort is stable and segments come first, so a segment and an article with equal save times
  // (or both without one) keep the segment ahead.
  std::stable_sort(all.begin(), all.end(), [](const FeedItemPtr& a, const FeedItemPtr& b) {
    return savedTimeOf(a) < savedTimeOf(b);
  });
  return all;
}

std::vector<FeedItemPtr> orderedDigestItems(const std::vector<FeedItemPtr>& merged,
                                            const std::vector<std::string>& storedOrder) {
  if (merged.size() < 2 || storedOrder.empty()) return merged;
  std::vector<std::string> idOrder;
  std::map<std::string, FeedItemPtr> index;
  for (const auto& item : merged) {
    // With duplicate ids, idOrder keeps the first position and index keeps the last item. Merged
    // [A1, B, A2] gives idOrder [A, B] with A mapped to A2.
    auto [it, inserted] = index.try_emplace(item->id, item);
    if (inserted) {
      idOrder.push_back(item->id);
    } else {
      it->second = item;
    }
  }
  std::vector<FeedItemPtr> result;
  result.reserve(index.size());
  // Stored ids that are no longer present are skipped, and erasing makes a repeated stored id
  // count once. Stored [B, X, B] over merged [A, B, C] yields B, then A and C from the loop below.
  for (const auto& id : storedOrder) {
    auto it = index.find(id);
    if (it == index.end()) continue;
    result.push_back(it->second);
    index.erase(it);
  }
  for (const auto& id : idOrder) {
    auto it = index.find(id);
    if (it == index.end()) continue;
    result.push_back(it->second);
    index.erase(it);
  }
  return result;
}

}  // namespace saved_detail

SavedBloc::SavedBloc(SavedBlocDependencies deps)
    : Bloc(SavedInitial{}),
      repo_(deps.repository ? *deps.repository : AppRepository::instance()),
      segments_(std::move(deps.segments)),
      preferences_(std::move(deps.preferences)) {
  if (!segments_) segments_ = sharedSavedSegments();
  if (!preferences_) preferences_ = [] { return engine::PreferenceStore::instance(); };
  appLanguage_ = std::move(deps.appLanguage);
  // Without appLanguage_, languageCode_ keeps its default "en" until the first LoadSavedItems.
  if (appLanguage_) languageCode_ = appLanguage_();
  auto* states = deps.authStates ? deps.authStates : defaultAuthStates();
  if (states) {
    // The lambda captures this, so the subscription is cancelled in both close() and the
    // destructor.
    authSubscription_ = states->listen([this](const AuthState& s) { onAuthState(s); });
  }
}

SavedBloc::~SavedBloc() {
  authSubscription_.cancel();
}

void SavedBloc::close() {
  authSubscription_.cancel();
  Bloc::close();
}

void SavedBloc::onAuthState(const AuthState& state) {
  switch (state.event) {
    // These three events fall through to the same reload.
    case AuthChangeEvent::initialSession:
    case AuthChangeEvent::signedIn:
    case AuthChangeEvent::tokenRefreshed:
      // The session replayed at start-up lands behind the app's own first load: it must load in
      // the app's language, not in whatever this controller last used.
      add(LoadSavedItems{appLanguage_ ? appLanguage_() : languageCode_});
      break;
    case AuthChangeEvent::signedOut:
      // Sign-out clears the digest through the event queue; other auth events are ignored.
      add(SavedSessionReset{});
      break;
    default:
      break;
  }
}

std::vector<std::string> SavedBloc::pendingSaveIds() const {
  std::vector<std::string> ids;
  // pending_ keeps insertion order, so the ids come out in the order the saves were made.
  for (const auto& [id, item] : pending_) ids.push_back(id);
  return ids;
}

bool SavedBloc::isSavedId(const std::string& id) const {
  // Before any SavedLoaded state, no id counts as saved.
  const auto* s = loaded();
  return s && s->savedIds.contains(id);
}

void SavedBloc::addPending(FeedItemPtr item) {
  // Saving the same id again replaces the item in place, keeping its original position.
  for (auto& [id, existing] : pending_) {
    if (id == item->id) {
      existing = std::move(item);
      return;
    }
  }
  pending_.emplace_back(item->id, std::move(item));
}

void SavedBloc::removePending(const std::string& id) {
  std::erase_if(pending_, [&](const auto& p) { return p.first == id; });
}

engine::Task<std::shared_ptr<engine::PreferenceStore>> SavedBloc::preferences() {
  return preferences_();
}

engine::Task<void> SavedBloc::handle(SavedEvent event) {
  co_await std::visit(
      engine::Overloaded{
          [&](LoadSavedItems& e) { return load(std::move(e.languageCode)); },
          [&](ToggleSaved& e) { return toggleSaved(std::move(e.item)); },
          [&](ToggleSavedSegment& e) { return toggleSavedSegment(std::move(e.segment)); },
          [&](ChangeSavedFilter& e) -> engine::Task<void> {
            // Ignored unless loaded. A missing date keeps the previous selectedDate.
            if (const auto* s = loaded()) {
              SavedLoaded next = *s;
              next.currentFilter = e.filter;
              if (e.date) next.selectedDate = e.date;
              emit(std::move(next));
            }
            co_return;
          },
          [&](ChangeQueueMixMode& e) { return changeMixMode(e.mode); },
          [&](ReorderDigestQueue& e) { return reorder(std::move(e.items)); },
          [&](SavedSessionReset&) -> engine::Task<void> {
            // Bumping session_ makes any load still in flight drop its result, and clearing
            // digestLoaded_ makes later saves append to the stored order instead of rewriting it.
            ++session_;
            digestLoaded_ = false;
            pending_.clear();
            emit(SavedInitial{});
            co_return;
          },
      },
      event);
}

// ---- loading --------------------------------------------------------------------------------

engine::Task<void> SavedBloc::load(std::string code) {
  languageCode_ = code;
  // Snapshot taken before any suspension and compared after the fetch.
  const uint64_t session = session_;
  const bool wasLoaded = loaded() != nullptr;
  std::exception_ptr error;
  try {
    if (wasLoaded) {
      // Re-label at once; the backend's answer follows.
      SavedLoaded relabelled = *loaded();
      // On a reload, mixMode_ is synced from the shown state, and items are relabelled in the new
      // language before the backend answers.
      mixMode_ = relabelled.queueMixMode;
      for (auto& item : relabelled.savedItems) item = FeedItem::forLanguage(item, code);
      emit(std::move(relabelled));
    } else {
      auto prefs = co_await preferences();
      const auto storedMode = prefs->getString(kMixModeKey);
      // A missing stored value is passed to parse as nullopt.
      mixMode_ = storedMode ? QueueMixer::parse(std::string_view(*storedMode))
                            : QueueMixer::parse(std::nullopt);
      emit(SavedLoading{});
    }
    std::vector<FeedItemPtr> items = co_await fetchQueue(code);
    // A closed bloc or a sign-out during the fetch drops the result.
    if (isClosed() || session != session_) co_return;

    // Saves still on their way: the ones the load already shows are done.
    const auto shown = idSetOf(items);
    // Pending [p1, p2] with p1 in the load leaves pending [p2], and p2 is appended at the end of
    // the queue.
    std::erase_if(pending_, [&](const auto& p) { return shown.contains(p.first); });
    for (const auto& [id, item] : pending_) items.push_back(item);
    auto ids = idSetOf(items);

    digestLoaded_ = true;
    const auto* current = loaded();
    // A reload keeps the current filter, date and seed; otherwise those fields start at their
    // defaults.
    if (wasLoaded && current) {
      SavedLoaded next = *current;
      next.savedItems = std::move(items);
      next.savedIds = std::move(ids);
      next.queueMixMode = mixMode_;
      emit(std::move(next));
    } else {
      SavedLoaded fresh;
      fresh.savedItems = std::move(items);
      fresh.savedIds = std::move(ids);
      fresh.queueMixMode = mixMode_;
      emit(std::move(fresh));
    }
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  engine::log("Saved items load failed: " + engine::describeException(error));
  // A failed reload only logs and leaves the relabelled list on screen; the error state appears
  // only for a first load in the current session.
  if (!wasLoaded && session == session_) emit(SavedError{kLoadErrorMessage});
}

engine::Task<std::vector<FeedItemPtr>> SavedBloc::fetchQueue(std::string code) {
  // The local copy holds the source for the whole coroutine.
  auto segmentsSource = segments_;
  std::vector<Article> articles = co_await repo_.fetchSavedArticles();
  if (isClosed()) co_return std::vector<FeedItemPtr>{};

  // kWindowSeconds is 14 days. Articles saved earlier are dropped, articles without savedAt are
  // kept, and segments are not filtered.
  const auto cutoff = engine::now() - std::chrono::seconds(kWindowSeconds);
  std::vector<FeedItemPtr> articleItems;
  for (auto& article : articles) {
    if (article.savedAt && *article.savedAt < cutoff) continue;
    articleItems.push_back(FeedItem::fromArticle(std::move(article), code));
  }

  std::vector<DailySegment> segments = co_await segmentsSource->load();
  std::vector<FeedItemPtr> segmentItems;
  for (const auto& segment : segments) segmentItems.push_back(FeedItem::fromSegment(segment));

  auto merged = saved_detail::mergeDigestItems(std::move(segmentItems), std::move(articleItems));
  auto prefs = co_await preferences();
  // Without a stored order the list is empty and the merged order stays.
  auto stored = prefs->getStringList(kOrderKey).value_or(std::vector<std::string>{});
  co_return saved_detail::orderedDigestItems(merged, stored);
}

// ---- saving and unsaving --------------------------------------------------------------------

engine::Task<void> SavedBloc::toggleSaved(FeedItemPtr item) {
  // A null item or an empty id does nothing.
  if (!item || item->id.empty()) co_return;
  const std::string id = item->id;
  std::exception_ptr error;
  try {
    if (item->isSegment()) {
      // Unsaving a segment removes it from the store and then from the state; a store failure is
      // only logged.
      if (isSavedId(id)) {
        removePending(id);
        co_await removeSegment(id);
        co_return;
      }
      if (item->segment) {
        // A segment with its record is re-dispatched as its own event and handled later in the
        // queue.
        add(ToggleSavedSegment{*item->segment});
        co_return;
      }
      // A segment-like item without its record can only be an article save.
    }
    if (isSavedId(id)) {
      removePending(id);
      co_await emitDigestWithoutId(id);
      // The queue changes before the backend call, and a failed removal is caught below and only
      // logged, with no rollback.
      co_await repo_.removeSavedArticle(id);
      co_return;
    }

    auto copy = item->copyWith(engine::now());
    // It is added to pending_ before emitting, so a load that finishes before the backend does
    // still shows it.
    addPending(copy);
    co_await emitDigestWithArticle(copy);
    // attempt captures the failure instead of throwing, so the save can be rolled back from both
    // pending_ and the state.
    std::exception_ptr persistError = (co_await engine::attempt(repo_.saveArticle(id))).error();
    if (persistError) {
      engine::log("Toggle save persist failed: " + engine::describeException(persistError));
      removePending(id);
      co_await emitDigestWithoutId(id);
    }
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  engine::log("Toggle save failed: " + engine::describeException(error));
}

engine::Task<void> SavedBloc::toggleSavedSegment(DailySegment segment) {
  const std::string id = segment.id;
  auto segmentsSource = segments_;
  std::exception_ptr error;
  try {
    if (isSavedId(id)) {
      removePending(id);
      co_await removeSegment(id);
      co_return;
    }
    auto item = FeedItem::fromSegment(segment.copyWith(engine::now()));
    addPending(item);
    // Unlike an article save, this neither checks for an existing entry nor touches the stored
    // order.
    if (const auto* s = loaded()) {
      SavedLoaded next = *s;
      next.savedItems.push_back(item);
      next.savedIds.insert(id);
      emit(std::move(next));
    } else {
      SavedLoaded fresh;
      fresh.savedItems = {item};
      fresh.savedIds = {id};
      fresh.queueMixMode = mixMode_;
      emit(std::move(fresh));
    }
    std::exception_ptr persistError =
        (co_await engine::attempt(segmentsSource->save(segment))).error();
    if (persistError) {
      engine::log("Toggle saved segment persist failed: " +
                  engine::describeException(persistError));
      removePending(id);
      co_await emitDigestWithoutId(id);
    }
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  engine::log("Toggle saved segment failed: " + engine::describeException(error));
}

engine::Task<void> SavedBloc::emitDigestWithArticle(FeedItemPtr item) {
  std::vector<FeedItemPtr> order;
  // Until a load has shown the whole digest, the queue on screen holds only the saves made
  // since: the listener's stored order stays and the new save joins its end.
  const bool wholeDigest = digestLoaded_;
  if (const auto* s = loaded()) {
    SavedLoaded next = *s;
    const bool present = std::any_of(next.savedItems.begin(), next.savedItems.end(),
                                     [&](const FeedItemPtr& i) { return i->id == item->id; });
    if (!present) next.savedItems.push_back(item);
    next.savedIds.insert(item->id);
    order = next.savedItems;
    emit(std::move(next));
  } else {
    SavedLoaded fresh;
    fresh.savedItems = {item};
    fresh.savedIds = {item->id};
    fresh.queueMixMode = mixMode_;
    emit(std::move(fresh));
  }
  // Before a full load, only the id is appended to the stored order; afterwards the whole queue on
  // screen replaces it.
  if (!wholeDigest) {
    co_await appendToCustomOrder(item->id);
    co_return;
  }
  co_await persistCustomOrder(std::move(order));
}

engine::Task<void> SavedBloc::removeFromCustomOrder(std::string id) {
  auto prefs = co_await preferences();
  auto order = prefs->getStringList(kOrderKey);
  // Nothing is written when there is no stored list or the id is not in it.
  if (!order || std::erase(*order, id) == 0) co_return;
  co_await prefs->setStringList(kOrderKey, *order);
}

engine::Task<void> SavedBloc::appendToCustomOrder(std::string id) {
  auto prefs = co_await preferences();
  auto order = prefs->getStringList(kOrderKey).value_or(std::vector<std::string>{});
  // An id already in the order is not appended again.
  if (std::find(order.begin(), order.end(), id) != order.end()) co_return;
  order.push_back(std::move(id));
  co_await prefs->setStringList(kOrderKey, order);
}

engine::Task<void> SavedBloc::emitDigestWithoutId(std::string id) {
  const auto* s = loaded();
  // With nothing loaded, neither the state nor the stored order changes.
  if (!s) co_return;
  SavedLoaded next = *s;
  removeId(next.savedItems, id);
  next.savedIds.erase(id);
  auto order = next.savedItems;
  emit(std::move(next));
  if (!digestLoaded_) {
    co_await removeFromCustomOrder(id);
    co_return;
  }
  co_await persistCustomOrder(std::move(order));
}

engine::Task<void> SavedBloc::removeSegment(std::string id) {
  auto segmentsSource = segments_;
  // The store removal comes first; if it throws, the state is unchanged. The stored order is not
  // updated here.
  co_await segmentsSource->remove(id);
  const auto* s = loaded();
  if (!s) co_return;
  SavedLoaded next = *s;
  removeId(next.savedItems, id);
  next.savedIds.erase(id);
  emit(std::move(next));
}

engine::Task<void> SavedBloc::persistCustomOrder(std::vector<FeedItemPtr> items) {
  auto prefs = co_await preferences();
  co_await prefs->setStringList(kOrderKey, idsOf(items));
}

// ---- mix and order --------------------------------------------------------------------------

engine::Task<void> SavedBloc::changeMixMode(QueueMixMode mode) {
  mixMode_ = mode;
  if (const auto* s = loaded()) {
    SavedLoaded next = *s;
    next.queueMixMode = mode;
    // If the previous seed was 1000 and now reads 1000 µs, the new seed is 1001.
    if (mode == QueueMixMode::random) {
      const int64_t micros =
          std::chrono::duration_cast<std::chrono::microseconds>(engine::now().time_since_epoch())
              .count();
      // Choosing "random" again must reshuffle, even within the same microsecond.
      next.mixSeed = micros == s->mixSeed ? micros + 1 : micros;
    }
    // When not loaded, only mixMode_ and the stored setting change.
    emit(std::move(next));
  }
  auto prefs = co_await preferences();
  // The mode is stored even if nothing is loaded yet.
  co_await prefs->setString(kMixModeKey, std::string(queueMixModeName(mode)));
}

engine::Task<void> SavedBloc::reorder(std::vector<FeedItemPtr> items) {
  const auto* s = loaded();
  if (!s) co_return;
  // Null items and empty ids are dropped; if none are left, nothing changes.
  std::erase_if(items, [](const FeedItemPtr& i) { return !i || i->id.empty(); });
  if (items.empty()) co_return;
  const auto given = idSetOf(items);
  std::vector<FeedItemPtr> queue = std::move(items);
  // Saved items missing from the given list follow it in their current order. A queue [A, B, C]
  // given [C, A] becomes [C, A, B].
  for (const auto& item : s->savedItems) {
    if (!given.contains(item->id)) queue.push_back(item);
  }
  SavedLoaded next = *s;
  next.savedItems = queue;
  emit(std::move(next));
  co_await persistCustomOrder(std::move(queue));
}

}  // namespace vantrel
