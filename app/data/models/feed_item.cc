/*
 * Builds the feed's display items from articles or daily segments and answers per-language
 * questions about them. An item built from an article keeps the whole Article, and the *For
 * methods re-read it, so one item can serve any language. An item built from a segment, or one
 * without an article, answers from the fields fixed when it was built.
 */
#include "app/data/models/feed_item.h"

#include <cmath>
#include <limits>

#include "app/core/utils/text.h"
#include "app/data/models/relative_time.h"
#include "app/data/models/vocabulary.h"

namespace vantrel {
namespace {

// Rounded half away from zero; scores beyond int's range are pinned to its ends so ordering by
// importance still holds.
int roundImportance(std::optional<double> score) {
  // NaN and a missing score give 0. 2.5 gives 3, -2.5 gives -3, and infinities take the ends of
  // int's range.
  if (!score || std::isnan(*score)) return 0;
  double r = std::round(*score);
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(r);
}

bool isSegmentWord(const std::string& s) {
  std::string key = text::toLower(text::trim(s));
  return key == "segment" || key == "segments";
}

}  // namespace

FeedItemPtr FeedItem::fromArticle(Article article, std::string_view code) {
  auto item = std::make_shared<FeedItem>();
  item->id = article.id;
  item->title = article.localizedTitle(code);
  if (item->title.empty()) item->title = "Untitled story";
  item->description = article.localizedSummary(code);
  item->imageUrl = article.imageUrl.value_or("");
  item->sourceName = article.sourceName.value_or("Vantrel");
  // Ingestion time is preferred over publication time for the relative label.
  item->timeAgo = relativeTime(article.createdAt ? article.createdAt : article.publishedAt, code);
  item->category =
      article.categories.empty() ? std::string(kFallbackCategory) : article.categories.front();
  item->categories = article.categories;
  item->regions = article.regions;
  item->tags = article.tags;
  item->isHot = article.isHot;
  item->importance = roundImportance(article.importanceScore);
  item->fullArticle = article.localizedFullArticle(code);
  item->sourceUrl = article.sourceUrl;
  item->audioUrl = article.localizedAudioUrl(code);
  item->publishedAt = article.publishedAt;
  item->savedAt = article.savedAt;
  item->readTimeMinutes = article.readTimeMinutes;
  // Moved in last, after every field above has been read from it.
  item->article = std::move(article);
  return item;
}

FeedItemPtr FeedItem::fromSegment(const DailySegment& segment) {
  auto item = std::make_shared<FeedItem>();
  item->id = segment.id;
  item->title = segment.title.empty() ? "Daily segment" : segment.title;
  item->description = segment.summaryShort;
  item->sourceName = "Vantrel";
  // Segment labels are made with the code "en", from the save time when there is one, otherwise
  // from the publish date.
  item->timeAgo = relativeTime(segment.savedAt ? *segment.savedAt : segment.publishDate, "en");
  item->category = std::string(kSegmentItemCategory);
  item->categories = {std::string(kSegmentItemCategory)};
  // The segment marker comes first, so category and categories.front() agree; a blank segment
  // category is not added.
  if (!text::isBlank(segment.category)) item->categories.push_back(segment.category);
  item->tags = {std::string(kSegmentItemCategory)};
  if (!text::isBlank(segment.subcategory)) item->tags.push_back(segment.subcategory);
  item->fullArticle = segment.contentBody;
  item->audioUrl = segment.audioUrl;
  item->publishedAt = segment.publishDate;
  item->savedAt = segment.savedAt;
  item->segment = segment;
  return item;
}

FeedItemPtr FeedItem::forLanguage(const FeedItemPtr& item, std::string_view code) {
  // Segments and items without an article are handed back as the same pointer.
  if (!item || item->segment || !item->article) return item;
  auto rebuilt = fromArticle(*item->article, code);
  // Rebuilding from the article would lose a save time set on the item but not on its article, so
  // it is carried over.
  if (item->savedAt && !rebuilt->savedAt) return rebuilt->copyWith(item->savedAt);
  return rebuilt;
}

FeedItemPtr FeedItem::copyWith(std::optional<engine::WallTime> newSavedAt) const {
  auto copy = std::make_shared<FeedItem>(*this);
  // Passing nothing keeps the current save time rather than clearing it.
  if (newSavedAt) copy->savedAt = newSavedAt;
  return copy;
}

std::string FeedItem::titleFor(std::string_view code) const {
  if (article) {
    std::string t = text::trim(article->localizedTitle(code));
    if (!t.empty()) return t;
  }
  return title;
}

std::string FeedItem::descriptionFor(std::string_view code) const {
  if (article) {
    std::string d = text::trim(article->localizedSummary(code));
    if (!d.empty()) return d;
  }
  return description;
}

std::optional<std::string> FeedItem::fullArticleFor(std::string_view code) const {
  if (article) return article->localizedFullArticle(code);
  return fullArticle;
}

std::optional<std::string> FeedItem::audioUrlFor(std::string_view code) const {
  if (article) {
    if (auto url = article->localizedAudioUrl(code)) return url;
  }
  // With no narration for this code, the stored audioUrl is returned: the one chosen when the item
  // was built.
  return audioUrl;
}

bool FeedItem::hasAudio(std::string_view code) const {
  auto url = audioUrlFor(code);
  return url && !text::isBlank(*url);
}

std::string FeedItem::displayTimeAgoFor(std::string_view code) const {
  std::optional<engine::WallTime> when;
  // Items without an article, segments included, use publishedAt, not the save time used at build.
  if (article) when = article->createdAt ? article->createdAt : article->publishedAt;
  if (!when) when = publishedAt;
  return relativeTime(when, code);
}

bool FeedItem::isSegment() const {
  if (segment) return true;
  // Besides the segment itself, any "segment" or "segments" label, trimmed and lower-cased, in
  // category, categories or tags marks one.
  if (isSegmentWord(category)) return true;
  for (const auto& c : categories) {
    if (isSegmentWord(c)) return true;
  }
  for (const auto& t : tags) {
    if (isSegmentWord(t)) return true;
  }
  return false;
}

bool FeedItem::isOriginal() const {
  return Article::hasOriginalTag(article ? article->tags : tags);
}

std::vector<ArticleSource> FeedItem::allSources() const {
  if (article) return article->allSources();
  std::string name = text::trim(sourceName);
  // Without an article, only the single stored source is offered; segments give one source named
  // "Vantrel" with an empty link.
  if (name.empty()) return {};
  return {{std::move(name), sourceUrl ? text::trim(*sourceUrl) : std::string()}};
}

}  // namespace vantrel
