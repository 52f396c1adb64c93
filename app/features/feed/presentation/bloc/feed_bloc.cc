/*
 * A feed controller that turns load, refresh, category-filter and move-to-bottom events into
 * FeedLoading, FeedLoaded and FeedError states. Loads and filter changes run fetchFeed, which
 * waits for the stored listened marks and resolves the filters. It then fetches either the hot
 * list or the user feed, keeps only articles with audio in the current language, and stores them
 * in rules_. emitLoaded ranks the items using the listened set. After the first list, each newly
 * listened id comes back as MoveArticleToBottom, which moves that item to the end of both the
 * shown list and the held articles.
 */
#include "app/features/feed/presentation/bloc/feed_bloc.h"

#include <algorithm>

#include "app/core/utils/article_ranking.h"
#include "app/features/feed/presentation/bloc/feed_local_stores.h"
#include "engine/log.h"
#include "engine/outcome.h"
#include "engine/overloaded.h"

namespace vantrel {

FeedBloc::FeedBloc(FeedBlocDependencies dependencies)
    : Bloc(FeedInitial{}), deps_(std::move(dependencies)) {
  // Each dependency left empty is filled with the app default, so callers can inject any subset.
  if (!deps_.repository) deps_.repository = &AppRepository::instance();
  if (!deps_.listened) deps_.listened = feed_local_stores::listenedIds();
  if (!deps_.onboardingCategories)
    deps_.onboardingCategories = feed_local_stores::onboardingCategories;
  if (!deps_.onboardingRegion) deps_.onboardingRegion = feed_local_stores::onboardingRegion;

  // Start reading the stored marks now, so the first fetch rarely has to wait for them.
  engine::spawn(deps_.listened->ensureLoaded());
  // The listener captures this; close cancels this subscription before closing the bloc.
  listenedSubscription_ = deps_.listened->listen([this] { onListenedChanged(); });
}

FeedBloc::~FeedBloc() = default;

void FeedBloc::close() {
  listenedSubscription_.cancel();
  Bloc::close();
}

engine::Task<void> FeedBloc::handle(FeedEvent event) {
  // Each event variant maps to a task awaited here; MoveArticleToBottom runs synchronously inside
  // a task that completes at once.
  co_await std::visit(engine::Overloaded{
                          [&](LoadFeed& e) {
                            return onLoad(std::move(e.languageCode), std::move(e.categories),
                                          std::move(e.regions), false);
                          },
                          [&](RefreshFeed& e) {
                            return onLoad(std::move(e.languageCode), std::move(e.categories),
                                          std::move(e.regions), true);
                          },
                          [&](FilterFeedByCategory& e) { return onFilter(std::move(e.category)); },
                          [&](MoveArticleToBottom& e) -> engine::Task<void> {
                            onMoveToBottom(e.articleId);
                            co_return;
                          },
                      },
                      event);
}

engine::Task<void> FeedBloc::onLoad(std::string languageCode,
                                    std::optional<std::vector<std::string>> categories,
                                    std::optional<std::vector<std::string>> regions, bool refresh) {
  // A refresh keeps the current list on screen until the new one is there.
  if (!refresh) emit(FeedLoading{});
  // The language is stored before the fetch because fetchFeed, later filter changes and emitLoaded
  // all read it from rules_.
  rules_.languageCode = std::move(languageCode);
  std::exception_ptr error =
      (co_await engine::attempt(fetchFeed(std::move(categories), std::move(regions)))).error();
  // Success needs no emit here, since fetchFeed already emitted the loaded list.
  if (!error) co_return;
  engine::log(std::string(refresh ? "Feed refresh failed: " : "Feed load failed: ") +
              engine::describeException(error));
  // A failed refresh also replaces the shown list with an error state, only with a different
  // message.
  emit(FeedError{refresh ? kRefreshFailedMessage : kLoadFailedMessage});
}

engine::Task<void> FeedBloc::onFilter(std::optional<std::string> category) {
  // Choosing the category already selected does nothing: no emit and no fetch.
  if (category == rules_.selectedCategory) co_return;
  rules_.selectedCategory = std::move(category);
  // The chip answers at once from what is held; the fetch below refines it.
  emitLoaded();
  std::exception_ptr error =
      (co_await engine::attempt(fetchFeed(std::nullopt, std::nullopt))).error();
  // A failed filter fetch is only logged, and the list emitted above from the held articles stays.
  if (error) engine::log("Feed category fetch failed: " + engine::describeException(error));
}

engine::Task<void> FeedBloc::fetchFeed(std::optional<std::vector<std::string>> categories,
                                       std::optional<std::vector<std::string>> regions) {
  // Waiting here ensures the listened set is loaded before any list is ranked, even if the
  // constructor's early load has not finished.
  co_await deps_.listened->ensureLoaded();
  // The categories and regions passed in, possibly none, go through resolveFilters with the stored
  // sources, and the result replaces both lists in rules_.
  auto filters = co_await FeedFilterRules::resolveFilters(filterSources(), std::move(categories),
                                                          std::move(regions));
  rules_.categories = std::move(filters.categories);
  rules_.regions = std::move(filters.regions);

  // A category the listener unsubscribed from can no longer be the selection.
  if (rules_.selectedCategory && !rules_.hotSelected() &&
      std::find(rules_.categories.begin(), rules_.categories.end(), *rules_.selectedCategory) ==
          rules_.categories.end()) {
    rules_.selectedCategory.reset();
  }

  // The hot list sends no category filter when no categories are subscribed, rather than an empty
  // list.
  if (rules_.hotSelected()) {
    std::optional<std::vector<std::string>> cats;
    if (!rules_.categories.empty()) cats = rules_.categories;
    auto fetched =
        co_await deps_.repository->getArticles(std::move(cats), rules_.languageCode, true);
    // Articles without audio in the current language are dropped before ordering.
    std::erase_if(fetched, [&](const Article& a) { return !a.hasAudioFor(rules_.languageCode); });
    rules_.articles = FeedFilterRules::orderHot(fetched);
  } else {
    // A selected category narrows the fetch to that one category; otherwise all subscribed
    // categories are sent.
    std::vector<std::string> cats = rules_.selectedCategory
                                        ? std::vector<std::string>{*rules_.selectedCategory}
                                        : rules_.categories;
    auto fetched = co_await deps_.repository->getUserFeed(std::move(cats), rules_.languageCode,
                                                          rules_.preferredRegion());
    auto kept = FeedFilterRules::excludeOriginals(fetched);
    // The fields are read after the wait: the selection may have changed meanwhile.
    std::erase_if(kept, [&](const Article& a) {
      return !a.hasAudioFor(rules_.languageCode) || !rules_.matchesSubscribedCategories(a);
    });
    rules_.articles = std::move(kept);
  }
  emitLoaded();
}

void FeedBloc::emitLoaded() {
  std::vector<FeedItemPtr> items;
  for (auto& article : rules_.visibleArticles()) {
    items.push_back(FeedItem::fromArticle(std::move(article), rules_.languageCode));
  }
  const IdSet& listened = deps_.listened->current();
  // The ranking gets a membership test over the listened ids, and the main feed also gets the
  // preferred region.
  items = rules_.hotSelected()
              ? ArticleRanking::byHotFeed(std::move(items), ArticleRanking::in(listened))
              : ArticleRanking::byMainFeed(std::move(items), ArticleRanking::in(listened),
                                           rules_.preferredRegion());
  // The ids ranked into this list are recorded, so onListenedChanged only moves ids that become
  // listened afterwards.
  seenListenedIds_ = std::unordered_set<std::string>(listened.begin(), listened.end());
  hasEmitted_ = true;
  emit(FeedLoaded{std::move(items), rules_.categories, rules_.selectedCategory});
}

void FeedBloc::onListenedChanged() {
  // Before the first list, the first ranking puts finished articles in their group by itself.
  if (isClosed() || !hasEmitted_) return;
  // insert succeeds only for ids not yet seen, so each id sends one MoveArticleToBottom until the
  // next emitLoaded rebuilds the set.
  for (const auto& id : deps_.listened->current()) {
    if (seenListenedIds_.insert(id).second) add(MoveArticleToBottom{id});
  }
}

void FeedBloc::onMoveToBottom(const std::string& articleId) {
  const auto* loaded = std::get_if<FeedLoaded>(&state());
  // Only a loaded list can be reordered; during loading or after an error the move is ignored,
  // though the id is already recorded as seen.
  if (!loaded) return;
  // The items are copied, because the state is replaced only through emit.
  auto items = loaded->items;
  auto it = std::find_if(items.begin(), items.end(),
                         [&](const FeedItemPtr& i) { return i->id == articleId; });
  // An id not in the list, or one already last, changes nothing and emits nothing.
  if (it == items.end() || std::next(it) == items.end()) return;
  // rotate moves the item to the end and keeps the rest in order: [A, B, C, D] with B gives [A, C,
  // D, B].
  std::rotate(it, std::next(it), items.end());

  // Keep the held articles in the same order, so a later chip change shows it at the end too.
  auto& held = rules_.articles;
  auto a =
      std::find_if(held.begin(), held.end(), [&](const Article& x) { return x.id == articleId; });
  if (a != held.end() && std::next(a) != held.end()) std::rotate(a, std::next(a), held.end());

  // loaded still points into the current state, since emit has not run yet; the categories and the
  // selection are copied from it.
  emit(FeedLoaded{std::move(items), loaded->categories, loaded->selectedCategory});
}

FeedFilterSources FeedBloc::filterSources() const {
  // The sources give resolveFilters the repository and the onboarding lookups chosen in the
  // constructor.
  return FeedFilterSources{deps_.repository, deps_.onboardingCategories, deps_.onboardingRegion};
}

}  // namespace vantrel
