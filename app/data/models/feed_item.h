#pragma once
// The unit every list, the reader, the players, the digest queue and sharing work on, built from an
// article (for one language) or from a daily segment.
//
// Items are shared as FeedItemPtr and lists of them compare by identity: rebuilding an item makes a
// new one, so a state that holds rebuilt items always differs from the previous state.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/models/article.h"
#include "app/data/models/daily_segment.h"
#include "engine/loop.h"

namespace vantrel {

struct FeedItem;
using FeedItemPtr = std::shared_ptr<const FeedItem>;

struct FeedItem {
  std::string id;
  // Display title in the language the item was built for.
  std::string title;
  std::string description;
  // Empty when there is no picture.
  std::string imageUrl;
  std::string sourceName;
  // The relative age ("5m ago") as it was when the item was built.
  std::string timeAgo;
  std::string category;
  std::vector<std::string> categories;
  std::vector<std::string> regions;
  std::vector<std::string> tags;
  bool isHot = false;
  int importance = 0;
  std::optional<std::string> fullArticle;
  std::optional<std::string> sourceUrl;
  std::optional<std::string> audioUrl;
  // For segments, the publish date.
  std::optional<engine::WallTime> publishedAt;
  std::optional<engine::WallTime> savedAt;
  std::optional<int> readTimeMinutes;
  // Exactly one of the two is present in items built by fromArticle and fromSegment.
  std::optional<Article> article;
  std::optional<DailySegment> segment;

  // An article in the language of `code`; untitled articles read "Untitled story", sourceless
  // ones "Vantrel", uncategorised ones "World News". (Pass a temporary to move it into the item.)
  static FeedItemPtr fromArticle(Article article, std::string_view code);
  // A segment; its stored age is in English and counts from the save time when it was saved.
  static FeedItemPtr fromSegment(const DailySegment& segment);
  // The item rebuilt for another language. Segment items and items without an article come back
  // as the same pointer; a save time is never lost in the rebuild.
  static FeedItemPtr forLanguage(const FeedItemPtr& item, std::string_view code);

  // A new item with savedAt replaced when a value is given (kept otherwise).
  FeedItemPtr copyWith(std::optional<engine::WallTime> newSavedAt) const;

  // Language-dependent views that prefer the article's own content and fall back to the item's.
  std::string titleFor(std::string_view code) const;
  std::string descriptionFor(std::string_view code) const;
  std::optional<std::string> fullArticleFor(std::string_view code) const;
  std::optional<std::string> audioUrlFor(std::string_view code) const;
  bool hasAudio(std::string_view code) const;
  // Age measured from the article's creation time, else its publication time, else the item's own
  // publication time. (Unlike timeAgo, a segment's age here counts from its publish date.)
  std::string displayTimeAgoFor(std::string_view code) const;

  bool isSegment() const;
  bool isOriginal() const;
  std::vector<ArticleSource> allSources() const;

  bool operator==(const FeedItem&) const = default;
};

}  // namespace vantrel
