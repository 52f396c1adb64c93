/*
 * Stores the reader's article and notifies listeners through changes_ only when the selected id
 * differs.
 */
#include "app/features/desktop/presentation/desktop_article_selection.h"

namespace vantrel {

void DesktopArticleSelection::select(FeedItemPtr item) {
  const std::string before = selectedId();
  const std::string after = item ? item->id : std::string();
  selected_ = std::move(item);
  // With the same id, the new item is still stored but nobody hears of it. Clearing a selected
  // item reports null.
  if (before != after) changes_.add(selected_);
}

bool DesktopArticleSelection::trySelect(DesktopArticleSelection* selection, FeedItemPtr item) {
  if (!selection) return false;
  selection->select(std::move(item));
  return true;
}

}  // namespace vantrel
