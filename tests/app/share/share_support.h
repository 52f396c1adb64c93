/*
 * Builds feed items and daily segments with fixed ids, so the share tests supply only the texts
 * they check.
 */
#pragma once
// Items for the sharing tests.

#include <memory>
#include <string>

#include "app/data/models/feed_item.h"

namespace vantrel::share_test {

// Always in "Science & Space" and built for "en". An empty imageUrl leaves the article's image
// unset.
inline FeedItemPtr articleItem(std::string title, std::string description,
                               std::string imageUrl = "") {
  Article article;
  article.id = "a1";
  article.title = std::move(title);
  article.summary = std::move(description);
  article.categories = {"Science & Space"};
  if (!imageUrl.empty()) article.imageUrl = std::move(imageUrl);
  return FeedItem::fromArticle(std::move(article), "en");
}

inline DailySegment segment(std::string category, std::string subcategory, std::string title,
                            std::string summary, std::string content) {
  DailySegment s;
  s.id = "s1";
  s.category = std::move(category);
  s.subcategory = std::move(subcategory);
  s.title = std::move(title);
  s.summaryShort = std::move(summary);
  s.contentBody = std::move(content);
  return s;
}

}  // namespace vantrel::share_test
