/*
 * Fetches the service's originals for one language, keeps those narrated in it, ranks them newest
 * first and publishes them. Both events go through one load path. Whether loading or error states
 * appear depends on whether a non-empty list is already shown.
 */
#include "app/features/feed/presentation/bloc/originals_bloc.h"

#include <algorithm>

#include "app/core/utils/article_ranking.h"
#include "engine/log.h"

namespace vantrel {

OriginalsBloc::OriginalsBloc(ContentRepositoryInterface* repository)
    : Bloc(OriginalsInitial{}), repository_(repository ? repository : &AppRepository::instance()) {}

bool OriginalsBloc::hasVisibleOriginals() const {
  const auto* loaded = std::get_if<OriginalsLoaded>(&state());
  return loaded && !loaded->items.empty();
}

engine::Task<void> OriginalsBloc::handle(OriginalsEvent event) {
  // Loading and refreshing differ only in who asks.
  std::string code = std::visit([](auto& e) { return std::move(e.languageCode); }, event);
  co_await load(std::move(code));
}

engine::Task<void> OriginalsBloc::load(std::string languageCode) {
  // Decided before the fetch. An absent or empty list shows the loading state, while a list
  // already on screen stays until the new one replaces it.
  const bool showLoading = !hasVisibleOriginals();
  engine::log("[Originals] Loading language=" + languageCode + " limit=" + std::to_string(kLimit) +
              " (no region/category/date filter)");
  if (showLoading) emit(OriginalsLoading{});
  std::exception_ptr error;
  try {
    auto articles = co_await repository_->fetchOriginalArticles(languageCode);
    engine::log("[OriginalsBloc] Emitting " + languageCode +
                " originals count: " + std::to_string(articles.size()));
    std::vector<FeedItemPtr> items;
    for (auto& a : articles) {
      // Articles without audio in the requested language are dropped. For example, 5 fetched with
      // 3 narrated publish 3 items.
      if (a.hasAudioFor(languageCode))
        items.push_back(FeedItem::fromArticle(std::move(a), languageCode));
    }
    emit(OriginalsLoaded{ArticleRanking::byPublishedAtDesc(std::move(items))});
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  // The frames are those of the report: a caught exception carries none of its own.
  engine::logWithStack("[Originals] load failed: " + engine::describeException(error),
                       engine::StackPlacement::below);
  if (!hasVisibleOriginals()) emit(OriginalsError{});
}

}  // namespace vantrel
