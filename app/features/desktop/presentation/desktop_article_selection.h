#pragma once
#include <functional>
#include <string>

#include "app/data/models/feed_item.h"
#include "engine/stream.h"

namespace vantrel {

// The article open in the desktop reader column. Lists below the desktop screen put items here;
// listeners hear only when the selected id changes.
class DesktopArticleSelection {
 public:
  const FeedItemPtr& selected() const { return selected_; }
  std::string selectedId() const { return selected_ ? selected_->id : std::string(); }

  void select(FeedItemPtr item);
  [[nodiscard]] engine::Subscription listen(std::function<void(const FeedItemPtr&)> fn) {
    return changes_.listen(std::move(fn));
  }

  // Selects `item` when a selection is present; false when there is none (the caller then opens
  // the reader as a page of its own).
  static bool trySelect(DesktopArticleSelection* selection, FeedItemPtr item);

 private:
  FeedItemPtr selected_;
  engine::Stream<FeedItemPtr> changes_;
};

}  // namespace vantrel
